/*
 * Tests the ConfigData value store and the CConfig_KX9V2 object that sits on it. A new store fills
 * indexes 1 to 327 with factory values and logs one line per index; index 0 and out-of-range
 * indexes answer null. Lookups by ID resolve through the index table. On the object side, writes
 * stamp the change time from the stepped clock, refresh the written ID, and set a dirty bit only
 * when the value changes. Text and integer accessors each leave the other kind alone. CountOf and
 * IntAt are helpers that count log lines and read integers by index.
 */
#include <gtest/gtest.h>

#include <string>

#include "child/kx9/config/config_data.h"
#include "child/kx9/config/config_kx9v2.h"
#include "config_fixture.h"
#include "params/config_index.h"
#include "params/param_descriptor.h"

namespace {

// The search resumes one character past each match, so overlapping matches count: "aa" occurs
// twice in "aaa".
int CountOf(const std::string& text, const std::string& what)
{
    int n = 0;
    for (size_t p = text.find(what); p != std::string::npos; p = text.find(what, p + 1))
        ++n;
    return n;
}

int IntAt(ConfigData& data, int configIndex)
{
    int32_t v = -1;
    // The reference dynamic_cast throws std::bad_cast if the value at this index is not an
    // IntegerValue, so callers pass integer indexes only.
    dynamic_cast<IntegerValue&>(*data.GetConfigValue(configIndex)).GetValue(v);
    return v;
}

TEST(ConfigData, ANewConfigurationHoldsTheFactoryValues)
{
    ::testing::internal::CaptureStderr();
    ConfigData data(7);
    const std::string log = ::testing::internal::GetCapturedStderr();
    // Only index 0 has no value to initialise, and it produces the single NULL line.
    EXPECT_EQ(CountOf(log, "configValue == NULL"), 1);  // index 0 only
    // One line is logged per index from 1 to 327.
    EXPECT_EQ(CountOf(log, "ConfigData::InitToFactory() - configIndex = "), 327);

    ::testing::internal::CaptureStderr();
    // The loop starts at 1 because index 0 never holds a value, as the check after the loop
    // confirms.
    for (int i = 1; i <= eLastConfigIndex; ++i) {
        ConfigValue* v = data.GetConfigValue(i);
        ASSERT_NE(v, nullptr) << i;
        EXPECT_EQ(v->GetConfigID(), 7);
        EXPECT_FALSE(v->IsModified()) << i;
        const eParam_t id = ConfigIndexToParamID(i);
        // A value carries its index's ID only when that ID has a descriptor; otherwise it carries
        // 0.
        EXPECT_EQ(v->GetParamID(), FindParamDescriptor(id) == 0 ? 0u : id) << i;
    }
    EXPECT_EQ(data.GetConfigValue(0), nullptr);
    // Lookups inside the valid range write nothing to stderr.
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");

    // Indexes without a row, and the two IDs without a descriptor row, hold row 0's value.
    for (int i : {1, 42, 327, 89, 90}) {
        ConfigValue* v = data.GetConfigValue(i);
        EXPECT_EQ(v->GetParamID(), 0u) << i;
        EXPECT_EQ(v->GetParamType(), 1) << i;
        // These values are copies of row 0's value, whose integer is 0 and whose type is 1.
        EXPECT_EQ(IntAt(data, i), 0) << i;
    }
    EXPECT_EQ(IntAt(data, 134), 17);  // 0x020B0100 has a default of its own
    EXPECT_EQ(IntAt(data, 103), 100);
}

TEST(ConfigData, OutOfRangeIndexesAndLookupsByID)
{
    ConfigData data(0);
    ::testing::internal::CaptureStderr();
    // 328 is one past the last index, and it is the only lookup here that triggers the IsValid
    // message.
    EXPECT_EQ(data.GetConfigValue(328), nullptr);
    // Index 0 answers null without going through the range error, which is why the count below is
    // exactly 1.
    EXPECT_EQ(data.GetConfigValue(0), nullptr);
    // A generic ID maps to no index and answers null without logging the range error.
    EXPECT_EQ(data.GetConfigValue(eParam_t{0x02020000}), nullptr);
    const std::string log = ::testing::internal::GetCapturedStderr();
    EXPECT_NE(log.find("ConfigData::IsValid(configIndex): error - configIndex = 328 is greater "
                       "than eLastConfigIndex = 327\n"),
              std::string::npos);
    EXPECT_EQ(CountOf(log, "IsValid"), 1);

    // The working copy 0x020BFF00 resolves to index 133, so both lookups return the same value
    // object.
    EXPECT_EQ(data.GetConfigValue(eParam_t{0x020BFF00}), data.GetConfigValue(133));

    ::testing::internal::CaptureStderr();
    // An integer read of a text index returns 0 and logs the NULL message instead of failing.
    EXPECT_EQ(data.GetIntValueByConfigIndex(85), 0);  // System Name is a text
    EXPECT_NE(::testing::internal::GetCapturedStderr().find("configValue == NULL"), std::string::npos);
}

TEST(ConfigData, ResetToFactoryTakesTheCopysOwnDefault)
{
    ConfigData data(0);
    dynamic_cast<IntegerValue*>(data.GetConfigValue(134))->SetValue(3);
    // The copy's own default of 17 replaces the 3 written above.
    EXPECT_EQ(data.ResetToFactory(0x020B0100), 1);
    EXPECT_EQ(data.GetIntValueByParamID(0x020B0100), 17);
    // An ID without an index cannot be reset and returns 0.
    EXPECT_EQ(data.ResetToFactory(0x5A000000), 0);
}

class ConfigObject : public ::testing::Test {
protected:
    // Listed before the configuration so the clock is in place while the configuration builds its
    // feature set.
    SteppedClockScope clockScope;
    RecordingActive config;  // a CConfig_KX9V2 that records its refreshes
    // Building the feature set waits on the stepped clock; the test starts from the clock's start.
    int restarted = (clockScope.clock.SetWall(1700000000, 0), 0);
};

TEST_F(ConfigObject, WritesStampTheChangeAndRefresh)
{
    // Both stamp fields stay at zero until the first write that counts.
    EXPECT_EQ(config.GetLastChangeTime().tv_sec, 0);
    EXPECT_EQ(config.GetLastChangeTime().tv_usec, 0);

    // A text index and an ID without an index change nothing and stamp nothing.
    EXPECT_EQ(config.SetConfigValue(85, 5), 0);
    // An ID without an index is neither stored nor read, and it returns 0 both ways.
    EXPECT_EQ(config.SetParam(0x5A000000, 1), 0);
    EXPECT_EQ(config.GetParam(0x5A000000), 0);
    EXPECT_EQ(config.GetLastChangeTime().tv_sec, 0);
    EXPECT_TRUE(config.refreshed.empty());

    // Setting the present value stamps and refreshes but leaves the value clean.
    EXPECT_EQ(config.SetParam(0x09010000, 0), 1);
    EXPECT_EQ(config.GetLastChangeTime().tv_sec, 1700000000);
    // Writing the value already held stamps and refreshes, but it leaves the dirty bit clear.
    EXPECT_FALSE(config.GetDirtyBit(0x09010000));
    ASSERT_EQ(config.refreshed.size(), 1u);
    EXPECT_EQ(config.refreshed[0], 0x09010000u);

    // The clock advances in nanoseconds: 2500000000 adds 2 s to tv_sec and 500000 µs to tv_usec.
    clockScope.clock.Advance(2500000000u);
    config.SetParam(0x02020000, 4);
    EXPECT_EQ(config.GetLastChangeTime().tv_sec, 1700000002);
    EXPECT_EQ(config.GetLastChangeTime().tv_usec, 500000);
    EXPECT_TRUE(config.GetDirtyBit(0x02020000));  // the working copy at index 7
    EXPECT_TRUE(config.GetConfigData()->GetConfigValue(7)->IsModified());
}

TEST_F(ConfigObject, TextsByIndexAndByID)
{
    std::string name = "unchanged";
    config.SetParam(0x32050000, std::string("STUDIO-A"));
    config.GetParam(0x32050000, name);
    EXPECT_EQ(name, "STUDIO-A");
    // A text write refreshes its ID just as an integer write does.
    EXPECT_EQ(config.refreshed.back(), 0x32050000u);

    name = "unchanged";
    config.GetConfigParam(6, name);  // an integer leaves the text alone
    EXPECT_EQ(name, "unchanged");
    ::testing::internal::CaptureStderr();
    // The GetConfigParam message has no trailing newline, so the two messages join into the one
    // string expected below.
    config.GetConfigParam(0, name);
    EXPECT_EQ(config.GetConfigParamType(0), 0);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(),
              "CConfig_KX9V2::GetConfigParam() - configValue == NULL for configIndex = 0"
              "CConfig_KX9V2::GetConfigParamType() - configValue == NULL for configIndex = 0\n");
}

TEST_F(ConfigObject, ResetParamToFactoryAndDirtyBits)
{
    // Selecting input 2 makes the proc-amp family map to its copy 03 (0x0A020300).
    config.SetParam(0x02010000, 2);
    config.SetParam(0x0A020000, 40);
    EXPECT_EQ(config.GetConfigValue(ParamIDToConfigIndex(0x0A020300)), 40);
    config.refreshed.clear();
    // Only the mapped copy is reset, and only that copy is refreshed.
    EXPECT_EQ(config.ResetParamToFactory(0x0A020000), 1);
    EXPECT_EQ(config.GetConfigValue(ParamIDToConfigIndex(0x0A020300)), 100);
    ASSERT_EQ(config.refreshed.size(), 1u);
    EXPECT_EQ(config.refreshed[0], 0x0A020300u);

    ::testing::internal::CaptureStderr();
    // The message prints the ID in decimal: 0x5A000000 is 1509949440. Its index is 0 because the
    // ID has no row.
    EXPECT_FALSE(config.GetDirtyBit(0x5A000000));
    EXPECT_EQ(::testing::internal::GetCapturedStderr(),
              "Unable to get dirty bit for paramID 1509949440, configIndex 0\n");
}

}  // namespace
