// The state table, the navigation ring with its skip rules and group jumps, entering and leaving
// items (last menu item, saves, network items) and the choice of stored copies.
#include "tests/panel_states/panel_fixture.h"

#include "child/kx9/display/feature_kx9_uidisplay.h"
#include "params/param_enum.h"
#include "params/param_numeric.h"
#include "params/param_octets.h"

#include <vector>

namespace {

using kx9test::PanelTest;
using MenuStateTest = PanelTest;

// Table order swaps states 23 and 24, which sit in rows 24 and 23. State 71 has parameter id 0,
// and rows from 90 up to kRows map to state 0.
TEST_F(MenuStateTest, TableRowsAndTheRing)
{
    EXPECT_EQ(CUIState_KX9::GetStateIDForRow(23), 24);
    EXPECT_EQ(CUIState_KX9::GetStateIDForRow(24), 23);
    EXPECT_EQ(CUIState_KX9::GetParamIDForState(24), 0x03030000u);
    EXPECT_EQ(CUIState_KX9::GetParamIDForState(97), 0x63000000u);
    EXPECT_EQ(CUIState_KX9::GetParamIDForState(71), 0u);
    for (int row = 90; row < CUIState_KX9::kRows; ++row)
        EXPECT_EQ(CUIState_KX9::GetStateIDForRow(row), 0);

    // The links: a ring in table order, 4 to 97 and round again.
    auto next = [](CUIState_KX9* s) { return static_cast<CUIState_KX9*>(s->CUIState::GetNext()); };
    // These lambdas call the CUIState base versions directly, bypassing the skip rules of
    // CUIState_KX9's overrides, so the raw links are seen.
    auto prev = [](CUIState_KX9* s) { return static_cast<CUIState_KX9*>(s->CUIState::GetPrev()); };
    std::vector<int> forward, backward;
    CUIState_KX9* s = State(4);
    // 87 steps from 4: entries 0 to 85 are the 86 menu items ending at 97, and entry 86 is 4
    // again.
    for (int i = 0; i < 87; ++i, s = next(s))
        forward.push_back(ID(s));
    EXPECT_EQ(forward[85], 97);
    EXPECT_EQ(forward.back(), 4);  // 86 items, then round again
    s = State(4);
    for (int i = 0; i < 87; ++i, s = prev(s))
        backward.push_back(ID(s));
    EXPECT_EQ(std::vector<int>(forward.rbegin(), forward.rend()), backward);
    const std::vector<int> around24 = {forward[18], forward[19], forward[20]};
    // The ring keeps table order, so the swapped rows put 24 before 23.
    EXPECT_EQ(around24, (std::vector<int>{22, 24, 23}));
    // The status pages lead forward into the ring and back to its end.
    EXPECT_EQ(ID(State(0)->GetNext()), 1);
    // These calls use the KX9 overrides. Status states lead forward one by one into 4, and their
    // previous link goes to 97, the ring's end.
    EXPECT_EQ(ID(State(3)->GetNext()), 4);
    EXPECT_EQ(ID(State(2)->GetPrev()), 97);
    EXPECT_EQ(ID(State(4)->GetPrev()), 97);
    EXPECT_EQ(ID(State(97)->GetNext()), 4);
    EXPECT_EQ(State(3)->GetHome(), State(0));
    // Home defaults to state 0 and is reset for every state at once, as state 50 shows.
    machine->SetHomeForAll(State(3));
    EXPECT_EQ(State(50)->GetHome(), State(3));

    testing::internal::CaptureStdout();
    // State 71, whose parameter id is 0 above, is not found. GetState answers null and prints one
    // line.
    EXPECT_EQ(machine->GetState(71), nullptr);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "GetState returning NULL.\n");
}

