/*
 * Checks the numeric parameter classes. It covers CParam_Signed objects made by NewParamObject and
 * CParam_Signed_Double fixed-point objects built with the divisor and step from the descriptor
 * lookups. It also covers the read-only serial number and the status mode object. The stepping
 * tables follow the enum tests: set a start value, apply Increment, Decrement or StepBy, then
 * compare GetValue. The conversions between the fixed-point integer and a double are checked,
 * including truncation, out-of-range values, NaN and infinity.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "objects_fixture.h"
#include "params/param_descriptor.h"
#include "params/param_numeric.h"

namespace {

// Chooses which stepping call a case makes. The n field of StepCase is used only by StepBy.
enum class Op { Inc, Dec, StepBy };

struct StepCase {
    eParam_t id;
    int start;
    Op op;
    int n;
    int expected;
};

// Single steps clamp, except the Output Timing offsets, which wrap; accelerated steps snap to the
// multiple of the step on the side of zero.
const StepCase kSignedCases[] = {
    {0x06020100, 2200, Op::Inc, 0, 0},  // Output Timing H copy wraps
    {0x06020100, 0, Op::Dec, 0, 2200},
    {0x06020000, 1920, Op::Inc, 0, 0},    // and so does the generic one
    {0x06030A00, -312, Op::Dec, 0, 312},  // Output Timing V, the last copy
    {0x0402FF00, 256, Op::Inc, 0, 256},   // Audio Delay clamps
    {0x0402FF00, -16, Op::Dec, 0, -16},
    {0x14010100, 5, Op::Inc, 0, 6},
    {0x06030100, 37, Op::StepBy, 10, 40},  // range -562..562
    {0x06030100, 37, Op::StepBy, -10, 20},
    {0x06030100, -37, Op::StepBy, 10, -20},
    {0x06030100, -37, Op::StepBy, -10, -40},
    {0x06030100, 37, Op::StepBy, 100, 100},
    {0x06030100, 37, Op::StepBy, -100, 0},
    {0x06030100, 555, Op::StepBy, 10, 560},
    {0x06030100, 555, Op::StepBy, 100, 562},  // beyond the limit: the limit
    {0x06030100, -555, Op::StepBy, -100, -562},
    {0x06030100, 37, Op::StepBy, 0, 37},  // a step of 0 does nothing
    {0x33030000, 65530, Op::StepBy, 100, 65535},
    {0x46020000, 5, Op::StepBy, 10, 6},     // range 1..8 is not larger than 10: step 1
    {0x09010000, 50, Op::StepBy, 100, 51},  // percentage: the step is cut to 1
    {0x09010000, 50, Op::StepBy, -100, 0},
    {0x09010000, 100, Op::Inc, 0, 100},
};

// Worked traces from the signed table. 37 stepped by 10 gives 47, which snaps toward zero to 40.
// 37 stepped by -100 gives -63, which snaps to 0. 555 stepped by 100 gives 655, which snaps to 600
// and is then clamped to the 562 limit. 65530 stepped by 100 gives 65630, which snaps to 65600 and
// is clamped to 65535.
TEST_F(ParamObjects, SignedAndPercentageStepping)
{
    for (const StepCase& c : kSignedCases) {
        SCOPED_TRACE(::testing::Message() << std::hex << c.id << std::dec << " from " << c.start << " n " << c.n);
        // The factory returns an owning pointer, so unique_ptr frees it at the end of each case.
        // The dynamic_cast to a reference throws std::bad_cast if the factory built another class,
        // and that fails the test.
        std::unique_ptr<CParam_KX9> object(NewParamObject(c.id, &access, 0));
        CParam_Signed& param = dynamic_cast<CParam_Signed&>(*object);
        // Stops at the first refused start value, because the expected results assume that start.
        ASSERT_EQ(param.SetValue(c.start), 1);
        switch (c.op) {
            case Op::Inc: param.Increment(); break;
            case Op::Dec: param.Decrement(); break;
            case Op::StepBy: param.StepBy(c.n); break;
        }
        EXPECT_EQ(param.GetValue(), c.expected);
    }
}

// Proc amp: the object's own step (5 for black) is the smallest step.
const StepCase kFixedPointCases[] = {
    {0x0A030100, 3, Op::StepBy, 1, 5},    {0x0A030100, 3, Op::StepBy, -1, 0},      {0x0A030100, 37, Op::StepBy, 10, 40},
    {0x0A030100, 37, Op::StepBy, 0, 37},  {0x0A030100, 198, Op::Inc, 0, 200},      {0x0A030100, 200, Op::Inc, 0, 200},
    {0x0A030100, -198, Op::Dec, 0, -200}, {0x0A020100, 100, Op::StepBy, 100, 150}, {0x0A020100, 0, Op::Dec, 0, 0},
    {0x0A040600, 180, Op::Inc, 0, 180},
};

// Black uses a step of 5, so a step smaller than 5 is raised to 5. 3 stepped by 1 becomes 8 and
// snaps to 5. 3 stepped by -1 becomes -2 and snaps to 0. 198 incremented becomes 203 and ends at
// 200.
TEST_F(ParamObjects, FixedPointStepping)
{
    for (const StepCase& c : kFixedPointCases) {
        SCOPED_TRACE(::testing::Message() << std::hex << c.id << std::dec << " from " << c.start << " n " << c.n);
        // The divisor and step come from the same lookups checked in ProcAmpScaling, so these
        // cases follow any change to those tables.
        CParam_Signed_Double param(c.id, 10, &access, GetParamDivisor(c.id), GetParamStep(c.id));
        ASSERT_EQ(param.SetValue(c.start), 1);
        switch (c.op) {
            case Op::Inc: param.Increment(); break;
            case Op::Dec: param.Decrement(); break;
            case Op::StepBy: param.StepBy(c.n); break;
        }
        EXPECT_EQ(param.GetValue(), c.expected);
    }
}

// Needs no fixture, because the lookups read only the descriptors.
TEST(ProcAmpScaling, DivisorStepAndUnitByParameterID)
{
    const struct {
        eParam_t id;
        int divisor;
        int step;
        const char* unit;
    } cases[] = {
        {0x0A020000, 100, 1, ""},   {0x0A020300, 100, 1, ""},      {0x0A030000, 10, 5, "IRE"},
        {0x0A030600, 10, 5, "IRE"}, {0x0A040100, 1, 1, "degrees"}, {0x0A050500, 100, 1, ""},
        {0x0A03FF00, 1, 1, ""},     {0x0A030700, 1, 1, ""},  // working copy, unused copy
        {0x0A010000, 1, 1, ""},     {0x02010000, 1, 1, ""},
    };
    // IDs outside the proc amp entries, and the working and unused copies, fall back to divisor 1,
    // step 1 and no unit.
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << std::hex << c.id);
        EXPECT_EQ(GetParamDivisor(c.id), c.divisor);
        EXPECT_EQ(GetParamStep(c.id), c.step);
        EXPECT_EQ(std::string(GetParamUnit(c.id)), c.unit);
    }
    // The scaled value is the stored integer divided by the divisor: 100 / 100 gives 1.0 for gain,
    // and -5 / 10 gives -0.5 for black.
    EXPECT_DOUBLE_EQ(GetScaledParamValue(0x0A020100, 100), 1.0);
    EXPECT_DOUBLE_EQ(GetScaledParamValue(0x0A030100, -5), -0.5);
}

TEST_F(ParamObjects, FixedPointAsDouble)
{
    // This constructor takes the divisor and step directly, without a user-data argument.
    CParam_Signed_Double gain(0x0A020100, &access, 100, 1);
    gain.SetValue(100);
    EXPECT_DOUBLE_EQ(gain.GetValueAsDouble(), 1.0);
    CParam_Signed_Double black(0x0A030100, &access, 10, 5);
    black.SetValue(-5);
    EXPECT_DOUBLE_EQ(black.GetValueAsDouble(), -0.5);

    // With divisor 10, 1.57 becomes 15.7 and is stored as 15. -1.57 is stored as -15, not -16, so
    // the conversion truncates toward zero. Doubles beyond the int32 range saturate at its limits,
    // infinity gives the maximum, and NaN gives 0.
    const struct {
        double d;
        int expected;
    } cases[] = {
        {1.57, 15},
        {-1.57, -15},
        {25.0, 250},  // stored without a range check
        {1e12, std::numeric_limits<int32_t>::max()},
        {-1e12, std::numeric_limits<int32_t>::min()},
        {std::nan(""), 0},
        {std::numeric_limits<double>::infinity(), std::numeric_limits<int32_t>::max()},
    };
    for (const auto& c : cases) {
        // Every conversion reports success, including the saturated and NaN ones.
        EXPECT_EQ(black.SetValueFromDouble(c.d), 1);
        EXPECT_EQ(black.GetValue(), c.expected) << c.d;
    }
}

TEST_F(ParamObjects, ReadOnlySerialNumberAndStatusMode)
{
    access.SetConfigParam(0x50010000, 1234);  // the stored value is never what a read answers
    CParam_Signed_Readonly serial(0x50010000, &access);
    // The read succeeds, yet the value is the factory default rather than the stored 1234.
    EXPECT_EQ(serial.ReadValueFromConfig(), 1);
    EXPECT_EQ(serial.GetValue(), GetParamFactoryDefault(0x50010000));
    // The write is refused, and configuration slot 86 still holds 1234 afterwards.
    EXPECT_EQ(serial.WriteValueToConfig(), 0);
    EXPECT_EQ(manager.active->GetConfigValue(86), 1234);

    CStatusModeParam status(0x00000000, &access);
    // Stepping up from 5 wraps to 0, and stepping down from 0 wraps back to 5.
    status.SetValue(5);
    status.Increment();
    EXPECT_EQ(status.GetValue(), 0);
    status.Decrement();
    EXPECT_EQ(status.GetValue(), 5);

    access.SetConfigParam(0x02010000, 3);
    access.SetConfigParam(0x06010000, 2);
    access.SetConfigParam(0x02020000, 4);
    // The hardware output format is set on the active configuration object directly, not through
    // access. The getter is checked to read it from there.
    manager.active->hwOutputFormat = 6;
    EXPECT_EQ(status.GetVideoInput(), 3);
    EXPECT_EQ(status.GetGenlockSource(), 2);
    EXPECT_EQ(status.GetAudioInput(), 4);
    EXPECT_EQ(status.GetHWOutputFormat(), 6);
    // No alarm value was stored, so the getter gives 0.
    EXPECT_EQ(status.GetAlarm(), 0);
}

}  // namespace
