// "/network" and "/snmp" against the frontd stand-in in process: the text tests, the redirects,
// the plain-text pages and the sets that reach frontd.
#include "tests/portald_options/handler_fixture.h"

#include "steward/portald/handler_network.h"
#include "steward/portald/kx9_configurator.h"
#include "steward/portald/portald_settings.h"

#include <gmock/gmock.h>

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::Not;

namespace {

constexpr eParam_t kIPConfig = 0x32010000;

// Calls the static validators directly, so no peer or request is involved.
TEST(NetworkTextTests, TheWrittenCasesAndTheStricterOnes)
{
    // "changed": the written tests let the text pass; a typing slip must not move the unit.
    const struct {
        // Each row is an address, mask and gateway as posted, plus the expected verdict; a row
        // passes only when all three texts pass together.
        const char* address;
        const char* mask;
        const char* gateway;
        bool valid;
    } cases[] = {
        {"0.1.2.3", "255.0.0.0", "10.0.0.1", false},
        {"224.0.0.1", "255.0.0.0", "10.0.0.1", false},
        {"223.1.1.1", "255.0.0.0", "10.0.0.1", true},
        {"10..1.1", "255.0.0.0", "10.0.0.1", false},
        {".10.1.1", "255.0.0.0", "10.0.0.1", false},
        {"10.1.1.", "255.0.0.0", "10.0.0.1", false},         // changed
        {"10.1.1", "255.0.0.0", "10.0.0.1", false},          // changed
        {"10.1.1.1", "300.300.300.300", "10.0.0.1", false},  // changed
        {"10.1.1.256", "255.0.0.0", "10.0.0.1", false},      // changed
        {"10.1.1.1.5", "255.0.0.0", "10.0.0.1", false},      // changed
        {"10.1.1.1", "255.0.0.0", "10.0.0.1x", false},
        {"10.1.1.1", "255.0.0.0", "0.0.0.1", false},  // gateway's first octet
        {"10.1.1.1", "0.0.0.0", "10.0.0.1", true},    // the mask's first octet is free
        {"10.1.1.1", "", "10.0.0.1", false},
        {"1234567890.1.1.1", "255.0.0.0", "10.0.0.1", false},
        {"10.1.1.1 ", "255.0.0.0", "10.0.0.1", false},
        {"10.1.1.1\r\nX: y", "255.0.0.0", "10.0.0.1", false},
        {"1.1.1.1.1.1.1.1.1.1.1.1.1.1.1.1.1.1.1.1.1.1.1.1.1.1.1.1.1.1", "255.0.0.0", "10.0.0.1", false},  // changed
    };
    // The streamed fields name the failing row when the verdict differs.
    for (const auto& c : cases)
        EXPECT_EQ(QEV_NetworkUpdateHandler::ValidateNetwork(c.address, c.mask, c.gateway), c.valid)
            << c.address << " " << c.mask << " " << c.gateway;

    // Trap addresses may be empty, and a port must lie in 0..65535 once read; 65536, -1 and a
    // 20-digit number are refused, while "abc" reads as 0 and passes.
    const struct {
        const char* ip1;
        const char* port1;
        const char* ip2;
        const char* port2;
        bool valid;
    } snmp[] = {
        {"", "162", "", "162", true},
        {"10.0.0.9", "162", "192.168.1.1", "65535", true},
        {"10.0.0.9", "65536", "", "162", false},
        {"10.0.0.9", "abc", "", "162", true},  // reads as 0
        {"10.0.0.9", "-1", "", "162", false},
        {"10.0.0.9", "99999999999999999999", "", "162", false},
        {"0.0.0.9", "162", "", "162", false},
        {"10.0.0", "162", "", "162", false},      // changed
        {"", "162", "10.0.0.300", "162", false},  // changed
    };
    for (const auto& c : snmp)
        EXPECT_EQ(QEV_SNMPUpdateHandler::ValidateSNMP(c.ip1, c.port1, c.ip2, c.port2), c.valid)
            << c.ip1 << " " << c.port1 << " " << c.ip2 << " " << c.port2;
}

// Fixture for "/network" and "/snmp". Both handlers get POSTs built by `Post`, and `Sets` reads
// what reached the peer.
class NetworkTest : public HandlerTest {
protected:
    // Always sends a form Content-type and sets no user, unlike the options fixture.
    std::unique_ptr<HttpdRequest> Post(HttpdHandler& handler, const std::string& target, const std::string& body)
    {
        auto request = std::make_unique<HttpdRequest>(
            "POST", target,
            std::vector<std::pair<std::string, std::string>>{{"Content-type", "application/x-www-form-urlencoded"}},
            body);
        taken = handler.Handle(*request);
        return request;
    }
    // The set lines of the peer's log, in order, without their request IDs.
    std::vector<std::string> Sets()
    {
        // The redirect is answered before the sets are sent, so the configurator's worker is
        // drained first and the peer settled second; otherwise trailing sets could be missing from
        // the log.
        configurator->WaitForWorker();
        Settle();
        std::vector<std::string> sets;
        // Keeps only lines starting "2 set" and cuts each at " id ", because request IDs differ
        // from run to run.
        for (const auto& line : peer->Log())
            if (line.rfind("2 set", 0) == 0)
                sets.push_back(line.substr(0, line.find(" id ")));
        return sets;
    }

