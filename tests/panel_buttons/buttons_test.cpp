// Debounce, events, repeat timing, the idle timeout and the button LEDs on the simulated panel.
#include "child/kx9/features/max7313.h"
#include "tests/panel_buttons/button_fixture.h"

namespace {

using kx9test::ButtonTest;
// Each constant is one button's port bit; Frame inverts the held set into the panel byte, so OR
// combines buttons held in the same frame.
constexpr uint8_t U = CButton::kAdjustUp, D = CButton::kAdjustDown, N = CButton::kSelectNext, P = CButton::kSelectPrev,
                  S = CButton::kStatus, R = CButton::kRemote;

TEST_F(ButtonTest, EventsOfShortSequences)
{
    // Events are written as Frame returns them, with frame indices from Run; the debounce needs
    // two equal samples, so a press held from frame 0 is first reported at frame 1 and a release
    // at the second released frame.
    struct Case {
        const char* name;
        std::vector<uint8_t> frames;
        const char* events;
    };
    const Case cases[] = {
        {"up then both, then both released", {U, U | D, U | D, U | D, 0, 0}, "1:a10, 2:a20, 3:a21, 4:a21, 5:a22"},
        {"both adjust, releasing down leaves up held without a press",
         {U, U, U | D, U | D, U | D, U, U, 0, 0},
         "1:a10, 2:a11, 3:a20, 4:a21, 5:a21, 6:a11, 7:a11, 8:a14"},
        {"select released while adjust is held: no select release",
         {N | U, N | U, U, U, 0, 0},
         "1:a10 s0, 2:a11 s1, 3:a11, 4:a11, 5:a14"},
        {"next wins over prev", {N | P, N | P, N | P, 0, 0}, "1:s0, 2:s1, 3:s1, 4:s4"},
        {"prev alone", {P, P, 0, 0}, "1:s5, 2:s6, 3:s9"},
        {"status wins over remote", {S | R, S | R, S | R, 0, 0}, "1:o23, 2:o24, 3:o24, 4:o26"},
        {"remote alone", {R, R, R, 0, 0}, "1:o27, 2:o28, 3:o28, 4:o30"},
        {"adjust down", {D, D, 0, 0}, "1:a15, 2:a16, 3:a19"},
        {"a one-sample glitch while held is no release",
         {U, U, 0, U, U, 0, 0},
         "1:a10, 2:a11, 3:a11, 4:a11, 5:a11, 6:a14"},
        {"a one-sample press is not seen", {0, U, 0, 0, N, 0}, ""},
    };
    // SCOPED_TRACE names the failing case, since all cases share one loop.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Run(c.frames), c.events);
        // Three idle frames settle the shared debounce, so the next case's indices start from a
        // confirmed rest; the events of these frames are discarded.
        Run({0, 0, 0});  // back to rest
    }
}

TEST_F(ButtonTest, HoldOfThreeSecondsRepeatsAtOneSecondThenEveryHalfSecond)
{
    // The first frame is only the first sample; the second confirms the press, and pressNs is
    // taken there, so repeat times count from the confirmed press.
    Frame(U);
    ASSERT_EQ(Frame(U), "a10");
    const uint64_t pressNs = plat::MonotonicNs();
    std::vector<uint64_t> repeatsMs;
    int held = 0;
    // 318 frames of 10 ms reach 3180 ms: repeats at 1000, 1510, 2020, 2530 and 3040 fit, the next
    // would fall past the end.
    for (int i = 0; i < 318; ++i) {  // 3.2 s in all
        const std::string e = Frame(U);
        if (e == "a12")
            repeatsMs.push_back((plat::MonotonicNs() - pressNs) / 1000000);
        else if (e == "a11")
            ++held;
        else
            ADD_FAILURE() << "frame " << i << ": " << e;
    }
    // Each repeat on the first 10 ms frame past its time.
    EXPECT_EQ(repeatsMs, (std::vector<uint64_t>{1000, 1510, 2020, 2530, 3040}));
    // Every frame that is not one of the five repeats must report held.
    EXPECT_EQ(held, 318 - 5);
    EXPECT_EQ(Frame(0), "a11");  // the release needs two samples
    EXPECT_EQ(Frame(0), "a14");
    EXPECT_EQ(Frame(0), "");

    // A new press starts the timing afresh: held, not a repeat, 0.99 s later.
    Frame(N);
    // The 99 held frames cover 990 ms after the new press, and the repeat comes at 1000 ms, as the
    // first repeat did above, so nothing carries over from the earlier hold.
    EXPECT_EQ(Frame(N), "s0");
    for (int i = 0; i < 99; ++i)
        ASSERT_EQ(Frame(N), "s1") << i;
    EXPECT_EQ(Frame(N), "s2");
}

