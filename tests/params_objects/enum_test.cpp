/*
 * Checks how CParam_Enum steps through each parameter's allowed values. A table of cases is run
 * one by one: set the start value, take one Increment or Decrement, then compare GetValue with the
 * expected value. Other tests walk the general Output Format through a full cycle in both
 * directions. They also drive the factory settings item's state read and recall, and the AFV
 * memory save, against the fixture's RecordingManager. Every object is built over the fixture's
 * access, so values are read from and written to its fresh active configuration.
 */
#include <gtest/gtest.h>

#include "objects_fixture.h"
#include "params/param_enum.h"

namespace {

// One stepping case: the parameter, the value set first, the direction of the single step (true is
// Increment), and the value GetValue must give afterwards.
struct EnumCase {
    eParam_t id;
    int start;
    bool up;
    int expected;
};

// A start value outside a family still steps to a neighbour in that family. Outside a family list,
// 11 goes up to the wrapped first value 0 and down to 10, the highest listed value below it. From
// 10, the top of the 59.94 list, a step up wraps to 0.
const EnumCase kEnumCases[] = {
    // Output Format of the 59.94 family: 0, 1, 3, 6, 8, 10.
    {0x01010100, 10, true, 0},
    {0x01010100, 10, false, 8},
    {0x01010100, 0, false, 10},
    {0x01010100, 11, true, 0},
    {0x01010100, 11, false, 10},
    {0x01010100, 3, true, 6},
    // 60/24 family: 0, 1, 2, 5, 7.
    {0x01010200, 7, true, 0},
    {0x01010200, 0, false, 7},
    {0x01010200, 2, true, 5},
    // 50 family: 0, 1, 4, 9, 11.
    {0x01010300, 11, true, 0},
    {0x01010300, 11, false, 9},
    {0x01010300, 1, true, 4},
    // Genlock source never lands on 0.
    {0x06010000, 1, true, 2},
    {0x06010000, 2, true, 3},
    {0x06010000, 3, true, 1},
    {0x06010000, 3, false, 2},
    {0x06010000, 2, false, 1},
    {0x06010000, 1, false, 3},
    // Factory Settings neither wraps nor steps down.
    {0x63000000, 0, true, 1},
    {0x63000000, 1, true, 1},
    {0x63000000, 1, false, 1},
    {0x63000000, 0, false, 0},
    // IP Config and the general rule wrap both ways.
    {0x32010000, 2, true, 0},
    {0x32010000, 0, false, 2},
    {0x02010000, 4, true, 0},
    {0x02010000, 0, false, 4},
    {0x02010000, 2, false, 1},
    {0x01010000, 11, true, 0},
    {0x01010000, 0, false, 11},
};

TEST_F(ParamObjects, EnumerationStepping)
{
    // Each case builds a fresh object, so no value carries over from the case before.
    for (const EnumCase& c : kEnumCases) {
        SCOPED_TRACE(::testing::Message()
                     << std::hex << c.id << std::dec << " from " << c.start << (c.up ? " up" : " down"));
        CParam_Enum param(c.id, &access);
        // ASSERT rather than EXPECT: if the start value is refused, the step below would start
        // from an unknown value, so the loop stops there.
        ASSERT_EQ(param.SetValue(c.start), 1);
        c.up ? param.Increment() : param.Decrement();
        EXPECT_EQ(param.GetValue(), c.expected);
    }
}

// Two objects run in opposite directions from 0. After i steps, up must read i % 12 and down must
// read (12 - i) % 12. For i = 1 that is 1 and 11, and for i = 12 both are back at 0, which shows
// the wrap at each end.
TEST_F(ParamObjects, GenericOutputFormatVisitsAllTwelveValues)
{
    CParam_Enum up(0x01010000, &access);
    CParam_Enum down(0x01010000, &access);
    up.SetValue(0);
    down.SetValue(0);
    for (int i = 1; i <= 12; ++i) {
        up.Increment();
        down.Decrement();
        EXPECT_EQ(up.GetValue(), i % 12);
        EXPECT_EQ(down.GetValue(), (12 - i) % 12);
    }
}

TEST_F(ParamObjects, FactorySettingsItem)
{
    CParam_Enum factory(0x63000000, &access);
    // On a fresh configuration the read succeeds and reports being at factory settings as value 1.
    EXPECT_EQ(factory.ReadFactoryState(), 1);
    EXPECT_EQ(factory.GetValue(), 1);

    // Already at factory settings: keeping the network recalls nothing, but shows "same as FAC".
    factory.SetValue(0);
    // The call still reports success and puts the item back to 1, although SetValue(0) came just
    // before.
    EXPECT_EQ(factory.RecallFactorySettings(1), 1);
    EXPECT_EQ(factory.GetValue(), 1);
    // A zero change time together with no pending save shows that the recall wrote nothing to the
    // configuration.
    EXPECT_EQ(manager.active->GetLastChangeTime().tv_sec, 0);
    EXPECT_EQ(manager.IsSavePending(), 0);

    // Changing two stored values takes the configuration away from factory state. The read below
    // still succeeds, but the item now shows 0.
    access.SetConfigParam(0x09010000, 40);
    access.SetConfigParam(0x33030000, 200);
    EXPECT_EQ(factory.ReadFactoryState(), 1);
    EXPECT_EQ(factory.GetValue(), 0);
    // With 1 the recall resets 0x09010000 to 0 and keeps 0x33030000 at the 200 stored above.
    factory.RecallFactorySettings(1);
    EXPECT_EQ(access.GetConfigParam(0x09010000), 0);
    EXPECT_EQ(access.GetConfigParam(0x33030000), 200);
    factory.RecallFactorySettings(0);  // at factory settings, network included this time
    // Only the recall with 0 puts 0x33030000 back, to 162.
    EXPECT_EQ(access.GetConfigParam(0x33030000), 162);
}

TEST_F(ParamObjects, AFVMemoryItemSavesTheWorkingAudioSettings)
{
    // Both values are stored before the dirty flag is cleared, so the pending save checked at the
    // end can only come from SaveAFVMemory.
    access.SetConfigParam(0x02010000, 2);
    access.SetConfigParam(0x0402FF00, 100);
    manager.ClearDirty();
    CParam_Enum afv(0x04060000, &access);
    EXPECT_EQ(afv.SaveAFVMemory(), 1);
    // The save copies the 100 stored in 0x0402FF00 into 0x04020300.
    EXPECT_EQ(access.GetConfigParam(0x04020300), 100);
    EXPECT_EQ(manager.IsSavePending(), 1);
}

}  // namespace
