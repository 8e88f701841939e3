// The LED expanders, the rear panel and the power monitor, checked against the simulated chips
// (levels as the MAX7313 model drives its ports, registers, the transfer log).
#include "child/kx9/features/max7313.h"
#include "child/kx9/features/power_monitor.h"
#include "tests/features_i2c/i2c_fixture.h"

namespace {

using kx9test::I2CTest;
namespace i2c = plat::sim::i2c;

// Ports of the status LEDs on the static expander.
enum Port : unsigned { kReference, kRemote, kProcAmp, kGpi, kOutputSD, kOutputHD, kInputSD, kInputHD };

class StaticLEDsTest : public I2CTest {
protected:
    // The levels of P0-P7.
    std::vector<unsigned> Levels()
    {
        std::vector<unsigned> out;
        for (unsigned p = 0; p < 8; ++p)
            out.push_back(Level(0x21, p));
        return out;
    }
    CStaticLEDs leds;
};

TEST_F(StaticLEDsTest, IdleFrameLightsOnlyTheSdOrNoneOutputAtTheIntensitysLevel)
{
    struct Case {
        int32_t intensity;
        unsigned level;
    };
    const Case cases[] = {{0, 0}, {1, 1}, {2, 1}, {3, 2}, {4, 2}, {5, 3}, {6, 3}, {7, 4}, {8, 5}, {9, 5}, {-1, 5}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "intensity " << c.intensity);
        leds.SetDisplayIntensity(c.intensity);
        leds.UpdateStatusLEDs(0, 10, 0, 1, false, false, false);
        std::vector<unsigned> expected(8, 0);
        expected[kOutputSD] = c.level;
        EXPECT_EQ(Levels(), expected);
    }
    EXPECT_EQ(Reg(0x21, 18), 0xFA);  // P5 dark, P4 at level 5
}

TEST_F(StaticLEDsTest, EachConditionLightsItsLedAndAnUnchangedFrameWritesNothing)
{
    leds.SetDisplayIntensity(6);
    EXPECT_TRUE(leds.UpdateStatusLEDs(3, 1, 4, 1, true, true, true));
    EXPECT_EQ(Levels(), (std::vector<unsigned>{3, 3, 3, 3, 0, 3, 0, 3}));
    const size_t before = LogSize();
    EXPECT_FALSE(leds.UpdateStatusLEDs(3, 1, 4, 1, true, true, true));
    EXPECT_EQ(LogSize(), before);

    EXPECT_TRUE(leds.UpdateStatusLEDs(11, 9, 4, 2, false, false, false));  // SD in and out, genlock Input
    EXPECT_EQ(Levels(), (std::vector<unsigned>{0, 0, 0, 0, 3, 0, 3, 0}));
    const auto log = LogSince(before);
    ASSERT_EQ(log.size(), 4u);
    const unsigned order[] = {19, 18, 16, 17};
    for (unsigned i = 0; i < 4; ++i)
        EXPECT_EQ(log[i].reg, order[i]);

    // A second object shares the first one's state and writes no table; the driver outlives the first.
    auto second = std::make_unique<CStaticLEDs>();
    EXPECT_EQ(LogSize(), before + 4);
    EXPECT_FALSE(second->UpdateStatusLEDs(11, 9, 4, 2, false, false, false));
    {
        CStaticLEDs third;
    }
    EXPECT_TRUE(second->UpdateStatusLEDs(0, 10, 0, 2, false, false, false));
    EXPECT_EQ(Levels(), (std::vector<unsigned>{0, 0, 0, 0, 3, 0, 0, 0}));
}

TEST_F(I2CTest, RemoteButtonShowsTheRemoteControlMode)
{
    CPWMLEDs pwm;
    EXPECT_EQ(Reg(0x22, 21), 0x0F);  // power-up: the table leaves the pairs to the LED code
    pwm.SetAllDim();
    for (unsigned r = 16; r <= 20; ++r)
        EXPECT_EQ(Reg(0x22, r), 0xCC);
    const struct {
        int32_t remote;
        uint8_t reg21;
    } cases[] = {{1, 0x0F}, {2, 0xF8}, {0, 0xCC}, {7, 0xCC}};
    for (const auto& c : cases) {
        EXPECT_TRUE(pwm.ShowRemoteControlMode(c.remote));
        EXPECT_EQ(Reg(0x22, 21), c.reg21) << c.remote;
    }
    EXPECT_EQ(Level(0x22, 11), 3u);  // Local+Remote: both of the pair at level 3
}

