// The four handlers end to end: the real portald and the frontd stand-in as processes on a private
// unit made by kx9sim, driven with curl as a browser would; answers evaluated with node.
#include "steward/portald/portald_setup.h"
#include "tests/portald/portald_peer_test.h"
#include "tests/portald_options/node_eval.h"
#include "tests/support/run_tool.h"
#include "tests/support/temp_root.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <sstream>
#include <thread>

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::Not;

namespace {

const std::string kReader = "reader:mint";
const std::string kAdmin = "admin:Qx7pLm2VwR9sTb4nKc8hZg==";

// The set-up installs the handlers so that the server offers a request to them in this order
// (longest prefix first, equal lengths in the order of installation); other handlers may sit
// between them.
TEST(FormsSetUp, DispatchOrderOfTheHandlers)
{
    kx9test::TempRoot root;
    PortaldSettings settings;
    settings.port = 0;
    Httpd* server = PortaldServerSetup(settings, kPortaldPageImage, kPortaldPageImage_size);
    std::vector<std::string> mine;
    for (HttpdHandler* h : server->Handlers())
        for (const char* p : {"/options", "/network", "/values", "/config", "/snmp", "/"})
            if (h->Prefix() == p)
                mine.push_back(p);
    EXPECT_THAT(mine, ElementsAre("/options", "/network", "/values", "/config", "/snmp", "/"));
}

class FormsHttpTest : public portaldtest::PortaldPeerTest {
protected:
    // A unit made by kx9sim, so the stand-in programs are there.
    void SetUp() override
    {
        ASSERT_EQ(kx9test::RunTool(KX9SIM_PATH, "create").status, 0);
        PortaldPeerTest::SetUp();
    }
    std::string Url(const std::string& target)
    {
        return "http://127.0.0.1:" + std::to_string(portald->Port()) + target;
    }
    // The last answer curl shows (a Digest login shows its 401 first): headers and body.
    std::string Curl(const std::vector<std::string>& args, const std::string& target)
    {
        const std::string out = portaldtest::Curl(args, Url(target));
        const size_t start = out.rfind("HTTP/1.1 ");
        return start == std::string::npos ? out : out.substr(start);
    }
    static std::string BodyOf(const std::string& answer)
    {
        const size_t end = answer.find("\r\n\r\n");
        return end == std::string::npos ? "" : answer.substr(end + 4);
    }
    // The set lines of the stand-in's log, without request IDs.
    std::vector<std::string> Sets()
    {
        std::vector<std::string> sets;
        std::istringstream in(peer->Log());
        for (std::string line; std::getline(in, line);)
            if (line.rfind("2 set", 0) == 0)
                sets.push_back(line.substr(0, line.find(" id ")));
        return sets;
    }
};

TEST_F(FormsHttpTest, FrameRateListAndAStaticAddressSetUp)
{
    const std::string list = Curl({"--digest", "-u", kReader}, "/options?eParamID_FrameRateMode");
    EXPECT_EQ(portaldtest::StatusOf(list), 200) << list;
    EXPECT_EQ(portaldtest::NodeValue(BodyOf(list), "r.map(o => o.text + (o.selected == 'true' ? '*' : ''))",
                                     root.Host("/answer.js")),
              "[\"59.94 / 23.98*\",\"50 / 25\",\"60 / 24\"]");

    const std::string moved = Curl({"--digest", "-u", kAdmin, "-d", "new_ip_type=2", "-d", "new_ip=10.1.2.3", "-d",
                                    "new_mask=255.255.0.0", "-d", "new_gw=10.1.0.1"},
                                   "/network/update");
    EXPECT_EQ(portaldtest::StatusOf(moved), 302) << moved;
    EXPECT_THAT(moved,
                HasSubstr("\r\nLocation: http://10.1.2.3:" + std::to_string(portald->Port()) + "/network.html\r\n"));
    // The four sets reach frontd in order, the IP Config last.
    ASSERT_TRUE(peer->WaitForLog("param 0x32010000 value 2"));
    EXPECT_THAT(
        Sets(),
        ElementsAre("2 set config 0 param 0x32020300 value 167838211", "2 set config 0 param 0x32030300 value -65536",
                    "2 set config 0 param 0x32040000 value 167837697", "2 set config 0 param 0x32010000 value 2"));
    EXPECT_EQ(BodyOf(Curl({"--digest", "-u", kReader}, "/values?eParamID_IPConfig")),
              "var param_val = { name:\"IP Config\", value:\"2\" };\n");
}

TEST_F(FormsHttpTest, LineBreaksInNewIpNeverReachAHeader)
{
    for (const char* type : {"0", "2"}) {
        const std::string a =
            Curl({"--basic", "-u", kAdmin, "-d", std::string("new_ip_type=") + type, "-d",
                  "new_ip=10.1.1.1%0D%0ASet-Cookie:%20x=1", "-d", "new_mask=255.0.0.0", "-d", "new_gw=10.0.0.1"},
                 "/network/update");
        EXPECT_THAT(a.substr(0, a.find("\r\n\r\n")), Not(HasSubstr("Set-Cookie"))) << a;
        if (std::string(type) == "0")
            EXPECT_THAT(a, HasSubstr("\r\nLocation: http://192.168.0.2:" + std::to_string(portald->Port()) +
                                     "/network.html\r\n"));
        else
            EXPECT_THAT(a, HasSubstr("Somethings missing"));
    }
}

TEST_F(FormsHttpTest, DisplayTextReachesTheStandIn)
{
    EXPECT_EQ(portaldtest::StatusOf(Curl({"--basic", "-u", kReader}, "/options?beergoggles")), 403);
    const std::string a = Curl({"--basic", "-u", kAdmin}, "/options?beergoggles");
    EXPECT_EQ(portaldtest::StatusOf(a), 302);
    EXPECT_THAT(a, HasSubstr("\r\nLocation: /beergoggles.html\r\n"));
    std::string log;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (std::chrono::steady_clock::now() < deadline && log.find("Synchronizer") == std::string::npos) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        log = kx9test::RunTool(KX9SIM_PATH, "programs").output;
    }
    EXPECT_EQ(log, "/usr/local/bin/splashtext\n  < KX9 Converter\n  < Frame Synchronizer\n");
}

}  // namespace
