/*
 * Exercises the configuration access object against a manager whose active configuration records
 * every hardware refresh and alarm query, with a stepped clock keeping timestamps fixed. Each test
 * writes integer or text values through the access object, then checks the manager's save-pending
 * flag, the read-back values, the factory-state queries, the factory resets, the
 * audio-follow-video recall and the filled-in parameter records. The fixture builds its members in
 * declaration order: the clock first, then the manager with its recording configuration, then the
 * access object bound to that manager. The last test starts from a manager that has not been
 * initialised, checks the answers and outputs before Init, then checks them again after Init.
 */
#include <gtest/gtest.h>

#include <string>

#include "config_fixture.h"
#include "params/config_access_kx9.h"
#include "params/config_index.h"
#include "params/param_descriptor.h"

namespace {

class ConfigAccess : public ::testing::Test {
protected:
    // Declared first so the stepped clock is installed before the manager builds its active
    // configuration and that configuration's feature set.
    SteppedClockScope clockScope;
    RecordingManager manager;
    CConfigAccess_KX9 access{&manager};
    // The manager creates and holds this configuration, so the reference stays valid for as long
    // as the fixture's manager lives.
    RecordingActive& active = *manager.active;
};

TEST_F(ConfigAccess, IntegerWritesAskASaveByThePersistenceClassOfTheMappedCopy)
{
    // The expected save flag follows the persistence class of the copy the ID maps to, not the ID
    // itself: 0x0A020000 maps to a proc-amp copy that is stored, so a save is asked; 0x5A000000
    // maps to no config index, so nothing is stored and no save is asked.
    const struct {
        eParam_t id;
        int value;
        int savePending;
    } cases[] = {
        {0x28010000, 1, 0},   // Freeze Output, never stored
        {0x80000000, 7, 0},   // last selected item, stored without scheduling
        {0x5A000000, 1, 0},   // no index: never stored
        {0x0A020000, 90, 1},  // its proc-amp copy is stored
        {0x02020000, 3, 1},   // its working copy is stored
    };
    for (const auto& c : cases) {
        // Both records are cleared before each case so that one case's save request or refresh
        // cannot satisfy the next case's checks.
        manager.ClearDirty();
        active.refreshed.clear();
        access.SetConfigParam(c.id, c.value);
        SCOPED_TRACE(::testing::Message() << std::hex << c.id);
        EXPECT_EQ(manager.IsSavePending(), c.savePending);
        // Only an ID whose mapped copy has a config index holds a value; 0x5A000000 maps to index
        // 0, so it is neither read back nor expected to refresh anything.
        if (ParamIDToConfigIndex(active.MapParamID(c.id)) != 0) {
            EXPECT_EQ(access.GetConfigParam(c.id), c.value);
            EXPECT_EQ(active.refreshed.size(), 1u);  // the value reached the hardware
        }
    }
    // The clock is never advanced in this test, so every write stamps the same start time of
    // 1700000000 seconds.
    EXPECT_EQ(manager.GetLastChangeTime().tv_sec, 1700000000);
}

TEST_F(ConfigAccess, TextWritesAskASaveForEveryIDButTheLastSelectedItem)
{
    access.SetConfigParam(0x32060000, std::string("00:11:22:33:44:55"));
    EXPECT_EQ(manager.IsSavePending(), 1);  // although the MAC text is never stored
    std::string text;
    access.GetConfigParam(0x32060000, text);
    EXPECT_EQ(text, "00:11:22:33:44:55");

    manager.ClearDirty();
    // The last selected item is the only ID with persistence class 2, and a text write to it is
    // the one text write that asks no save.
    access.SetConfigParam(0x80000000, std::string("x"));
    EXPECT_EQ(manager.IsSavePending(), 0);
}

TEST_F(ConfigAccess, FactoryStateIgnoresTheNetworkRangeOnlyWhenAsked)
{
    // A new configuration holds every factory value, so both queries pass before any write.
    EXPECT_TRUE(access.IsConfigSetToFactory());
    EXPECT_TRUE(access.AreAllParamsFactory(0));

    // These three writes land on indexes 64, 70 and 79. IsConfigSetToFactory and
    // AreAllParamsFactory(1) both skip those indexes, so they still report factory;
    // AreAllParamsFactory(0) does not skip them.
    access.SetConfigParam(0x32010000, 2);    // IP Config, index 70
    access.SetConfigParam(0x33030000, 999);  // SNMP Trap Port 1, index 79
    access.SetConfigParam(0x63000000, 1);    // Factory Settings itself, index 64
    EXPECT_TRUE(access.IsConfigSetToFactory());
    EXPECT_TRUE(access.AreAllParamsFactory(1));
    EXPECT_FALSE(access.AreAllParamsFactory(0));

    access.SetConfigParam(0xFE020000, 4);  // the alarm word compares with row 0's default 0
    EXPECT_FALSE(access.IsConfigSetToFactory());
}

TEST_F(ConfigAccess, InitToFactoryKeepingTheNetworkSettings)
{
    // The host name's factory text is read from its descriptor, so the check at the end follows
    // whatever default the table holds.
    const std::string hostName = [] {
        std::string s;
        dynamic_cast<const StringValue*>(GetParamFactoryValue(0x32050000))->GetValue(s);
        return s;
    }();
    access.SetConfigParam(0x33030000, 999);         // index 79
    access.SetConfigParam(0x32040000, 0x0A000001);  // Default Gateway, index 77
    access.SetConfigParam(0x63000000, 1);           // index 64
    access.SetConfigParam(0x09010000, 50);
    access.SetConfigParam(0x32050000, std::string("RENAMED"));
    // The flag is cleared here so that the check after InitToFactory proves that InitToFactory
    // itself asks for the save.
    manager.ClearDirty();

    // With 1, indexes 77 and 79 keep their values, while index 64, the unrelated 0x09010000 and
    // the renamed host name all return to their defaults.
    access.InitToFactory(1);
    EXPECT_EQ(manager.IsSavePending(), 1);
    EXPECT_EQ(access.GetConfigParam(0x33030000), 999);
    EXPECT_EQ(access.GetConfigParam(0x32040000), 0x0A000001);
    EXPECT_EQ(access.GetConfigParam(0x63000000), 0);
    EXPECT_EQ(access.GetConfigParam(0x09010000), 0);
    std::string name;
    access.GetConfigParam(0x32050000, name);
    EXPECT_EQ(name, hostName);

    // With 0, nothing is kept, so the SNMP trap port also goes back to its default of 162.
    access.InitToFactory(0);
    EXPECT_EQ(access.GetConfigParam(0x33030000), 162);
    EXPECT_TRUE(access.AreAllParamsFactory(0));
}

TEST_F(ConfigAccess, ResetOneParameterAndTheAlarmQueries)
{
    access.SetConfigParam(0x09010000, 50);
    manager.ClearDirty();
    // Resetting one ID returns 1, restores its default of 0 and asks a save, just as a write
    // would.
    EXPECT_EQ(access.ResetParamToFactory(0x09010000), 1);
    EXPECT_EQ(access.GetConfigParam(0x09010000), 0);
    EXPECT_EQ(manager.IsSavePending(), 1);

    // The output format travels through the frame-rate mapping.
    access.SetConfigParam(0x03030000, 2);
    access.SetConfigParam(0x01010000, 7);  // stored at 0x01010200
    access.SetConfigParam(0x06010000, 3);
    // The argument-free IsAlarmActive reads the stored output format through its frame-rate copy
    // (7, from 0x01010200) and the value stored at 0x06010000 (3). It then calls the recording
    // override, which answers 1 and keeps {7, 3}.
    EXPECT_EQ(access.IsAlarmActive(), 1);
    EXPECT_EQ(active.alarmArgs, (std::vector<int>{7, 3}));
}

TEST_F(ConfigAccess, AudioFollowVideoRecallsAndSavesTheInputsAudioMemory)
{
    access.SetConfigParam(0x04050000, 1);  // AFV on with input 0: recall copy 01
    // 17 is copy 01's own factory default, so the recall replaced the working copy's value.
    EXPECT_EQ(access.GetConfigParam(0x020B0000), 17);
    access.SetConfigParam(0x02010000, 1);  // SDI 2: recall copy 02
    EXPECT_EQ(access.GetConfigParam(0x020B0000), 25);
    EXPECT_EQ(access.GetConfigParam(0x02020000), 3);

    access.SetConfigParam(0x020B0000, 5);  // change the working copy, then save it
    manager.ClearDirty();
    // Saving copies the working values into the memory of the selected input, which is SDI 2 here
    // (copy 02, 0x020B0200). It returns 1 and asks a save.
    EXPECT_EQ(access.SourceMemSave_AFV(), 1);
    EXPECT_EQ(manager.IsSavePending(), 1);
    EXPECT_EQ(active.GetParamForInput(0x020B0000), 5);
    EXPECT_EQ(active.GetConfigValue(ParamIDToConfigIndex(0x020B0200)), 5);
}

TEST_F(ConfigAccess, PopulatedRecords)
{
    ConfigParamRecord r{};
    access.PopulateConfigParam(0x06030000, 4, &r);
    EXPECT_EQ(r.configID, 4);
    EXPECT_EQ(r.paramID, 0x06030000u);
    EXPECT_EQ(r.paramType, 0);  // a generic ID has no row of its own
    // Minimum and maximum come from the parameter's descriptor, which is symmetric at ±562.
    EXPECT_EQ(r.minimum, -562);
    EXPECT_EQ(r.maximum, 562);
    EXPECT_EQ(r.reserved, 0);
}

TEST(ConfigAccessWithoutConfiguration, AnswersZeroAndDoesNothing)
{
    BareManager manager;  // not initialised: no active configuration
    CConfigAccess_KX9 access(&manager);
    EXPECT_EQ(access.GetConfigParam(0x02010000), 0);
    EXPECT_EQ(access.SetConfigParam(0x02010000, 1), 0);
    EXPECT_EQ(manager.IsSavePending(), 0);
    EXPECT_FALSE(access.IsConfigSetToFactory());
    EXPECT_FALSE(access.GetDirtyBit(0x02010000));
    EXPECT_EQ(access.SourceMemSave_AFV(), 0);
    std::string text = "kept";
    access.GetConfigParam(0x32050000, text);
    EXPECT_EQ(text, "kept");
    access.SetConfigParam(0x32050000, std::string("x"));
    EXPECT_EQ(manager.IsSavePending(), 1);  // a text write asks a save even so
    // The record is prefilled with non-zero values, so the zeros checked below show that it was
    // cleared rather than left as it was.
    ConfigParamRecord r{1, 2, 3, 4, 5, 6, 7};
    access.PopulateConfigParam(0x02010000, 9, &r);
    EXPECT_EQ(r.configID, 0);
    EXPECT_EQ(r.reserved, 0);

    // Init creates the active configuration only while none exists; afterwards the same access
    // object sees that configuration, and it holds factory values.
    EXPECT_TRUE(manager.Init());
    EXPECT_NE(access.GetActiveConfig(), nullptr);
    EXPECT_TRUE(access.IsConfigSetToFactory());
}

}  // namespace