class RearPanelTest : public I2CTest {
protected:
    std::string Gpos() { return Kx9sim("leds").substr(Kx9sim("leds").find("gpo1")); }
};

TEST_F(RearPanelTest, GposFollowTheirModesAndGpisAreReadOnlyForFreeze)
{
    testing::internal::CaptureStderr();
    CMAX7313 rear;
    testing::internal::GetCapturedStderr();
    CMAX7313Driver().WriteRegisterTable(kRearPanelDevice, 2);  // also when an earlier case initialised it
    EXPECT_EQ(Reg(0x20, 7), 0x0F);                             // initialised: P8-P11 inputs, P12-P15 outputs driven low
    EXPECT_EQ(Gpos(), "gpo1 on\ngpo2 on\n");
    EXPECT_TRUE(rear.SetGPO2(0));
    rear.SetGPOs(2, 0, 0, 5, false);  // GPO 1 No Video: the input is lost
    EXPECT_EQ(Gpos(), "gpo1 on\ngpo2 off\n");
    rear.SetGPOs(2, 0, 5, 5, false);
    EXPECT_EQ(Gpos(), "gpo1 off\ngpo2 off\n");
    EXPECT_TRUE(rear.SetGPO2(1));
    rear.SetGPOs(3, 0, 5, 0, true);  // GPO 1 No Ref; GPO 2 No Action keeps its state
    EXPECT_EQ(Gpos(), "gpo1 on\ngpo2 on\n");
    rear.SetGPOs(1, 1, 5, 5, false);  // both Alarm
    EXPECT_EQ(Gpos(), "gpo1 off\ngpo2 off\n");
    const size_t before = LogSize();
    rear.SetGPOs(1, 1, 5, 5, false);  // unchanged: one read each, no write
    EXPECT_EQ(LogSize(), before + 2);

    EXPECT_EQ(Kx9sim("gpi 2 closed"), "");
    bool active = true, gpiActive = true;
    const size_t quietFrom = LogSize();
    rear.ReadGPIs(1, 0, true, active, gpiActive);  // GPI 2 No Action: never read
    EXPECT_FALSE(active);
    EXPECT_FALSE(gpiActive);
    ASSERT_EQ(LogSince(quietFrom).size(), 1u);
    rear.ReadGPIs(0, 0, true, active, gpiActive);
    EXPECT_EQ(LogSize(), quietFrom + 1);
    rear.ReadGPIs(0, 1, false, active, gpiActive);
    EXPECT_TRUE(active);
    EXPECT_TRUE(gpiActive);
}

// The rear panel's initialised flag lives for the process: this case needs one of its own (ctest).
TEST_F(RearPanelTest, AnAbsentRearPanelIsProbedAgainAtTheNextConstruction)
{
    i2c::SetAbsent(Bus(), 0x20, true);
    testing::internal::CaptureStderr();
    auto rear = std::make_unique<CMAX7313>();
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "Creating CMAX7313 IO Expander object for Rear Panel\nIsRearPanelFunctional?\n"
              "No, RearPanel is not Functional!\n");
    testing::internal::CaptureStdout();
    EXPECT_FALSE(rear->ReadGPI1());
    EXPECT_FALSE(rear->SetGPO1(1));
    testing::internal::GetCapturedStdout();
    i2c::ClearFaults(Bus());
    testing::internal::CaptureStderr();
    CMAX7313 second;
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "Creating CMAX7313 IO Expander object for Rear Panel\nIsRearPanelFunctional?\n"
              "Initializing Rear Panel IO Expander\nRear Panel IO Expander Initialized.\n");
    EXPECT_EQ(Reg(0x20, 15), 0x30);
    rear.reset();
    testing::internal::CaptureStderr();
    const size_t before = LogSize();
    CMAX7313 third;
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "Creating CMAX7313 IO Expander object for Rear Panel\n");
    EXPECT_EQ(LogSize(), before);
}