TEST_F(ButtonTest, IdleTimeoutOncePerIdlePeriod)
{
    // GetEvents is called here without stepping the clock, so the idle count runs in calls,
    // counted from the release at frame 3.
    ASSERT_EQ(Run({S, S, 0, 0}), "1:o23, 2:o24, 3:o26");  // the last event restarts the count
    int select = 0, adjust = 0, other = 0, timeouts = 0;
    // Twice the timeout period must give exactly one timeout, at the period's end, in the select
    // group only.
    for (uint32_t i = 1; i <= 2 * CFeel_KX9::kIdleTimeoutFrames; ++i) {
        feel.GetEvents(select, adjust, other);
        if (select == kEvIdleTimeout) {
            EXPECT_EQ(i, CFeel_KX9::kIdleTimeoutFrames);
            EXPECT_EQ(adjust, kEvNone);
            ++timeouts;
        } else {
            ASSERT_EQ(select, kEvNone);
        }
    }
    EXPECT_EQ(timeouts, 1);
    // An event arms it again.
    ASSERT_EQ(Run({S, S, 0, 0}), "1:o23, 2:o24, 3:o26");
    // One call short of the period gives nothing, the next gives the timeout.
    for (uint32_t i = 1; i < CFeel_KX9::kIdleTimeoutFrames; ++i)
        feel.GetEvents(select, adjust, other);
    EXPECT_EQ(select, kEvNone);
    feel.GetEvents(select, adjust, other);
    EXPECT_EQ(select, kEvIdleTimeout);
}

TEST_F(ButtonTest, SelectAndAdjustLedsLightWhileHeldStatusAndRemoteStayDim)
{
    // All six LED registers of the device at 0x22 start dim.
    const uint8_t dim = CMAX7313Driver::IntensityByte(3, 3), lit = CMAX7313Driver::IntensityByte(15, 15);
    for (uint8_t reg = 0x10; reg <= 0x15; ++reg)
        EXPECT_EQ(Reg(0x22, reg), dim) << int(reg);
    // Two frames are needed for the debounce to confirm the hold; only the select and adjust LEDs
    // at 0x11 and 0x12 are lit.
    Run({N | D | S | R, N | D | S | R});
    EXPECT_EQ(Reg(0x22, 0x11), lit);
    EXPECT_EQ(Reg(0x22, 0x12), lit);
    EXPECT_EQ(Reg(0x22, 0x10), dim);
    EXPECT_EQ(Reg(0x22, 0x13), dim);
    EXPECT_EQ(Reg(0x22, 0x14), dim);
    EXPECT_EQ(Reg(0x22, 0x15), dim);
    // A third frame with the same buttons must add no I2C traffic: the LED registers are written
    // only when their value changes.
    const size_t before = LogSize();
    Frame(N | D | S | R);
    EXPECT_EQ(LogSize(), before);  // no change, no write
    Run({0, 0});
    for (uint8_t reg = 0x10; reg <= 0x15; ++reg)
        EXPECT_EQ(Reg(0x22, reg), dim) << int(reg);
}

// No fixture is used, so the unit has no panel byte for the generator to map.
TEST(ButtonPort, WithoutThePortThePanelHasNoButtonsAndSaysSoOnce)
{
    kx9test::SimUnit unit;  // no panel byte
    testing::internal::CaptureStderr();
    {
        kx9test::EventGenerator feel;
        // Two generators must still give a single report.
        kx9test::EventGenerator second;
        int select, adjust, other;
        for (int i = 0; i < 3; ++i) {
            feel.GetEvents(select, adjust, other);
            EXPECT_EQ(select, kEvNone);
            EXPECT_EQ(adjust, kEvNone);
            EXPECT_EQ(other, kEvNone);
        }
    }
    const std::string err = testing::internal::GetCapturedStderr();
    // find equals rfind only when the text appears at most once.
    EXPECT_EQ(err.find("cannot map the button port"), err.rfind("cannot map the button port")) << err;
    EXPECT_NE(err.find("the panel has no buttons"), std::string::npos) << err;
}

}  // namespace
