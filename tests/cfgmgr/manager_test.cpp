// The configuration manager: start-up on the images a unit can hold, the deferred save's timing on
// a stepped clock, the per-frame alarm work, stored configurations and the saves that must never
// erase the last complete copy.
#include "tests/cfgmgr/mgr_fixture.h"

#include <gmock/gmock.h>
#include <vector>

using namespace cfgfix;
using namespace mgrtest;
using ::testing::HasSubstr;
using ::testing::Not;

namespace {

// Counts occurrences that may overlap, since each search resumes one character after the last
// match: Count("aaa", "aa") finds positions 0 and 1 and returns 2. An empty what matches at every
// position from 0 to text.size(), so it returns text.size() + 1.
int Count(const std::string& text, const std::string& what)
{
    int n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
        ++n;
    return n;
}

// Adds a start-up that keeps Init's printed output, where the shared Start silences it.
class CfgMgr : public MgrUnit {
protected:
    // Init with its standard output captured.
    std::string StartCaptured(int configID = 0)
    {
        // Capture begins before the manager is constructed, so the returned text holds what the
        // constructor prints as well as what Init prints.
        testing::internal::CaptureStdout();
        manager = std::make_unique<CCfgMgr_KX9_FlashV2>(configID, 0);
        manager->Init();
        // Clearing the dirty state after Init means each test starts with no save pending from
        // start-up itself.
        manager->ClearDirty();
        return testing::internal::GetCapturedStdout();
    }
};

}  // namespace