TEST_F(I2CTest, IdentifyAlternatesTheRearAndFrontLedsEvery100ms)
{
    CStaticLEDs leds;
    leds.SetDisplayIntensity(8);
    leds.UpdateStatusLEDs(0, 10, 0, 1, false, false, false);  // level 5 becomes the identify level
    testing::internal::CaptureStderr();
    CMAX7313 rear;
    testing::internal::GetCapturedStderr();
    CIdentifyLedBlinker blinker(&rear);
    constexpr uint64_t kFrameNs = 16683333;  // 59.94 Hz
    uint64_t lastChange = 0;
    unsigned changes = 0;
    unsigned rearBefore = 99;
    for (int frame = 0; frame < 60; ++frame) {
        blinker.Update(1);
        const unsigned rearLevel = Level(0x20, 7);
        const unsigned front = Level(0x21, 10);
        EXPECT_TRUE((rearLevel == 15 && front == 0) || (rearLevel == 0 && front == 5)) << frame;
        if (rearLevel != rearBefore) {
            const uint64_t now = plat::MonotonicNs();
            if (changes > 0) {
                EXPECT_GT(now - lastChange, 100000000u);
                EXPECT_LE(now - lastChange, 100000000u + kFrameNs);
            }
            lastChange = now;
            ++changes;
            rearBefore = rearLevel;
        }
        clock.Advance(kFrameNs);
    }
    EXPECT_GE(changes, 8u);
    // Identify off: the front LED goes dark and a lit rear LED is released, once.
    if (Level(0x20, 7) == 0) {
        clock.Advance(200000000);
        blinker.Update(1);
    }
    ASSERT_EQ(Level(0x20, 7), 15u);
    blinker.Update(0);
    EXPECT_EQ(Level(0x20, 7), 0u);
    EXPECT_EQ(Level(0x21, 10), 0u);
    const size_t before = LogSize();
    blinker.Update(0);
    EXPECT_EQ(LogSize(), before + 1);  // the front LED's one write per frame
}

TEST_F(I2CTest, MonitorStatusIsReadAtMostOnceEveryTwoSeconds)
{
    Bus().monitor[1] = 0x05;
    CPowerMonitorAccess monitor;
    EXPECT_EQ(Bus().monitor[0], 0x01);  // started after its table
    EXPECT_EQ(Bus().monitor[0x3A], 0x49);
    EXPECT_EQ(Bus().monitor[0x31], 0x35);
    EXPECT_EQ(Bus().monitor[0x07], 0x00);  // not written
    const size_t before = LogSize();
    for (int t = 0; t < 20; ++t) {
        for (unsigned bit = 0; bit < 7; ++bit) {
            bool set = !(bit == 0 || bit == 2);
            ASSERT_TRUE(monitor.GetVoltageStatusBit(uint8_t(1u << bit), set));
            EXPECT_EQ(set, bit == 0 || bit == 2);
        }
        Bus().monitor[1] = 0x00;  // the cache answers until the 2 s are up
        StepMs(99);
    }
    EXPECT_EQ(LogSize(), before + 1);
    StepMs(20);
    bool set = true;
    ASSERT_TRUE(monitor.GetVoltageStatusBit(0x01, set));
    EXPECT_FALSE(set);
    EXPECT_EQ(LogSize(), before + 2);

    // A failed read keeps the cached byte and tries again at the next call.
    Bus().monitor[2] = 0x01;
    i2c::SetAbsent(Bus(), 0x28, true);
    testing::internal::CaptureStdout();
    EXPECT_FALSE(monitor.GetTemperatureStatus(set));
    testing::internal::GetCapturedStdout();
    i2c::ClearFaults(Bus());
    ASSERT_TRUE(monitor.GetTemperatureStatus(set));
    EXPECT_TRUE(set);
}

}  // namespace