    QEV_NetworkUpdateHandler network{"/network"};
    QEV_SNMPUpdateHandler snmp{"/snmp"};
    bool taken = false;
};

TEST_F(NetworkTest, StaticSetUpRedirectsToTheNewAddressThenSetsFrontd)
{
    auto a = Post(network, "/network/update", "new_ip_type=2&new_ip=10.1.2.3&new_mask=255.255.0.0&new_gw=10.1.0.1");
    EXPECT_TRUE(taken);
    EXPECT_EQ(a->Status(), 302);
    EXPECT_EQ(a->AnswerHeader("Location"), "http://10.1.2.3/network.html");  // no server: port 80
    EXPECT_THAT(
        Sets(),
        ElementsAre("2 set config 0 param 0x32020300 value 167838211", "2 set config 0 param 0x32030300 value -65536",
                    "2 set config 0 param 0x32040000 value 167837697", "2 set config 0 param 0x32010000 value 2"));
}

TEST_F(NetworkTest, FactorySetUpGoesToTheFallbackAddressWhateverNewIpHolds)
{
    // Every body chooses type 0, so new_ip is ignored whether it is absent, empty, holds a CR LF
    // pair or sits beside bad mask and gateway texts.
    for (const char* body : {"new_ip_type=0", "new_ip_type=0&new_ip=", "new_ip_type=0&new_ip=1.2.3.4%0D%0AX-A:%20b",
                             "new_ip_type=0&new_ip=10.9.9.9&new_mask=x&new_gw=y"}) {
        auto a = Post(network, "/network/update", body);
        EXPECT_EQ(a->Status(), 302) << body;
        EXPECT_EQ(a->AnswerHeader("Location"), "http://" + PortaldCurrentSettings().fallbackAddress + "/network.html")
            << body;
        // The CR LF in the third body must never become an X-A header.
        EXPECT_EQ(a->AnswerHeader("X-A"), "") << body;
    }
    const auto sets = Sets();
    // Four POSTs, each sending the same four sets, make 16.
    ASSERT_EQ(sets.size(), 16u);
    // -1062731774 is 0xC0A80002 read as signed, the address 192.168.0.2. -16777216 is 0xFF000000,
    // the mask 255.0.0.0. The gateway is 0, and IP Config 0 comes last.
    EXPECT_THAT(std::vector<std::string>(sets.begin(), sets.begin() + 4),
                ElementsAre("2 set config 0 param 0x32020100 value -1062731774",
                            "2 set config 0 param 0x32030100 value -16777216",
                            "2 set config 0 param 0x32040000 value 0", "2 set config 0 param 0x32010000 value 0"));
}

TEST_F(NetworkTest, FormsThatFailGetThePlainPageAndSetNothing)
{
    // "10.1.1" has only three octets, so validation fails and the answer is a plain-text page
    // echoing the fields, not a redirect.
    auto a = Post(network, "/network/update", "new_ip_type=2&new_ip=10.1.1&new_mask=255.0.0.0&new_gw=10.0.0.1");
    EXPECT_EQ(a->Status(), 200);
    EXPECT_EQ(a->AnswerHeader("Content-Type"), "text/plain");
    EXPECT_EQ(a->Body(),
              "Somethings missing\nIP: 10.1.1\nMask: 255.0.0.0\nGW: 10.0.0.1\n"
              "\nPRESS YOUR BROWSER'S BACK BUTTON TO CONTINUE\n");
    // Without new_ip_type.
    EXPECT_EQ(Post(network, "/network/update", "new_ip=10.1.1.1&new_mask=255.0.0.0&new_gw=10.0.0.1")->Status(), 200);
    // A new_ip holding CR LF never reaches a header.
    auto crlf = Post(network, "/network/update",
                     "new_ip_type=2&new_ip=10.1.1.1%0D%0AX-A:%20b&new_mask=255.0.0.0&new_gw=10.0.0.1");
    // With a CR LF in new_ip the form fails validation, so the value is only echoed in the body
    // and never placed in a header.
    EXPECT_EQ(crlf->Status(), 200);
    EXPECT_EQ(crlf->AnswerHeader("X-A"), "");

    // Port 65536 is one past the largest port, so the SNMP page reports the range failure and
    // echoes all four fields.
    auto s = Post(snmp, "/snmp/update", "new_ip1=10.0.0.9&new_port1=65536&new_ip2=&new_port2=162");
    EXPECT_EQ(s->Status(), 200);
    EXPECT_EQ(s->Body(),
              "Something is missing or out of range\ntrap IP 1: 10.0.0.9\nport 1: 65536\n"
              "trap IP 2: \nport 2: 162\n\nPRESS YOUR BROWSER'S BACK BUTTON TO CONTINUE\n");
    // new_port2 is absent from this body, so the form counts as incomplete.
    EXPECT_EQ(Post(snmp, "/snmp/update", "new_ip1=&new_port1=162&new_ip2=")->Status(), 200);  // a field missing
    EXPECT_THAT(Post(snmp, "/snmp/update", "new_ip1=&new_port1=162&new_ip2=")->Body(),
                HasSubstr("Something is missing"));

    // No fields: 417; not a POST: declined.
    for (HttpdHandler* h : {static_cast<HttpdHandler*>(&network), static_cast<HttpdHandler*>(&snmp)}) {
        // An empty body on either handler is taken and refused with 417.
        EXPECT_EQ(Post(*h, h->Prefix() + "/update", "")->Status(), 417);
        // A GET with form fields in its query is declined and left unanswered; only POST is
        // handled.
        HttpdRequest get("GET", h->Prefix() + "/update?new_ip_type=0");
        EXPECT_FALSE(h->Handle(get));
        EXPECT_FALSE(get.Answered());
    }
    // None of the failed or declined forms above may have sent any set.
    EXPECT_THAT(Sets(), ::testing::IsEmpty());
}

TEST_F(NetworkTest, SnmpSetsTheTrapsAndRedirectsToTheAddressInForce)
{
    const struct {
        int ipConfig;
        std::string location;
    } cases[] = {
        {0, "http://192.168.0.2/snmp.html"},
        {1, "http://10.20.30.40/snmp.html"},  // DHCP: the leased address
        {2, "http://172.16.0.9/snmp.html"},
        {7, "http://0.0.0.0/snmp.html"},
    };
    peer->SetValue(0x32020200, int(0x0A141E28));
    peer->SetValue(0x32020300, int(0xAC100009));
    // Only IP Config changes between rows; an unknown mode such as 7 redirects to 0.0.0.0.
    for (const auto& c : cases) {
        peer->SetValue(kIPConfig, c.ipConfig);
        auto a = Post(snmp, "/snmp/update", "new_ip1=10.0.0.9&new_port1=162&new_ip2=&new_port2=abc");
        EXPECT_EQ(a->Status(), 302) << c.ipConfig;
        EXPECT_EQ(a->AnswerHeader("Location"), c.location) << c.ipConfig;
    }
    const auto sets = Sets();
    // Each of the four POSTs sends sets, so at least four lines exist; only the first POST's four
    // are compared.
    ASSERT_GE(sets.size(), 4u);
    // 167772169 is 0x0A000009, i.e. 10.0.0.9. The empty second address and the port text "abc"
    // both end up as 0.
    EXPECT_THAT(
        std::vector<std::string>(sets.begin(), sets.begin() + 4),
        ElementsAre("2 set config 0 param 0x33020000 value 167772169", "2 set config 0 param 0x33030000 value 162",
                    "2 set config 0 param 0x33040000 value 0", "2 set config 0 param 0x33050000 value 0"));
}

}  // namespace