// Four starting images: a complete file in sector A with odometer 5, a legacy block alone, blank
// sectors, and a file whose header carries odometer 0. Each must end in the listed current file,
// odometer and intensity, with the blank case keeping the factory intensity 6.
TEST_F(CfgMgr, InitOnFileTwoLegacyBlankAndZeroOdometer)
{
    struct Case {
        const char* name;
        std::function<void()> image;
        int intensity;        // loaded value
        int currentFile;      // after Init
        uint32_t odometer;    // after Init
        const char* message;  // printed by Init
    };
    const std::vector<Case> cases = {
        {"file 2",
         [] {
             SectorImage a;
             a.Header(5);
             a.AddInt(kIntensity, 3, 2);
             WriteSector(kSectorA, a.bytes());
         },
         2, 2, 5, "detectedFlashFileID = 2"},
        {"legacy only",
         [] {
             LegacyBlockSpec spec;
             spec.params = {{kIntensity, 4, 3}};
             WriteSector(kSectorLegacy, LegacyBlock(spec));
         },
         4, 2, 1, "PingPong. oldFileID = 1"},
        {"blank", [] {}, 6, 2, 1, "CCfgMgr_KX9_FlashV2::Init - call to ReadFromFlash failed"},
        {"odometer 0",
         [] {
             SectorImage a;
             a.Header(0);
             a.AddInt(kIntensity, 3, 7);
             WriteSector(kSectorA, a.bytes());
         },
         7, 3, 1, "Flash Odometer has been tampered!"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The previous case's manager is destroyed before its sectors are erased, so every case
        // builds a new manager over freshly erased sectors.
        manager.reset();
        for (int s : {kSectorA, kSectorB, kSectorLegacy})
            EraseSectorFile(s);
        c.image();
        // The legacy sector is read after this case's image is written, so the comparison after
        // Init shows that Init left the legacy sector byte for byte as it was.
        const Bytes legacy = ReadSector(kSectorLegacy);
        const std::string out = StartCaptured();
        EXPECT_EQ(Active().GetParam(kIntensity), c.intensity);
        // File ID and odometer are class-wide; the fixture zeroes them only once per test, so
        // within this loop these values come from this case's Init.
        EXPECT_EQ(KX9Flash::GetCurrentFileID(), c.currentFile);
        EXPECT_EQ(CConfigFlashV2::GetOdometer(), c.odometer);
        EXPECT_THAT(out, HasSubstr(c.message));
        EXPECT_THAT(out, HasSubstr("CCfgMgr_KX9_FlashV2::Init - Refresh all xilinx features\n"
                                   "CCfgMgr_KX9_FlashV2::Init - Done with xilinx features\n"
                                   "CCfgMgr_KX9_FlashV2::Init - Refresh all non-xilinx features\n"
                                   "CCfgMgr_KX9_FlashV2::Init - done refreshing all xilinx and non-xilinx features\n"));
        EXPECT_EQ(ReadSector(kSectorLegacy), legacy);
        // What Init settled on loads again, with the same value.
        manager.reset();
        Start();
        EXPECT_EQ(Active().GetParam(kIntensity), c.intensity);
    }
}

// With configuration 5 rather than 0 as the manager's own, a legacy-only image must cause no erase
// or program of either ping-pong sector, and PingPong must refuse.
TEST_F(CfgMgr, StoredConfigurationManagerNeverPingPongs)
{
    LegacyBlockSpec spec;
    spec.params = {{kIntensity, 4, 3}};
    WriteSector(kSectorLegacy, LegacyBlock(spec));
    // Counters are reset after the legacy block is written, so the block's own flash operations
    // are not counted as the manager's.
    plat::sim::FlashResetCounters();
    Start(5);
    EXPECT_EQ(Erases(kSectorA) + Erases(kSectorB), 0u);
    EXPECT_EQ(Programs(kSectorA) + Programs(kSectorB), 0u);
    EXPECT_FALSE(manager->PingPong());
    EXPECT_EQ(Erases(kSectorA) + Erases(kSectorB), 0u);
}

// Frames every 100 ms from the first change; a save is a frame that programs flash.
TEST_F(CfgMgr, DeferredSaveComesThreeQuietSecondsAfterTheLastChangeOnTheMonotonicClock)
{
    struct Case {
        const char* name;
        std::vector<int> changesAtMs;
        int wallShiftAtMs;  // the wall clock moves by wallShiftSec at this time (-1: never)
        int64_t wallShiftSec;
        int leaveItemSaveAtMs;  // WriteToConfigFlash at once (-1: never)
        std::vector<int> saveFramesMs;
    };
    // Saves come 3000 ms after the last change, so changes at 0 and 2000 give one save at 5000. A
    // wall-clock jump either way leaves the save at 3000. After a leave-item save at 500, no frame
    // programs flash, yet the flag still set at 500 is cleared by 7000.
    const std::vector<Case> cases = {
        {"one change", {0}, -1, 0, -1, {3000}},
        {"two changes 2 s apart", {0, 2000}, -1, 0, -1, {5000}},
        {"wall clock set back an hour", {0}, 1000, -3600, -1, {3000}},
        {"wall clock set forward an hour", {0}, 1000, 3600, -1, {3000}},
        {"leave-item save, then the quiet time", {0}, -1, 0, 500, {}},
    };
    // One manager and one flash serve every case, so each case measures its appends from its own
    // starting writer position.
    Start();
    // The value keeps counting across cases, so every change stores a value not yet written, and
    // value - 1 is the last one stored.
    int value = 1;  // every change stores a new value
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const long startPos = AppendPos();
        std::vector<int> saves;
        // Seventy-one frames, 0 to 7000 ms in 100 ms steps, the clock stepped after each frame.
        for (int t = 0; t <= 7000; t += 100) {
            for (int at : c.changesAtMs)
                if (at == t) {
                    Active().SetParam(kIntensity, value++);
                    manager->MarkDirty();
                }
            if (t == c.wallShiftAtMs) {
                struct timeval now;
                plat::GetTimeOfDay(&now);
                // The shift is applied to the current wall time, so -3600 sets the wall clock back
                // one hour from wherever it stands.
                clock.SetWall(now.tv_sec + c.wallShiftSec, now.tv_usec);
            }
            if (t == c.leaveItemSaveAtMs) {
                kx9test::QuietOutput quiet;
                EXPECT_TRUE(manager->WriteToConfigFlash());
                EXPECT_EQ(manager->IsSavePending(), 1);  // the leave-item save leaves the flag
            }
            // A save is detected as a frame during which sector A's program count grows.
            const uint64_t before = Programs(kSectorA);
            Frame();
            if (Programs(kSectorA) != before)
                saves.push_back(t);
            StepMs(100);
        }
        EXPECT_EQ(saves, c.saveFramesMs);
        EXPECT_EQ(manager->IsSavePending(), 0);
        // One entry of the last value, whatever the number of changes.
        EXPECT_EQ(AppendPos() - startPos, long(IntRecord(kIntensity, 3, value - 1).size()));
    }
}

TEST_F(CfgMgr, BrightnessCodeOfDisplayIntensity)
{
    // Pairs of display intensity and expected code, including out-of-range 8, 9 and -1, which all
    // map to 0.
    const std::vector<std::pair<int, int>> cases = {{0, 2}, {1, 2}, {3, 2}, {4, 4}, {5, 4},
                                                    {7, 8}, {8, 0}, {9, 0}, {-1, 0}};
    for (const auto& [intensity, code] : cases)
        EXPECT_EQ(CCfgMgr_KX9::BrightnessCode(intensity), code) << intensity;
}

