// The alarm, power-supply and captioning pages: what each line says, the compatibility verdicts,
// and that a refresh with nothing changed sends nothing.
#include "tests/panel_looks/look_fixture.h"

#include "child/kx9/panel/look_status.h"
#include "child/kx9/panel/look_status_alarm.h"
#include "params/param_numeric.h"

namespace {

// A status-mode parameter whose value the test sets directly through mode, with no configuration
// read. It starts on mode 1.
class ModeParam : public CStatusModeParam {
public:
    explicit ModeParam(CConfigAccess_KX9* access) : CStatusModeParam(0x00000000, access) {}
    int GetValue() override { return mode; }
    int mode = 1;
};

class AlarmPages : public LookTest {
protected:
    // Every look in these tests is built over this one object, so changing mode selects the page
    // drawn.
    ModeParam status{&access};
};

TEST_F(AlarmPages, FormatAlarmPageLinesAndCompatibility)
{
    // Each case stores the three configuration values and sets the detected input, the detected
    // reference and the hardware output index, then lists the four expected lines. For example,
    // "follow REF, another family" shows an incompatible input while OUT and REF both follow the
    // reference. Codes outside the tables give "No string".
    const struct {
        const char* what;
        int setting, genlock, video, input, reference, hwIndex;
        const char* in;
        const char* gen;
        const char* out;
        const char* ref;  // the line as built (13 characters at most)
    } cases[] = {
        {"1080i 50 output, 1080i 59.94 input", 4, 1, 0, 3, 4, 2, "IN  Incompat", "GEN Ref", "OUT 1080i 50",
         "REF 1080i 50\n"},
        {"1080i 50 output, no input", 4, 1, 0, 0, 4, 2, "IN  No Input", "GEN Ref", "OUT 1080i 50", "REF 1080i 50\n"},
        {"1080i 50 output, unsupported input", 4, 1, 0, 1, 4, 2, "IN  Incompat", "GEN Ref", "OUT 1080i 50",
         "REF 1080i 50\n"},
        {"follow REF, one family", 1, 1, 0, 9, 11, 9, "IN  720p 50", "GEN Ref", "OUT 625i 50", "REF 625i 50\n"},
        {"follow REF, another family", 1, 1, 0, 9, 3, 1, "IN  Incompat", "GEN Ref", "OUT 1080i 59", "REF 1080i 59\n"},
        {"free run, fixed output: no REF line", 2, 3, 0, 2, 3, 0, "IN  1080i 60", "GEN Free", "OUT 1080i 60", "    "},
        {"reference of another family", 4, 1, 0, 4, 3, 2, "IN  1080i 50", "GEN Ref", "OUT 1080i 50", "REF Incompat"},
        {"no reference", 4, 1, 0, 4, 0, 2, "IN  1080i 50", "GEN Ref", "OUT 1080i 50", "REF No Ref\n"},
        {"follow REF, genlock to an analog input", 1, 2, 3, 10, 10, 8, "IN  525i 59", "GEN Input", "OUT 525i 59",
         "REF Analog In"},
        {"follow INPUT, no input, nothing in force", 0, 1, 0, 0, 0, 10, "IN  No Input", "GEN Ref", "OUT No Input",
         "REF No Ref\n"},
        {"follow REF, no reference, nothing in force", 1, 1, 0, 2, 0, 10, "IN  1080i 60", "GEN Ref", "OUT No Ref",
         "REF No Ref\n"},
        {"codes and genlock outside the tables", 0, 7, 0, -2, 12, 11, "IN  No string", "GEN No string", "OUT No string",
         "    "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Store(0x01010000, c.setting);
        Store(0x06010000, c.genlock);
        Store(0x02010000, c.video);
        manager.active->input = c.input;
        manager.active->reference = c.reference;
        manager.active->hwOutputFormat = c.hwIndex;
        // A new look is built per case over the same status object and display.
        CLook_Status look(&status);
        look.Refresh();
        EXPECT_EQ(View().WindowText(1), c.in);
        EXPECT_EQ(View().WindowText(2), c.gen);
        EXPECT_EQ(View().WindowText(3), c.out);
        // The REF line's line feed moves the cursor off the one-row window: nothing more shows.
        std::string ref = c.ref;
        // The line feed is removed only when present. "REF Incompat", "REF Analog In" and the
        // blank line carry none.
        if (!ref.empty() && ref.back() == '\n')
            ref.pop_back();
        EXPECT_EQ(View().WindowText(4), ref);
    }
    EXPECT_EQ(View().DecodeErrors(), 0u);
}

TEST_F(AlarmPages, TheReferenceLinesLineFeedReachesTheDisplay)
{
    Store(0x01010000, 4);
    Store(0x06010000, 1);
    manager.active->input = 4;
    manager.active->reference = 4;
    manager.active->hwOutputFormat = 2;
    CLook_Status look(&status);
    // Marks the sent stream so that Sent holds only what this refresh sends.
    unit.Mark();
    look.Refresh();
    EXPECT_NE(unit.Sent().find("52 45 46 20 31 30 38 30 69 20 35 30 0A"), std::string::npos);  // "REF 1080i 50\n"
    EXPECT_EQ(View().DecodeErrors(), 0u);
}

TEST(AlarmRules, CompatibilityTestsOutsideThePageTable)
{
    // A reference that is no format never makes a different family; an unsupported input does.
    EXPECT_TRUE(CLook_Status_Alarm::IsSameRateFamily(3, 1));
    EXPECT_TRUE(CLook_Status_Alarm::IsSameRateFamily(3, 12));
    EXPECT_TRUE(CLook_Status_Alarm::IsSameRateFamily(0, 4));
    EXPECT_FALSE(CLook_Status_Alarm::IsSameRateFamily(1, 4));
    // A setting outside the table (12 or -1) with no input makes both verdicts false. Setting 0
    // with input 3 and reference 9 fits the input but not the reference.
    const struct {
        int setting, input, reference;
        bool inputFits, refFits;
    } cases[] = {
        {5, 5, 7, true, true},    {5, 2, 2, false, true},   {6, 6, 10, true, true}, {6, 3, 2, false, false},
        {10, 10, 6, true, true},  {11, 9, 4, true, true},   {7, 2, 5, true, true},  {0, 3, 9, true, false},
        {12, 0, 2, false, false}, {-1, 0, 2, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.setting << " " << c.input << " " << c.reference);
        EXPECT_EQ(CLook_Status_Alarm::IsInputCompatible(c.input, c.reference, c.setting), c.inputFits);
        EXPECT_EQ(CLook_Status_Alarm::IsRefCompatible(c.input, c.reference, c.setting), c.refFits);
    }
}

TEST_F(AlarmPages, PowerSupplyPageByAlarmBits)
{
    const struct {
        int bits;
        const char* power;
        const char* temperature;
    } cases[] = {
        {0x020 | 0x008, "PS 1 Error", "Temp.  OK"}, {0x020, "PS 1 OFF", "Temp.  OK"},
        {0x020 | 0x040, "PS 1 OFF", "Temp.  OK"},   {0x040, "PS 2 OFF", "Temp.  OK"},
        {0x040 | 0x200, "PS 2 Error", "Temp.  OK"}, {0x400, "Power OK", "Temp.  OK"},
        {0x010, "Power Supply error", "Temp.  OK"}, {0x080 | 0x800, "Power Supply error", "OVERHEATED"},
        {0x800, "Power OK", "OVERHEATED"},          {0, "Power OK", "Temp.  OK"},
    };
    // Mode 2 selects the power-supply page.
    status.mode = 2;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.power);
        Store(0xFE020000, c.bits);
        CLook_Status look(&status);
        look.Refresh();
        EXPECT_EQ(View().WindowText(1), c.power);
        EXPECT_EQ(View().WindowText(2), c.temperature);
    }
    EXPECT_EQ(View().DecodeErrors(), 0u);
}