TEST_F(MenuStateTest, SkipRulesAndGroupJumps)
{
    struct Setting {
        eParam_t id;
        int value;
    };
    struct Case {
        std::vector<Setting> settings;
        int from;
        char move;  // n next, p prev, N next group, P previous group
        int to;
    };
    // Each row gives settings, a start state, a move and the expected state. Examples: audio
    // select 5 skips 9–16 after 8, 4 skips 17–20, and 1 skips 9–20. Disabled ProcAmp, level and
    // phase skip 41–44, 46–53 and 55–62, and disabled SNMP skips 81–85. Even enabled SNMP goes
    // from 86 back to 84, and group jumps wrap from 4 to 97 and from 97 to 4.
    const Case cases[] = {
        {{{eParamID_AudioInputSelect, 5}}, 8, 'n', 17},
        {{{eParamID_AudioInputSelect, 5}}, 20, 'n', 21},
        {{{eParamID_AudioInputSelect, 5}}, 21, 'p', 20},
        {{{eParamID_AudioInputSelect, 5}}, 17, 'p', 8},
        {{{eParamID_AudioInputSelect, 5}}, 16, 'n', 17},
        {{{eParamID_AudioInputSelect, 4}}, 8, 'n', 9},
        {{{eParamID_AudioInputSelect, 4}}, 16, 'n', 21},
        {{{eParamID_AudioInputSelect, 4}}, 21, 'p', 16},
        {{{eParamID_AudioInputSelect, 4}}, 17, 'p', 16},
        {{{eParamID_AudioInputSelect, 1}}, 8, 'n', 21},
        {{{eParamID_AudioInputSelect, 1}}, 21, 'p', 8},
        {{{eParamID_ProcAmpEnable, 0}}, 40, 'n', 45},
        {{{eParamID_ProcAmpEnable, 0}}, 45, 'p', 40},
        {{{eParamID_ProcAmpEnable, 1}}, 40, 'n', 41},
        {{{eParamID_ProcAmpEnable, 1}}, 45, 'p', 44},
        {{{eParamID_AudioLevelAdjustEnable, 0}}, 45, 'n', 54},
        {{{eParamID_AudioLevelAdjustEnable, 0}}, 54, 'p', 45},
        {{{eParamID_AudioLevelAdjustEnable, 1}}, 54, 'p', 53},
        {{{eParamID_AudioPhaseAdjustEnable, 0}}, 54, 'n', 63},
        {{{eParamID_AudioPhaseAdjustEnable, 0}}, 63, 'p', 54},
        {{{eParamID_AudioPhaseAdjustEnable, 1}}, 63, 'p', 62},
        {{{eParamID_SNMPEnable, 0}}, 80, 'n', 86},
        {{{eParamID_SNMPEnable, 0}}, 86, 'p', 80},
        {{{eParamID_SNMPEnable, 1}}, 80, 'n', 81},
        {{{eParamID_SNMPEnable, 1}}, 86, 'p', 84},
        {{{eParamID_AudioInputSelect, 1}}, 9, 'N', 21},
        {{{eParamID_AudioInputSelect, 5}}, 9, 'N', 21},
        {{{eParamID_AudioInputSelect, 4}}, 11, 'P', 7},
        {{}, 7, 'P', 4},
        {{}, 4, 'P', 97},
        {{}, 89, 'P', 86},
        {{}, 90, 'P', 89},
        {{}, 97, 'N', 4},
        {{{eParamID_ProcAmpEnable, 0}}, 37, 'N', 40},
        {{{eParamID_ProcAmpEnable, 0}}, 40, 'N', 45},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.from << " " << c.move << " -> " << c.to);
        // The five controls are reset for every row, so one row's settings never leak into the
        // next.
        Store(eParamID_AudioInputSelect, 0);
        Store(eParamID_ProcAmpEnable, 0);
        Store(eParamID_AudioLevelAdjustEnable, 0);
        Store(eParamID_AudioPhaseAdjustEnable, 0);
        Store(eParamID_SNMPEnable, 0);
        for (const auto& s : c.settings)
            Store(s.id, s.value);
        CUIState_KX9* from = State(c.from);
        // 'n' and 'p' call the KX9 GetNext and GetPrev, which apply the skip rules, unlike the
        // base calls in the ring test.
        CUIState_KX9* to = c.move == 'n'   ? from->GetNext()
                           : c.move == 'p' ? from->GetPrev()
                           : c.move == 'N' ? from->NextGroup()
                                           : from->PrevGroup();
        EXPECT_EQ(ID(to), c.to);
    }
}

