// The active configuration on a simulated unit: its feature set, the dispatch table by family,
// the audio source memory, the factory reset, the alarm masks, the DHCP lease and the refreshes.
#include "tests/features_active/active_fixture.h"

#include "child/kx9/config/config_kx9_active_table.h"
#include "child/kx9/features/audio.h"
#include "child/kx9/features/input_format.h"
#include "child/kx9/features/networking/startup_flags.h"
#include "child/kx9/features/output_format.h"
#include "params/config_index.h"
#include "platform/netcfg.h"

#include <gmock/gmock.h>
#include <algorithm>
#include <array>

namespace {

using kx9test::ActiveUnit;
using kx9test::QuietOutput;
using Output = CFeature_KX9_Switcher_OutputFormat;

// Builds the working copy of a family's ID through ParamCopy with the working sub-index.
constexpr uint32_t W(uint32_t id) { return ParamCopy(id, kParamSubIndexWorking); }

// Takes a snapshot of the first 181 card registers, so that whole-card before/after comparisons
// are possible.
std::array<uint32_t, 181> Registers(plat::sim::card::CCard& card)
{
    std::array<uint32_t, 181> r{};
    for (unsigned n = 0; n < r.size(); ++n)
        r[n] = *card.RegisterWord(n);
    return r;
}

TEST(DispatchTable, HoldsEveryFamilyAndNothingElse)
{
    // Besides the total, the cases check that each family's copies stop at its last valid copy
    // (0x01010400, 0x06020B00, 0x0A010700 and 0x02020600 have no row) and that the listed single
    // IDs are absent.
    EXPECT_EQ(DispatchRowCount(), 347u);
    const struct {
        uint32_t id;
        bool row;
    } cases[] = {
        {0x01010000, true},  {0x01010300, true},  {0x01010400, false},  // output format and its copies
        {0x02010000, true},  {0x06020000, true},  {0x06020A00, true},  {0x06020B00, false}, {0x0A010000, true},
        {0x0A050600, true},  {0x0A010700, false}, {0x0A060000, false}, {0x02020000, true},  {0x0202FF00, true},
        {0x02020500, true},  {0x02020600, false}, {0x0218FF00, true},  {0x15080500, true},  {0x04060000, true},
        {0x04050000, true},  {0x32050000, true},  {0x33050000, true},  {0x3C030000, true},  {0xFE020000, true},
        {0x5A000000, true},  {0x63000000, true},  {0x50020000, true},  {0x08010000, false}, {0x09010000, false},
        {0x46010000, false}, {0x50010000, false}, {0x32060000, false}, {0x50030000, false}, {0x80000000, false},
        {0x00000000, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(HasDispatchRow(c.id), c.row) << std::hex << c.id;
}

TEST_F(ActiveUnit, PerInputAudioCopiesChangeNoRegisterWhileTheWorkingCopyDoes)
{
    Set(eParamID_AudioInputSelect, 4);  // Channel Map: a map value reaches its output at once
    const auto before = Registers(*card);
    for (eParam_t family : kAudioCopyFamilies)
        for (uint32_t copy = 1; copy <= 5; ++copy)
            config->SetHardwareFeature(ParamCopy(family, copy), 7);
    // Writing copies 1 to 5 of every audio family leaves every register as it was.
    EXPECT_EQ(Registers(*card), before);

    config->SetHardwareFeature(W(eParamID_AudioMapChannel1), 9);  // Analog channel 1
    // Only the working copy reaches the card, and it changes bits 16 to 20 of register 173.
    EXPECT_NE(Reg(173) & 0x1F0000u, before[173] & 0x1F0000u);
}

TEST_F(ActiveUnit, AdjustmentOffAndOnAgainRestoresTheConfiguredLevelsAndPhases)
{
    Set(eParamID_AudioLevelAdjustEnable, 1);
    Set(eParamID_AudioPhaseAdjustEnable, 1);
    // Channel levels run from -6 to 8 dB in steps of 2, and phases alternate 0, 1, 0, 1.
    for (uint32_t ch = 0; ch < 8; ++ch) {
        Set(eParamID_AudioLevelChannel1 + (ch << 16), static_cast<int>(ch) * 2 - 6);
        Set(eParamID_AudioPhaseChannel1 + (ch << 16), static_cast<int>(ch % 2));
    }
    // With the enables off, each channel register shows level 0 and phase bit 0. Turning them back
    // on must restore the stored per-channel values, which the loop reads back from registers 173
    // to 180.
    for (int enable : {0, 1}) {
        Set(eParamID_AudioLevelAdjustEnable, enable);
        Set(eParamID_AudioPhaseAdjustEnable, enable);
        for (unsigned ch = 0; ch < 8; ++ch) {
            const uint32_t r = Reg(173 + ch);
            const int level = enable ? static_cast<int>(ch) * 2 - 6 : 0;
            EXPECT_EQ(r & 0x3FFu, CFeature_KX9_Switcher_Audio::GainLookup(level)) << enable << " " << ch;
            EXPECT_EQ((r >> 15) & 1u, enable ? ch % 2 : 0u) << enable << " " << ch;
        }
    }
}

TEST_F(ActiveUnit, GpiResponsesTurnFreezeOff)
{
    for (eParam_t gpi : {eParamID_GPIIn, eParamID_GPI2In}) {
        Set(eParamID_FreezeOutput, 1);
        ASSERT_EQ(Get(eParamID_FreezeOutput), 1);
        Set(gpi, 1);
        EXPECT_EQ(Get(eParamID_FreezeOutput), 0) << std::hex << gpi;
    }
}

// Each suppress setting clears its bits in the stored alarm word: power supply clears 0x0060
// (0x1064 becomes 0x1004), format clears 0x0004, and reference clears 0x1000.
TEST_F(ActiveUnit, SuppressSettingsClearTheStoredAlarmBitsAndMaskTheWord)
{
    Set(eParamID_Alarm, 0x1064);
    Set(eParamID_SuppressPSAlarm, 0);
    EXPECT_EQ(Get(eParamID_Alarm), 0x1064);
    // With nothing suppressed, the mask passes the word through unchanged.
    EXPECT_EQ(config->MaskSuppressedAlarms(0x1064), 0x1064u);
    Set(eParamID_SuppressPSAlarm, 1);
    EXPECT_EQ(Get(eParamID_Alarm), 0x1004);
    Set(eParamID_SuppressFormatAlarm, 1);
    EXPECT_EQ(Get(eParamID_Alarm), 0x1000);
    Set(eParamID_SuppressReferenceAlarm, 1);
    EXPECT_EQ(Get(eParamID_Alarm), 0);
    // With all three suppressed, the cleared bits are 0x1064, so 0xFFFF & ~0x1064 = 0xEF9B.
    EXPECT_EQ(config->MaskSuppressedAlarms(0xFFFF), 0xEF9Bu);
}

TEST_F(ActiveUnit, AlarmActiveIgnoresTheSuppressSettingsWhileTheGettersApplyThem)
{
    EXPECT_EQ(config->IsAlarmActive(0, 3), 0);
    ASSERT_EQ(Kx9sim("psu 0x04 0"), "");  // power supply 1 (0x20)
    // The monitor's status is read only after the clock moves, so the clock is advanced 5 s for
    // the new power-supply state to show.
    clock.Advance(5000000000ull);         // the monitor's status is read again
    EXPECT_EQ(config->IsAlarmActive(0, 3), 1);
    EXPECT_EQ(config->GetPowerSupplyAlarm(), 0x20);
    Set(eParamID_SuppressPSAlarm, 1);
    // IsAlarmActive still reports the alarm after suppression, while the power-supply getter now
    // masks it to 0.
    EXPECT_EQ(config->IsAlarmActive(0, 3), 1);
    EXPECT_EQ(config->GetPowerSupplyAlarm(), 0);
}

TEST_F(ActiveUnit, AFrozenNetworkIgnoresTheIPRowsButNotTheSystemName)
{
    // While this global is set, the IP rows are stored but not applied to the network.
    gNotChangingIPAddress = 1;
    plat::NetSettings before;
    ASSERT_TRUE(plat::GetNetSettings(&before));
    {
        QuietOutput quiet;
        Set(eParamID_IPConfig, 0);
        Set(eParamID_IPAddress_1, 0x0A000002);
        Set(eParamID_SubnetMask_1, static_cast<int>(0xFF000000u));
        Set(eParamID_DefaultGateway, 0x0A000001);
        Set(eParamID_IPConfig, 2);
    }
    plat::NetSettings after;
    ASSERT_TRUE(plat::GetNetSettings(&after));
    EXPECT_EQ(after.address, before.address);
    EXPECT_EQ(after.netmask, before.netmask);
    // No route program was run by the control tool.
    EXPECT_EQ(Kx9sim("programs").find("route"), std::string::npos);

    testing::internal::CaptureStderr();
    // The text write prints the trace below and still renames the host, since the system name is
    // not among the frozen rows.
    config->SetParam(eParamID_SysName, std::string("STUDIO-B"));
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "string version of set hardware feature not implemented\n");
    std::string host;
    ASSERT_TRUE(plat::GetHostName(&host));
    EXPECT_EQ(host, "STUDIO-B");
    gNotChangingIPAddress = 0;
}

TEST_F(ActiveUnit, TheDefaultAddressUnderStaticAddrOnlyPrintsItsTrace)
{
    Set(eParamID_IPConfig, 2);  // no DHCP: the static address
    plat::NetSettings before;
    ASSERT_TRUE(plat::GetNetSettings(&before));
    testing::internal::CaptureStderr();
    Set(eParamID_IPAddress_1, 0x0A000063);
    // Under a static configuration this write only prints its trace, and the unit's address stays
    // as it was.
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "SetHardwareFeature: eParamID_IPAddress_1\n");
    plat::NetSettings after;
    ASSERT_TRUE(plat::GetNetSettings(&after));
    EXPECT_EQ(after.address, before.address);
}

TEST_F(ActiveUnit, GenlockSourceChoosesTheReferenceSourceMask)
{
    // source: register 0 bits 10-12, 0 reference, 1 input 1, 2 input 2, 3 free run.
    const struct {
        int input, genlock;
        uint32_t mask, source;
    } cases[] = {
        {3, 2, 4, 0}, {2, 2, 8, 0}, {4, 2, 2, 0}, {0, 2, 1, 1}, {1, 2, 1, 2}, {3, 1, 1, 0}, {3, 3, 1, 3},
    };
    for (const auto& c : cases) {
        Set(eParamID_VideoInputSelect, c.input);
        Set(eParamID_OutputTimingMode, c.genlock);
        // The low four bits of register 95 give the mask, and bits 10 to 12 of register 0 give the
        // reference source.
        EXPECT_EQ(Reg(95) & 0xFu, c.mask) << c.input << " " << c.genlock;
        EXPECT_EQ((Reg(0) >> 10) & 7u, c.source) << c.input << " " << c.genlock;
    }
}

TEST_F(ActiveUnit, CopiesOfAnotherFamilyFormatOrInputOnlyStore)
{
    // Output Format copy 3 (the 50 / 25 family) under "59.94 / 23.98".
    Set(eParamID_FrameRateMode, 0);
    Set(eParamID_OutputFormat, 3);
    ASSERT_EQ(Output::GetOutputFormat(), 3);
    // Copy 3 belongs to the family that is not in force, so it is stored without changing the
    // output format.
    Set(eParamID_OutputFormat_3, 4);
    EXPECT_EQ(Get(eParamID_OutputFormat_3), 4);
    EXPECT_EQ(Output::GetOutputFormat(), 3);
    Set(eParamID_FrameRateMode, 1);  // switching the family applies it
    EXPECT_EQ(Output::GetOutputFormat(), 4);

    // A proc-amp copy of another video input than SDI 1 is stored only; SDI 1's copy acts.
    Set(eParamID_VideoInputSelect, 0);
    // The feature set is shared by all active configurations, so this reference reads the same
    // feature the writes drive.
    CFeature_KX9_Switcher_InputFormat& in = *CConfig_KX9_Active::Features().inputFormat;
    // Copy 3 belongs to another input than the selected SDI 1, so it is stored only.
    Set(ParamCopy(eParamID_ProcAmpEnable, 3), 1);
    EXPECT_FALSE(in.IsProcAmpEnabled());
    Set(ParamCopy(eParamID_ProcAmpEnable, 1), 1);
    EXPECT_TRUE(in.IsProcAmpEnabled());
    Set(eParamID_VideoInputSelect, 2);  // Composite: its own copy (3) comes in
    EXPECT_TRUE(in.IsProcAmpEnabled());
    Set(eParamID_VideoInputSelect, 1);
    EXPECT_FALSE(in.IsProcAmpEnabled());
}

TEST_F(ActiveUnit, AudioFollowVideoRecallsTheInputsMemory)
{
    Set(eParamID_VideoInputSelect, 1);
    Set(ParamCopy(eParamID_AudioMapChannel1, 2), 9);  // SDI 2's stored map of channel 1
    std::vector<eParam_t> working;
    for (eParam_t family : kAudioCopyFamilies)
        working.push_back(W(family));

    // Clears the refresh record, swallows stderr, applies one write and returns what was
    // refreshed, in order.
    auto recalled = [&](eParam_t id, int value) {
        config->refreshed.clear();
        testing::internal::CaptureStderr();
        Set(id, value);
        testing::internal::GetCapturedStderr();
        return config->refreshed;
    };
    // Off to On: 33 working copies, then the setting itself.
    std::vector<eParam_t> expected = working;
    expected.push_back(eParamID_AudioFollowVideo);
    EXPECT_EQ(recalled(eParamID_AudioFollowVideo, 1), expected);
    EXPECT_EQ(Get(eParamID_AudioMapChannel1), 9);
    // On to Off, and the same input again: nothing recalled.
    EXPECT_EQ(recalled(eParamID_AudioFollowVideo, 0), std::vector<eParam_t>{eParamID_AudioFollowVideo});
    Set(eParamID_AudioFollowVideo, 1);
    // Selecting the input already selected recalls nothing, even with AFV on.
    EXPECT_EQ(recalled(eParamID_VideoInputSelect, 1), std::vector<eParam_t>{eParamID_VideoInputSelect});
    // Another input: its memory first, then the input.
    expected = working;
    expected.push_back(eParamID_VideoInputSelect);
    EXPECT_EQ(recalled(eParamID_VideoInputSelect, 0), expected);
    // Input 0 takes copy 1, so the working map now equals that copy.
    EXPECT_EQ(Get(eParamID_AudioMapChannel1), Get(ParamCopy(eParamID_AudioMapChannel1, 1)));

    // Saving puts the working copies into the selected input's memory.
    Set(W(eParamID_AudioDelay), 40);
    // The save writes the working copies into copy 1, the memory of the selected input 0.
    config->SourceMemSave_AFV();
    EXPECT_EQ(Get(ParamCopy(eParamID_AudioDelay, 1)), 40);
}

TEST_F(ActiveUnit, InitToFactoryKeepsTheNetworkRangeOnlyWhenAsked)
{
    gNotChangingIPAddress = 1;
    QuietOutput quiet;
    Set(eParamID_SNMPPort1, 999);    // index 79
    Set(eParamID_AFDInsertSDI2, 1);  // index 326
    // Index 79 keeps its value and index 326 returns to its default; InitToFactory(0) then also
    // resets index 79.
    config->InitToFactory(1);
    EXPECT_EQ(Get(eParamID_SNMPPort1), 999);
    EXPECT_EQ(Get(eParamID_AFDInsertSDI2), 0);
    config->InitToFactory(0);
    EXPECT_EQ(Get(eParamID_SNMPPort1), 162);
    gNotChangingIPAddress = 0;
}

TEST_F(ActiveUnit, ASecondActiveConfigurationBuildsNoSecondFeatureSet)
{
    const CConfig_KX9_Active::FeatureSet first = CConfig_KX9_Active::Features();
    ASSERT_NE(first.inputFormat, nullptr);
    ASSERT_NE(first.identifyBlinker, nullptr);
    {
        QuietOutput quiet;
        CConfig_KX9_Active second(new ConfigData(0), 1);
        // The instance count rises, but the feature pointers stay the same, so the second
        // configuration shares the first one's feature set.
        EXPECT_EQ(CConfig_KX9_Active::InstanceCount(), 2);
        EXPECT_EQ(CConfig_KX9_Active::Features().inputFormat, first.inputFormat);
        EXPECT_EQ(CConfig_KX9_Active::Features().snmp, first.snmp);
    }
    // Destroying the second configuration leaves the shared features in place for the first.
    EXPECT_EQ(CConfig_KX9_Active::InstanceCount(), 1);
    EXPECT_EQ(CConfig_KX9_Active::Features().audio, first.audio);
}

TEST(Gateway, FirstLineOfTheGwsetFile)
{
    const struct {
        const char* line;
        uint32_t gateway;
    } cases[] = {
        {"10.1.0.1\n", 0x0A010001},
        {"10.1.2", 0x0A010200},
        {"10.1.2\n", 0x0A010200},
        {"192.168.1.254", 0xC0A801FE},
        {"10.300.0.1\n", 0},
        {"10.-1.0.1", 0},
        {"10.x.0.1", 0},
        {"", 0},
        {"\n", 0},
        {"255.255.255.255", 0xFFFFFFFF},
        {"1.2.3.4 \n", 0x01020304},
        {"10..0.1", 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(CConfig_KX9_Active::ParseGateway(c.line), c.gateway) << c.line;
}

TEST_F(ActiveUnit, ALeaseFillsTheDHCPSettingsAndAFailedStartFallsBackToStatic)
{
    ASSERT_EQ(Kx9sim("dhcp lease 10.1.2.3 255.255.0.0 10.1.0.1"), "");
    {
        QuietOutput quiet;
        EXPECT_EQ(config->ApplyDHCPConfiguration(), 0);
    }
    // The lease fills the _2 address and mask and the gateway.
    EXPECT_EQ(static_cast<uint32_t>(Get(eParamID_IPAddress_2)), 0x0A010203u);
    EXPECT_EQ(static_cast<uint32_t>(Get(eParamID_SubnetMask_2)), 0xFFFF0000u);
    EXPECT_EQ(static_cast<uint32_t>(Get(eParamID_DefaultGateway)), 0x0A010001u);

    // A lease without a gateway leaves no gwset file: the gateway is 0.
    ASSERT_EQ(Kx9sim("dhcp lease 10.1.2.4 255.255.0.0"), "");
    {
        QuietOutput quiet;
        EXPECT_EQ(config->ApplyDHCPConfiguration(), 0);
    }
    EXPECT_EQ(Get(eParamID_DefaultGateway), 0);

    ASSERT_EQ(Kx9sim("dhcp none"), "");
    {
        QuietOutput quiet;
        // Without a lease the call returns a negative value and sets IP Config to 2, the static
        // configuration.
        EXPECT_LT(config->ApplyDHCPConfiguration(), 0);
    }
    EXPECT_EQ(Get(eParamID_IPConfig), 2);
}

// ---- refreshes ----------------------------------------------------------------------------------

TEST_F(ActiveUnit, TheFpgaRefreshPushesTheCopiesInUseOnly)
{
    Set(eParamID_VideoInputSelect, 2);  // Composite
    Set(eParamID_AudioLevelAdjustEnable, 1);
    config->refreshed.clear();
    {
        QuietOutput quiet;
        config->RefreshAllXilinxFeatures();
    }
    const std::vector<eParam_t>& r = config->refreshed;
    auto count = [&](uint32_t id) { return std::count(r.begin(), r.end(), id); };
    // Proc amp: only index 99, the copy of Composite.
    for (uint32_t copy = 1; copy <= 6; ++copy)
        EXPECT_EQ(count(ParamCopy(eParamID_ProcAmpEnable, copy)), copy == 3 ? 1 : 0);
    // No output format in force (10): the first timing copies, indexes 20 and 30.
    for (uint32_t copy = 1; copy <= 10; ++copy) {
        // Output format 10 is not in force, so only copy 1 of each timing parameter is refreshed.
        EXPECT_EQ(count(ParamCopy(eParamID_OutputTimingHorizontal, copy)), copy == 1 ? 1 : 0);
        EXPECT_EQ(count(ParamCopy(eParamID_OutputTimingVertical, copy)), copy == 1 ? 1 : 0);
    }
    // Levels once, through their enable at index 205; no channel on its own.
    EXPECT_EQ(count(W(eParamID_AudioLevelAdjustEnable)), 1);
    EXPECT_EQ(count(W(eParamID_AudioPhaseAdjustEnable)), 1);
    for (uint32_t ch = 0; ch < 8; ++ch)
        EXPECT_EQ(count(W(eParamID_AudioLevelChannel1 + (ch << 16))), 0);
    // Families with stored copies are applied once per member.
    EXPECT_EQ(count(W(eParamID_AudioInputSelect)), 6);
    EXPECT_EQ(count(W(eParamID_AudioMapChannel8)), 6);
    // Never the network, the remote-control mode or the panel settings.
    for (uint32_t id :
         {eParamID_IPConfig, eParamID_IPAddress_1, eParamID_IPAddress_2, eParamID_IPAddress_3, eParamID_SubnetMask_1,
          eParamID_DefaultGateway, eParamID_Remote, eParamID_DisplayIntensity, eParamID_GPIIn, eParamID_SNMPEnable})
        EXPECT_EQ(count(id), 0) << std::hex << id;
    // The system name and the identify LED are each refreshed exactly once.
    EXPECT_EQ(count(eParamID_SysName), 1);
    EXPECT_EQ(count(eParamID_IdentifyLed), 1);
}

TEST_F(ActiveUnit, ThePanelAndSnmpRefresh)
{
    config->refreshed.clear();
    config->RefreshNonXilinxFeatures();
    // The order is fixed: the display first, each GPI input followed by the Freeze Output it
    // clears, then the GPI outputs, then the SNMP settings.
    EXPECT_EQ(
        config->refreshed,
        // Each GPI response turns Freeze Output off on its way.
        (std::vector<eParam_t>{eParamID_DisplayIntensity, eParamID_GPIIn, eParamID_FreezeOutput, eParamID_GPI2In,
                               eParamID_FreezeOutput, eParamID_GPIOut, eParamID_GPI2Out, eParamID_SNMPTrapIP1,
                               eParamID_SNMPPort1, eParamID_SNMPTrapIP2, eParamID_SNMPPort2, 0, eParamID_SNMPEnable}));
}

}  // namespace
