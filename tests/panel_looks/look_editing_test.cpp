// The menu-item screen: number, label and value windows, the label lookup with its fallbacks, the
// blink phases on the monotonic clock, and the integer text.
#include "tests/panel_looks/look_fixture.h"

#include "child/kx9/panel/look_values.h"
#include "params/param_enum.h"

#include <climits>

namespace {

TEST_F(LookTest, LookEditingDrawsNumberLabelAndValueWithTheTableFallbacks)
{
    const struct {
        eParam_t id;
        const char* number;
        const char* label;
    } cases[] = {
        {0x0A020300, "10.2", "ProcAmp Gain"},      // a per-input copy finds its generic row
        {0x08040000, "8.4", "No string!"},         // a row without a label
        {0x7F7F0000, "127.127", "Output Format"},  // no row: row 0 (the number cut to 5)
        {0x01010000, "1.1", "Output Format"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        auto p = Param(c.id);
        CLook_Signed look(p.get());
        look.Refresh();
        EXPECT_EQ(View().WindowText(1), std::string(c.number).substr(0, 5));
        EXPECT_EQ(View().WindowText(2), c.label);
        EXPECT_EQ(View().Cell(0, 0).font, 3);   // the number: proportional
        EXPECT_EQ(View().Cell(0, 28).font, 1);  // the label: 7-dot cells
        EXPECT_EQ(View().Window(1).width, 28);
        EXPECT_EQ(View().Window(2).x, 28);
        EXPECT_EQ(View().Window(3).row, 1);
    }
    EXPECT_EQ(View().DecodeErrors(), 0u);
}

TEST_F(LookTest, LookEditingBlinksShownOver800MsAndHiddenOver200Ms)
{
    plat::CSteppedClock& clock = clockScope.clock;
    Store(0x02010000, 1);
    auto p = Param(0x02010000);
    CLook_Enum look(p.get());
    look.Refresh();
    const std::string value = View().WindowText(3);
    EXPECT_EQ(value, "SDI 2");

    EXPECT_TRUE(look.IsBlinkDue());  // the stamp starts at 0: the first check is due
    clock.Advance(800'000'000);
    EXPECT_FALSE(look.IsBlinkDue());
    clock.Advance(1'000'000);
    EXPECT_TRUE(look.IsBlinkDue());
    look.BlinkToggle();
    EXPECT_EQ(View().WindowText(3), "");
    EXPECT_EQ(look.IsHidden(), 1);
    clock.Advance(200'000'000);
    EXPECT_FALSE(look.IsBlinkDue());
    clock.Advance(1'000'000);
    EXPECT_TRUE(look.IsBlinkDue());
    look.BlinkToggle();
    EXPECT_EQ(View().WindowText(3), value);
    EXPECT_EQ(look.IsHidden(), 0);

    // An edit (code 5) restarts the shown phase; code 0 leaves the stamp alone.
    clock.Advance(700'000'000);
    look.SetEditing(5);
    clock.Advance(800'000'000);
    EXPECT_FALSE(look.IsBlinkDue());
    look.SetEditing(0);
    clock.Advance(1'000'000);
    EXPECT_TRUE(look.IsBlinkDue());
    // A whole second is due in either phase.
    look.BlinkToggle();
    clock.Advance(1'000'000'000);
    EXPECT_TRUE(look.IsBlinkDue());
    EXPECT_EQ(View().DecodeErrors(), 0u);
}

TEST(LookText, IntToTextTakesEveryValueAndAudioLevelsTheMostNegative)
{
    const struct {
        int value;
        const char* text;
    } cases[] = {
        {0, "0"}, {7, "7"}, {-7, "-7"}, {1234567890, "1234567890"}, {INT_MAX, "2147483647"}, {INT_MIN, "-2147483648"}};
    for (const auto& c : cases) {
        char buffer[12];
        CLook_Editing::IntToText(c.value, buffer);
        EXPECT_STREQ(buffer, c.text);
    }
    char level[20];
    CLook_Signed::FormatAudioLevel(INT_MIN, level);
    EXPECT_STREQ(level, "-1073741824.0dB");
    CLook_Signed::FormatAudioLevel(INT_MAX, level);
    EXPECT_STREQ(level, "+1073741823.5dB");
}

}  // namespace
