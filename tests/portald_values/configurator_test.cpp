// The web configurator against the frontd stand-in: mappings of the generic IDs, failed gets,
// string sets of any kind, upload slots, and the network and SNMP sets.
#include "peer_fixture.h"

#include "steward/portald/kx9_configurator.h"
#include "tests/support/run_tool.h"

#include <chrono>
#include <thread>

#include <memory>

namespace {

constexpr eParam_t kIPConfig = 0x32010000;
constexpr eParam_t kFrameRates = 0x03030000;
constexpr eParam_t kRemoteControl = 0x23010000;

class ConfiguratorTest : public PeerTest {
protected:
    void SetUp() override
    {
        PeerTest::SetUp();
        configurator = std::make_unique<KX9_Configurator>();
    }
    void TearDown() override
    {
        configurator.reset();
        PeerTest::TearDown();
    }
    // The set lines of the peer's log, in order.
    std::vector<std::string> Sets()
    {
        std::vector<std::string> sets;
        for (const auto& line : peer->Log())
            if (line.rfind("2 set", 0) == 0 || line.rfind("27 stream set", 0) == 0)
                sets.push_back(line.substr(0, line.find(" id ")));
        return sets;
    }
    std::unique_ptr<KX9_Configurator> configurator;
};

TEST_F(ConfiguratorTest, GenericIDsMapToTheCopyInForce)
{
    const struct {
        eParam_t selector;
        int choice;
        eParam_t asked;
        eParam_t mapped;
    } cases[] = {
        {kIPConfig, 0, 0x32020000, 0x32020100},   {kIPConfig, 1, 0x32020000, 0x32020200},
        {kIPConfig, 2, 0x32020000, 0x32020300},   {kIPConfig, 7, 0x32020000, 0x32020100},
        {kIPConfig, 1, 0x32030000, 0x32030200},   {kFrameRates, 0, 0x01010000, 0x01010100},
        {kFrameRates, 1, 0x01010000, 0x01010300}, {kFrameRates, 2, 0x01010000, 0x01010200},
        {kFrameRates, 5, 0x01010000, 0x01010000},
    };
    peer->Start(kFastTickNs);
    for (const auto& c : cases) {
        peer->SetValue(c.selector, c.choice);
        std::unique_ptr<KX9_WebConfigParam> param(configurator->GetConfigParam(c.asked));
        ASSERT_NE(param, nullptr);
        EXPECT_EQ(param->ID(), c.mapped) << std::hex << c.asked << " with choice " << c.choice;
    }
    peer->SetValue(kFrameRates, 1);
    peer->SetValue(0x01010300, 4);
    std::unique_ptr<KX9_WebConfigParam> format(configurator->GetConfigParam("eParamID_OutputFormat"));
    ASSERT_NE(format, nullptr);
    EXPECT_EQ(format->Value(), 4);
    EXPECT_STREQ(format->Options()[2], "invalid");

    peer->SetStatus(cfgmsg::CFG_REQUEST_DETECT_INPUT, 6);
    std::unique_ptr<KX9_WebConfigParam> status(configurator->GetConfigParam(eParam_t(0)));
    ASSERT_NE(status, nullptr);
    EXPECT_EQ(status->Value(), 6);
    EXPECT_EQ(status->Label(), "Input Format");

    std::unique_ptr<KX9_WebConfigParam> name(configurator->GetConfigParam("eParamID_SysName"));
    ASSERT_NE(name, nullptr);
    EXPECT_EQ(name->ValueAsText(), peer->String(0x32050000));
    EXPECT_EQ(configurator->GetLastModified(),
              std::to_string(long(configurator->Access().GetLastChangeStamp().tv_usec)));
}

TEST_F(ConfiguratorTest, FailedGetIsNoValueAndNotLocalOnly)
{
    configurator->Access().SetReplyWaitMs(50);
    plat::CSteppedClock clock;
    plat::SetClock(&clock);
    EXPECT_EQ(configurator->GetConfigParam(0x02010000), nullptr);
    EXPECT_EQ(configurator->GetConfigParam(0x32020000), nullptr);  // the mapping fetch fails first
    EXPECT_EQ(configurator->GetConfigParam(eParam_t(0)), nullptr);
    int value = -1;
    EXPECT_FALSE(configurator->GetConfigParamValue(0x02010000, &value));
    EXPECT_EQ(value, -1);
    EXPECT_FALSE(configurator->IsLocalOnly());
    int lo = -5, hi = -5;
    EXPECT_FALSE(configurator->GetParamRange(0x46020000, &lo, &hi));
    EXPECT_EQ(lo, -5);
    plat::SetClock(nullptr);

    peer->SetValue(kRemoteControl, 1);
    peer->Start(kFastTickNs);
    EXPECT_TRUE(configurator->IsLocalOnly());
    EXPECT_TRUE(configurator->GetParamRange(0x46020000, &lo, &hi));
    EXPECT_EQ(lo, 1);
    EXPECT_EQ(hi, 8);
}

TEST_F(ConfiguratorTest, SetsByNameGoOutAsStringValuesAndByParameterByKind)
{
    peer->Start(kFastTickNs);
    {
        kx9test::QuietOutput quiet;
        KX9_WebConfigParam byName("eParamID_VideoInputSelect");
        EXPECT_TRUE(configurator->SetTextAndReadBack(&byName, "3"));
        Settle();
        KX9_WebConfigParam text("eParamID_SysName");
        EXPECT_TRUE(configurator->SetTextAndReadBack(&text, "Studio3"));
        EXPECT_EQ(text.StringValue(), "Studio3");
        Settle();
        KX9_WebConfigParam input(eParam_t(0x02010000));
        input.SetNewValue(2);
        EXPECT_TRUE(configurator->SetConfigParam(&input));
        Settle();
        EXPECT_EQ(input.Value(), 2);
    }
    std::unique_ptr<KX9_WebConfigParam> name(configurator->GetConfigParam("eParamID_SysName"));
    ASSERT_NE(name, nullptr);
    EXPECT_EQ(name->StringValue(), "Studio3");
    const std::vector<std::string> expected = {
        "27 stream set config 0 param 0x02010000",
        "27 stream set config 0 param 0x32050000",
        "2 set config 0 param 0x02010000 value 2",
    };
    EXPECT_EQ(Sets(), expected);
    EXPECT_TRUE(LogHas("param 0x02010000 id") && LogHas("StringValue \"3\""));
}

TEST_F(ConfiguratorTest, UploadSlots)
{
    for (int i = 0; i < KX9_Configurator::kUploadSlots; ++i)
        EXPECT_TRUE(configurator->AddUploadSlot(("file" + std::to_string(i)).c_str()));
    EXPECT_FALSE(configurator->AddUploadSlot("one too many"));  // all busy, none finished
    EXPECT_EQ(configurator->SetUploadPercent("file3", 40), 0);
    EXPECT_EQ(configurator->SetUploadPercent("file3", 70), 40);
    EXPECT_EQ(configurator->GetUploadPercent("file3"), 70);
    EXPECT_EQ(configurator->GetUploadPercent("nothing"), 0);
    EXPECT_TRUE(configurator->SetUploadDone("file5"));
    EXPECT_FALSE(configurator->SetUploadDone("nothing"));
    EXPECT_TRUE(configurator->AddUploadSlot("next"));  // reuses the finished slot
    EXPECT_EQ(configurator->GetUploadPercent("file5"), 0);
    EXPECT_EQ(configurator->GetUploadPercent("next"), 0);
    EXPECT_FALSE(configurator->AddUploadSlot("again"));
    EXPECT_TRUE(configurator->RemoveUploadSlot("file0"));
    EXPECT_FALSE(configurator->RemoveUploadSlot("file0"));
    EXPECT_TRUE(configurator->AddUploadSlot("again"));
    // Names are compared over their first 128 characters.
    const std::string longName(200, 'a');
    EXPECT_TRUE(configurator->RemoveUploadSlot("file1"));
    EXPECT_TRUE(configurator->AddUploadSlot(longName.c_str()));
    EXPECT_TRUE(configurator->SetUploadDone((std::string(128, 'a') + "b").c_str()));
}

TEST_F(ConfiguratorTest, NetworkAndSNMPSetsArriveInOrder)
{
    peer->Start(kFastTickNs);
    EXPECT_TRUE(configurator->SetNetwork("2", "10.1.2.3", "255.255.0.0", "10.1.0.1"));
    EXPECT_TRUE(configurator->SetNetwork("0", "ignored", "ignored", "ignored"));
    configurator->WaitForWorker();
    EXPECT_TRUE(configurator->SetSNMP("192.168.0.9", "162", "10.0.0.1", "1162"));
    Settle();
    int value = 0;
    ASSERT_TRUE(configurator->Access().GetConfigParam(0x33050000, value, 0));
    const std::vector<std::string> expected = {
        "2 set config 0 param 0x32020300 value 167838211",   "2 set config 0 param 0x32030300 value -65536",
        "2 set config 0 param 0x32040000 value 167837697",   "2 set config 0 param 0x32010000 value 2",
        "2 set config 0 param 0x32020100 value -1062731774", "2 set config 0 param 0x32030100 value -16777216",
        "2 set config 0 param 0x32040000 value 0",           "2 set config 0 param 0x32010000 value 0",
        "2 set config 0 param 0x33020000 value -1062731767", "2 set config 0 param 0x33030000 value 162",
        "2 set config 0 param 0x33040000 value 167772161",   "2 set config 0 param 0x33050000 value 1162",
    };
    EXPECT_EQ(Sets(), expected);
    EXPECT_EQ(value, 1162);
}

}  // namespace

namespace {

TEST_F(ConfiguratorTest, RebootStartsTheScriptWithItsArgumentWithoutAShell)
{
    ASSERT_NE(kx9test::RunTool(KX9SIM_PATH, "create").output.find("unit created"), std::string::npos);
    EXPECT_TRUE(configurator->Reboot("2; touch /tmp/x"));
    // The script runs detached; its run shows in the unit's program log.
    std::string log;
    for (int i = 0; i < 500 && log.find("reboot.sh") == std::string::npos; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        log = kx9test::RunTool(KX9SIM_PATH, "programs");
    }
    EXPECT_NE(log.find("/usr/local/bin/reboot.sh \"2; touch /tmp/x\""), std::string::npos) << log;
}

}  // namespace