// After the first frame, a second of monotonic time and a wall-clock jump pass over three more
// frames. An unchanged alarm word must keep its value and its change time and must not mark a
// save.
TEST_F(CfgMgr, UnchangedAlarmWordIsNeitherSentNorStoredAgain)
{
    Start();
    Frame();
    const uint32_t word = uint32_t(Active().GetParam(kAlarm));
    const struct timeval stamp = Active().GetLastChangeTime();
    StepMs(1000);
    clock.SetWall(1700001000, 0);
    for (int i = 0; i < 3; ++i)
        Frame();
    EXPECT_EQ(uint32_t(Active().GetParam(kAlarm)), word);
    EXPECT_EQ(Active().GetLastChangeTime().tv_sec, stamp.tv_sec);
    EXPECT_EQ(manager->IsSavePending(), 0);
}

TEST_F(CfgMgr, GetConfigReadsFlashOncePerIdAndWritesTheCachedOneBackFirst)
{
    // The image holds intensity 2 for configuration 0, 4 for configuration 5 and 5 for
    // configuration 7; the last AddInt argument picks the configuration.
    SectorImage a;
    a.Header(3);
    a.AddInt(kIntensity, 3, 2);
    a.AddInt(kIntensity, 3, 4, 5);
    a.AddInt(kIntensity, 3, 5, 7);
    WriteSector(kSectorA, a.bytes());
    Start();
    EXPECT_EQ(manager->GetConfig(0), manager->GetActiveConfig());

    testing::internal::CaptureStdout();
    CConfig_KX9V2* five = manager->GetConfig(5);
    ASSERT_NE(five, nullptr);
    EXPECT_EQ(five->GetParam(kIntensity), 4);
    // The second request for 5 returns the cached object, so only one flash read is printed.
    EXPECT_EQ(manager->GetConfig(5), five);
    EXPECT_EQ(Count(testing::internal::GetCapturedStdout(), "ReadFromFlash called"), 1);

    // Changing cached configuration 5 and then asking for 7 must program sector A with 5's entry,
    // printed before 7's read.
    five->SetParam(kIntensity, 8);
    const uint64_t programs = Programs(kSectorA);
    testing::internal::CaptureStdout();
    CConfig_KX9V2* seven = manager->GetConfig(7);
    const std::string out = testing::internal::GetCapturedStdout();
    ASSERT_NE(seven, nullptr);
    EXPECT_EQ(seven->GetParam(kIntensity), 5);
    EXPECT_GT(Programs(kSectorA), programs);
    EXPECT_LT(out.find("WRITE:"), out.find("ReadFromFlash called"));
    // The 8 now comes from flash, since asking for 7 replaced the cache; the active configuration
    // keeps its own 2.
    EXPECT_EQ(manager->GetConfig(5)->GetParam(kIntensity), 8);  // read back from flash
    EXPECT_EQ(manager->GetActiveConfig()->GetParam(kIntensity), 2);
}

TEST_F(CfgMgr, PingPongCarriesStoredConfigurationsAcross)
{
    SectorImage a;
    a.Header(3);
    a.AddInt(kIntensity, 3, 2);
    a.AddInt(kIntensity, 3, 4, 5);
    // Two entries for configuration 5: the later 1 must survive the ping-pong and the restart,
    // along with configuration 9's text.
    a.AddInt(kIntensity, 3, 1, 5);  // the newest entry of configuration 5 wins
    a.AddString(kSysName, 11, "stored", 9);
    WriteSector(kSectorA, a.bytes());
    Start();
    {
        kx9test::QuietOutput quiet;
        ASSERT_TRUE(manager->PingPong());
    }
    EXPECT_EQ(KX9Flash::GetCurrentFileID(), 3);
    manager.reset();
    Start();
    EXPECT_EQ(KX9Flash::GetCurrentFileID(), 3);
    EXPECT_EQ(Active().GetParam(kIntensity), 2);
    ASSERT_NE(manager->GetConfig(5), nullptr);
    EXPECT_EQ(manager->GetConfig(5)->GetParam(kIntensity), 1);
    std::string name;
    ASSERT_NE(manager->GetConfig(9), nullptr);
    manager->GetConfig(9)->GetParam(kSysName, name);
    EXPECT_EQ(name, "stored");
}

TEST_F(CfgMgr, PingPongDropsStoredValuesThatDoNotFitAndSaysHowMany)
{
    // The active configuration fills most of a file; stored texts of 1000 bytes overflow the rest.
    SectorImage a;
    a.Header(3);
    // 140 stored configurations, each a 900-character text, are more than a new file can hold
    // besides the active configuration.
    for (int id = 1; id <= 140; ++id)
        a.AddString(kSysName, 11, std::string(900, char('a' + id % 26)), id);
    WriteSector(kSectorA, a.bytes());
    Start();
    testing::internal::CaptureStdout();
    EXPECT_TRUE(manager->PingPong());
    const std::string out = testing::internal::GetCapturedStdout();
    // The drop is reported in one message, however many values were dropped.
    EXPECT_EQ(Count(out, "stored configuration values did not fit and were dropped"), 1);
    EXPECT_EQ(KX9Flash::GetCurrentFileID(), 3);
    // The active configuration is whole in the new file.
    const int intensity = Active().GetParam(kIntensity);
    manager.reset();
    Start();
    EXPECT_EQ(Active().GetParam(kIntensity), intensity);
}

