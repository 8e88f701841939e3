// The buttons of the simulated panel byte: the per-read script and `kx9sim press`, held for a
// number of the card's output verticals.
#include "platform/physmem.h"
#include "platform/window.h"
#include "tests/panel_buttons/button_fixture.h"

namespace {

using kx9test::ButtonTest;
namespace panel = plat::sim::panel;

// Manual interrupt mode makes a vertical happen only when Vertical fires it, so press frames count
// down under the test's control.
class ButtonPressTest : public ButtonTest {
protected:
    ButtonPressTest() { EXPECT_EQ(Kx9sim("irq mode manual").status, 0); }
    ~ButtonPressTest() override
    {
        if (byte)
            plat::PhysUnmap(const_cast<uint8_t*>(byte), 1);
    }
    uint8_t Read() { return plat::Load8(byte); }
    void Vertical() { unit.card->Fire(0); }
    // The panel byte is mapped at its physical address, so reads take the same path as the
    // driver's.
    volatile uint8_t* byte = static_cast<volatile uint8_t*>(plat::PhysMap(plat::kPhysPanel, 1));
};

TEST_F(ButtonPressTest, ReadScriptAnswersOneBytePerReadThenTheButtons)
{
    // The script answers one byte per read, then reads fall back to the button state, 0xFF with
    // nothing held; a script longer than kScriptBytes is refused.
    ASSERT_TRUE(panel::SetReadScript(*panel, {0xFE, 0xFD, 0x3F}));
    EXPECT_EQ(Read(), 0xFE);
    EXPECT_EQ(panel::ScriptLeft(*panel), 2u);
    EXPECT_EQ(Read(), 0xFD);
    EXPECT_EQ(Read(), 0x3F);
    EXPECT_EQ(Read(), 0xFF);
    EXPECT_FALSE(panel::SetReadScript(*panel, std::vector<uint8_t>(panel::kScriptBytes + 1, 0)));
    plat::Store8(byte, 0x05);  // the alarm side's latch is apart from the buttons
    EXPECT_EQ(Read(), 0xFF);
}

TEST_F(ButtonPressTest, PressHoldsDuringTheNextFramesOutputVerticals)
{
    const auto r = Kx9sim("press up+down 3");
    ASSERT_EQ(r.status, 0) << r;
    // The press shows at once, before any vertical, and holds through three verticals; the fourth
    // clears it.
    EXPECT_EQ(Read(), 0xFA);
    EXPECT_EQ(Kx9sim("press").output, "up held, 3 frames left\ndown held, 3 frames left\n");
    for (int frame = 1; frame <= 3; ++frame) {
        Vertical();
        EXPECT_EQ(Read(), 0xFA) << frame;
    }
    EXPECT_EQ(Kx9sim("press").output, "up held, 0 frames left\ndown held, 0 frames left\n");
    Vertical();
    EXPECT_EQ(Read(), 0xFF);
    EXPECT_EQ(Kx9sim("press").output, "no button held\n");

    // Without a count the press lasts two frames.
    ASSERT_EQ(Kx9sim("press remote").status, 0);  // two frames by default
    EXPECT_EQ(Kx9sim("press").output, "remote held, 2 frames left\n");
    EXPECT_EQ(Read(), 0xDF);
}

TEST_F(ButtonPressTest, PressGivesEventsThroughTheDebounce)
{
    // Each frame samples twice, in Poll and in GetEvents, so the press is confirmed in frame 0;
    // the default two frames keep it held through frame 1, and the third vertical releases it,
    // giving the release in frame 2.
    ASSERT_EQ(Kx9sim("press next").status, 0);
    std::string events;
    for (int frame = 0; frame < 6; ++frame) {
        Vertical();
        CButton::Poll();  // frontd samples right after the vertical, then in GetEvents
        int select, adjust, other;
        feel.GetEvents(select, adjust, other);
        events += std::to_string(select) + " ";
    }
    EXPECT_EQ(events, "0 1 4 35 35 35 ");
}

TEST_F(ButtonPressTest, BadUsageIsRefusedWithTheUsage)
{
    struct Case {
        const char* args;
        const char* says;
    };
    const Case cases[] = {
        {"press sideways", "unknown button 'sideways' (one of: remote status next prev up down)"},
        {"press up+sideways 2", "unknown button 'sideways'"},
        {"press up+", "unknown button ''"},
        {"press up 0", "FRAMES '0' is not a number in 1-1000000"},
        {"press up 3x", "FRAMES '3x'"},
        {"press up 2 more", "unexpected word 'more'"},
    };
    // Every bad command exits with status 2 and prints the usage after its own message.
    for (const Case& c : cases) {
        const auto r = Kx9sim(c.args);
        EXPECT_EQ(r.status, 2) << c.args;
        EXPECT_NE(r.output.find(c.says), std::string::npos) << r.output;
        EXPECT_NE(r.output.find("usage: kx9sim [--root DIR] press"), std::string::npos) << r.output;
    }
    // A refused command leaves no button held.
    EXPECT_EQ(Kx9sim("press").output, "no button held\n");
}

}  // namespace