TEST_F(MenuStateTest, SnmpEnableLooksAtTheValueBeingEdited)
{
    Store(eParamID_SNMPEnable, 0);
    CUIState_KX9* snmp = Go(80);
    // This changes only the value being edited; the stored SNMP setting is still 0.
    static_cast<CParam_Enum*>(snmp->GetParam())->SetValue(1);
    EXPECT_EQ(Read(eParamID_SNMPEnable), 0);  // a network item: not written while it is shown
    // The next item follows the edited 1; the stored 0 would skip on to 86.
    EXPECT_EQ(ID(snmp->GetNext()), 81);
    Go(81);
    EXPECT_EQ(Read(eParamID_SNMPEnable), 1);
    // Leaving the item writes the edited value to the configuration and then saves to flash
    // exactly once.
    EXPECT_EQ(manager->flashWrites, 1);
}

TEST_F(MenuStateTest, EnterRemembersMenuItemsAndLeaveSavesOnlyChanges)
{
    EXPECT_EQ(ID(machine->GetCurrentState()), 0);
    Go(26);
    // Entering a menu item stores its state id as the last selected one.
    EXPECT_EQ(Read(eParamID_LastSelectedParam), 26);
    Go(1);  // a status page is not remembered
    EXPECT_EQ(Read(eParamID_LastSelectedParam), 26);
    EXPECT_EQ(manager->flashWrites, 0);  // nothing changed on 26

    auto* delay = static_cast<CParam_Signed*>(Go(26)->GetParam());
    // The value is written to the configuration while shown, so leaving compares it with the value
    // at entry and saves once.
    delay->SetValue(delay->GetValue() + 5);
    delay->WriteValueToConfig();
    Go(27);
    EXPECT_EQ(manager->flashWrites, 1);
    // Changed and changed back: no save on leaving.
    auto* embed = static_cast<CParam_Enum*>(machine->GetCurrentState()->GetParam());
    // Increment then Decrement ends on the entry value, so leaving 27 finds no change.
    embed->Increment();
    embed->Decrement();
    Go(28);
    EXPECT_EQ(manager->flashWrites, 1);

    // A network item goes to the configuration first, then to flash.
    const int before = Read(eParamID_DefaultGateway);
    auto* gateway = static_cast<CParam_Octets*>(Go(77)->GetParam());
    // The octet change stays in the edited value while 77 is shown; the configuration gets it only
    // when the item is left.
    gateway->IncrementOctet(4);
    EXPECT_EQ(Read(eParamID_DefaultGateway), before);
    Go(78);
    EXPECT_NE(Read(eParamID_DefaultGateway), before);
    EXPECT_EQ(manager->flashWrites, 2);
}

TEST_F(MenuStateTest, LastMenuState)
{
    struct Case {
        int stored;
        int state;
    };
    // Status pages 0, 2 and 3 give the first menu item, 4. A valid menu state gives itself, while
    // 71, which has no state, and 500, which is out of range, fall back to 31.
    for (const Case& c :
         {Case{0, 4}, Case{2, 4}, Case{3, 4}, Case{50, 50}, Case{97, 97}, Case{71, 31}, Case{500, 31}}) {
        Store(eParamID_LastSelectedParam, c.stored);
        testing::internal::CaptureStdout();
        EXPECT_EQ(ID(machine->GetLastMenuState()), c.state) << c.stored;
        // The captured output is discarded; the capture only keeps the lookup's messages out of
        // the test log.
        testing::internal::GetCapturedStdout();
    }
}