TEST_F(AlarmPages, CaptionPageFollowsThePresenceAndTheInputsClass)
{
    status.mode = 3;
    manager.active->input = 10;  // 525i 59.94
    // The first refresh reads the flag, and StatusActive clears it on that read. So the next
    // refresh shows "Not Present" without the test touching captions.
    manager.active->captions = 1;
    CLook_Status look(&status);
    look.Refresh();
    EXPECT_EQ(View().WindowText(1), "SD Closed Captioning");
    EXPECT_EQ(View().WindowText(2), "    Present");
    EXPECT_EQ(View().Cell(0, 0).font, 2);
    EXPECT_EQ(View().Cell(1, 28).font, 1);
    look.Refresh();  // the captions stopped
    EXPECT_EQ(View().WindowText(2), "Not Present");
    // Input 10 gives the SD title and input 0 the HD title.
    manager.active->input = 0;
    look.Refresh();
    EXPECT_EQ(View().WindowText(1), "HD Closed Captioning");
    EXPECT_EQ(View().DecodeErrors(), 0u);
}

TEST_F(AlarmPages, ARefreshWithNothingChangedSendsNothing)
{
    // A nonzero state is set so that every page has content to redraw.
    Store(0xFE020000, 0x020);
    manager.active->input = 3;
    manager.active->reference = 3;
    manager.active->hwOutputFormat = 1;
    for (int mode : {1, 2, 3}) {
        SCOPED_TRACE(mode);
        status.mode = mode;
        CLook_Status look(&status);
        look.Refresh();
        // Only the second refresh is captured. With nothing changed, it must send no bytes.
        unit.Mark();
        look.Refresh();
        EXPECT_EQ(unit.Sent(), "");
    }
    // The alarm page via the status button: drawn whole when it was not shown, then only changes.
    status.mode = 0;
    CLook_Status look(&status);
    // ShowAlarm's argument sets the display brightness, and the alarm page is drawn from the same
    // detected input as above.
    look.ShowAlarm(6);
    EXPECT_EQ(View().WindowText(1), "IN  1080i 59");
    EXPECT_EQ(View().Brightness(), 6);
}

}  // namespace