TEST_F(CfgMgr, FailedSavesNeverEraseTheLastCompleteCopy)
{
    // Sector B gets 64 zero bytes and no header; with every erase failing below, it cannot become
    // a usable file.
    SectorImage stale(false);  // sector 509 holds old data that cannot be erased
    stale.AddRaw(Bytes(64, 0x00));
    WriteSector(kSectorB, stale.bytes());
    Start();  // factory values in file 2
    Active().SetParam(kIntensity, 3);
    manager->MarkDirty();
    StepMs(3000);
    Frame();  // appended to file 2
    const Bytes fileTwo = ReadSector(kSectorA);
    const uint64_t erases511 = Erases(kSectorA);

    // Sector 509 cannot be erased: the deferred save of a change that no longer appends
    // (the forced ping-pong closed the writer) fails both ways and reports it.
    plat::sim::FlashFaults dead;
    // Starting at the first erase and failing 1000 times, every erase in this test fails.
    dead.eraseFailAt = 1;
    dead.eraseFailTimes = 1000;
    plat::sim::FlashSetFaults(dead);
    {
        kx9test::QuietOutput quiet;
        EXPECT_FALSE(manager->PingPong());
    }
    // A failed ping-pong leaves file 2, the last complete copy, as the current file.
    EXPECT_EQ(KX9Flash::GetCurrentFileID(), 2);  // the complete copy stays current
    Active().SetParam(kIntensity, 5);
    manager->MarkDirty();
    StepMs(3000);
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    // Called directly rather than through Frame, whose quiet output would hide what is captured
    // here.
    manager->PeriodicUpdate(0, 1, 0, 0, 0, 0);
    const std::string err = testing::internal::GetCapturedStderr();
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_THAT(err, HasSubstr("WriteToConfigFlash failed. (PingPong failed.)"));
    EXPECT_THAT(out, HasSubstr("Reverse PingPong failed also."));
    EXPECT_THAT(out, HasSubstr("PingPong. oldFileID = 2\nnewFileID = 3"));
    EXPECT_THAT(out, Not(HasSubstr("oldFileID = 3")));
    // The failure clears the pending flag but leaves the intensity value, index 53, marked
    // modified, and sector A is neither erased nor rewritten.
    EXPECT_EQ(manager->IsSavePending(), 0);  // not retried until the next change
    EXPECT_TRUE(manager->GetActiveConfig()->GetConfigData()->GetConfigValue(53)->IsModified());
    EXPECT_EQ(Erases(kSectorA), erases511);
    EXPECT_EQ(ReadSector(kSectorA), fileTwo);

    // A restart loads the last complete copy.
    plat::sim::FlashSetFaults(plat::sim::FlashFaults{});
    manager.reset();
    Start();
    // The restart loads 3, the value in file 2, not 5, which never reached flash.
    EXPECT_EQ(Active().GetParam(kIntensity), 3);
}

TEST_F(CfgMgr, RemoteRequestsMarkDirtyReinitialiseAndSaveSourceMemory)
{
    Start();
    // The request goes to the manager's own configuration queue, which the fixture removes before
    // and after each test.
    const int q = manager->GetIPC()->ConfigMgrQ();
    Active().SetParam(kIntensity, 3);
    cfgmsg::SimpleRequest r;
    EXPECT_TRUE(cfgmsg::Send(q, cfgmsg::CFG_REQUEST_SOURCEMEMSAVE_AFV, r));
    // The frame that handles the source-memory request reports one change and leaves a save
    // pending. The save programs flash only at 3000 ms: nothing at 2900, then a write 100 ms
    // later.
    EXPECT_EQ(Frame(), 1);
    EXPECT_EQ(manager->IsSavePending(), 1);
    const uint64_t programs = Programs(kSectorA);
    StepMs(2900);
    Frame();
    EXPECT_EQ(Programs(kSectorA), programs);
    StepMs(100);
    Frame();
    EXPECT_GT(Programs(kSectorA), programs);  // saved three seconds later, like a panel change

    // The factory request restores intensity 6 and leaves a save pending.
    EXPECT_TRUE(cfgmsg::Send(q, cfgmsg::CFG_REQUEST_INIT_TO_FACTORY, r));
    EXPECT_EQ(Frame(), 1);
    EXPECT_EQ(Active().GetParam(kIntensity), 6);
    EXPECT_EQ(manager->IsSavePending(), 1);
}