TEST_F(MenuStateTest, ResolveConfigIdPicksTheCopyInUse)
{
    struct Case {
        std::vector<std::pair<eParam_t, int>> settings;
        int hwFormat;
        eParam_t menu;
        eParam_t resolved;
    };
    // Settings are not reset between rows, so later rows inherit earlier ones. The copy byte is
    // usually the setting plus one: hardware format 9 gives 0x0A, but 10 gives 0x01. Frame-rate
    // mode goes 0→01, 1→03 and 2→02. IP config 3 and parameter 0x46020000 keep the base id, and
    // audio-follow-video 0 picks copy 0xFF.
    const Case cases[] = {
        {{{eParamID_FrameRateMode, 1}}, 0, 0x01010000, 0x01010300},
        {{{eParamID_FrameRateMode, 2}}, 0, 0x01010000, 0x01010200},
        {{{eParamID_FrameRateMode, 0}}, 0, 0x01010000, 0x01010100},
        {{}, 1, 0x06020000, 0x06020200},
        {{}, 9, 0x06030000, 0x06030A00},
        {{}, 10, 0x06020000, 0x06020100},
        {{}, 0, 0x06030000, 0x06030100},
        {{{eParamID_IPConfig, 0}}, 0, 0x32020000, 0x32020100},
        {{{eParamID_IPConfig, 1}}, 0, 0x32020000, 0x32020200},
        {{{eParamID_IPConfig, 2}}, 0, 0x32030000, 0x32030300},
        {{{eParamID_IPConfig, 3}}, 0, 0x32030000, 0x32030000},
        {{{eParamID_VideoInputSelect, 5}}, 0, 0x0A020000, 0x0A020600},
        {{{eParamID_VideoInputSelect, 0}}, 0, 0x0A050000, 0x0A050100},
        {{{eParamID_AudioFollowVideo, 0}}, 0, 0x04020000, 0x0402FF00},
        {{{eParamID_AudioFollowVideo, 1}, {eParamID_VideoInputSelect, 4}}, 0, 0x14030000, 0x14030500},
        {{{eParamID_AudioFollowVideo, 1}, {eParamID_VideoInputSelect, 5}}, 0, 0x02150000, 0x02150100},
        {{}, 0, 0x46020000, 0x46020000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.menu << " -> " << c.resolved);
        for (const auto& s : c.settings)
            Store(s.first, s.second);
        manager->active->hwOutputFormat = c.hwFormat;
        // The resolution does not depend on which state it is called on here; state 4 serves only
        // as the object.
        EXPECT_EQ(State(4)->ResolveConfigID(c.menu), c.resolved);
    }
    // The Output Format item edits the copy of its frame-rate family, the IP items theirs.
    Store(eParamID_FrameRateMode, 1);
    EXPECT_EQ(Go(4)->GetParam()->GetParamID(), 0x01010300u);
    // With IP config 1, items 75 and 76 both edit copy 0x02 of their own families.
    Store(eParamID_IPConfig, 1);
    EXPECT_EQ(Go(75)->GetParam()->GetParamID(), 0x32020200u);
    EXPECT_EQ(Go(76)->GetParam()->GetParamID(), 0x32030200u);
}

// A plain TEST, because only static table calls are used. Copy 0 is the id itself, and copies 1 to
// 3 come from ParamCopy, so each row is checked four ways.
TEST(MenuStateNetwork, ExactlyTheThirteenNetworkParameters)
{
    int count = 0;
    for (int row = 0; row < CUIState_KX9::kRows; ++row) {
        const eParam_t id = CUIState_KX9::GetParamIDForRow(row);
        for (uint32_t copy = 0; copy <= 3; ++copy)
            count += CUIState_KX9::IsNetworkParam(copy == 0 ? id : ParamCopy(id, copy)) ? 1 : 0;
    }
    EXPECT_EQ(count, 13);
}

}  // namespace

namespace {

TEST_F(MenuStateTest, ScreenSaverDimsAndHoldsTheBrightnessUntilLeft)
{
    plat::sim::CDisplayState display;
    Store(eParamID_DisplayIntensity, 1);
    // Showing state 1 with intensity 1 records the dim level; state 2 with intensity 6 records the
    // bright one.
    Go(1);
    const int dim = display.Brightness();
    Store(eParamID_DisplayIntensity, 6);
    Go(2);
    const int bright = display.Brightness();
    ASSERT_NE(dim, bright);
    Go(3);
    // State 3 shows the dim level even though intensity 6 is stored.
    EXPECT_EQ(display.Brightness(), dim);
    CFeature_KX9_UIDisplay().SetBrightness(6, false);  // a brightness change meanwhile is ignored
    EXPECT_EQ(display.Brightness(), dim);
    Go(26);
    // Leaving for a menu item restores the level for the stored intensity.
    EXPECT_EQ(display.Brightness(), bright);
}

}  // namespace
