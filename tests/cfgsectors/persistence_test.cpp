// The entry log: appending, loading, ping-pong, the fallbacks of the start-up load and what a
// failed append or ping-pong leaves behind.
#include "tests/cfgsectors/cfg_unit.h"

#include "pantry/config/s29gl_lock.h"
#include "platform/paths.h"
#include "platform/sim/flash_model.h"

#include <fcntl.h>
#include <gmock/gmock.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace cfgfix;
using namespace cfgtest;
using ::testing::HasSubstr;
using ::testing::Not;

namespace {

// Flash operation counters of the simulated chip; a failed query fails the test.
plat::sim::FlashStats Stats()
{
    plat::sim::FlashStats s;
    EXPECT_TRUE(plat::sim::FlashGetStats(&s));
    return s;
}

// Occurrences of what in text, counting overlapping ones, because the search resumes one byte past
// each hit.
int Count(const std::string& text, const std::string& what)
{
    int n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
        ++n;
    return n;
}

// The writer's pointer minus the start address of its file's sector gives a byte offset inside
// that sector.
size_t WriterOffset(const Booted& b)
{
    KX9Flash flash;
    const char* sector = reinterpret_cast<const char*>(
        flash.GetSectorAddress(b.store->Flash().GetConfigSector(b.store->GetWriterFileID())));
    return size_t(b.store->GetWriter()->GetPos() - sector);
}

}  // namespace

// A blank unit: the log is empty, the legacy read fails and the load reports failure, yet settling
// still writes every value into file 2.
TEST_F(CfgUnit, FreshUnitUsesFactoryValuesAndPingPongsToFileTwoWithOdometerOne)
{
    testing::internal::CaptureStdout();
    Booted b = Boot();
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_THAT(out, HasSubstr("detectedFlashFileID = 0"));
    EXPECT_THAT(out, HasSubstr("Deserializer is at end of sector"));
    EXPECT_THAT(out, HasSubstr("Read from legacy flash failed"));
    EXPECT_THAT(out, HasSubstr("CCfgMgr_KX9_FlashV2::Init - call to ReadFromFlash failed"));
    EXPECT_THAT(out, HasSubstr("PingPong. oldFileID = 0\nnewFileID = 2"));
    EXPECT_FALSE(b.loaded);
    EXPECT_TRUE(b.settled);
    EXPECT_EQ(KX9Flash::GetCurrentFileID(), 2);
    // The first ping-pong takes the odometer from 0 to 1, and file 2's header carries that 1.
    EXPECT_EQ(CConfigFlashV2::GetOdometer(), 1u);
    uint32_t odometer = 0;
    EXPECT_TRUE(b.store->Flash().HasValidHeader(2, &odometer));
    EXPECT_EQ(odometer, 1u);
    EXPECT_EQ(ReadSector(kSectorLegacy), Bytes(kSectorBytes, 0xFF));

    // Every flashable value went to file 2; none is left modified.
    const auto factory = Snapshot(*b.config);
    for (const auto& [index, text] : factory)
        EXPECT_FALSE(ValueAt(*b.config, index)->IsModified()) << index;
    // A second start-up reads file 2 back and ends with the same flashable values.
    Booted again = Boot();
    EXPECT_TRUE(again.loaded);
    EXPECT_EQ(again.file, 2);
    EXPECT_EQ(Snapshot(*again.config), factory);
}

TEST_F(CfgUnit, AnAppendedEntryIsTheRecordOfTheFormatByteForByte)
{
    // The fixture writer itself against the two records of the format.
    const Bytes integer = IntRecord(0x23010000, 2, 1);
    ASSERT_EQ(integer.size(), 32u);
    EXPECT_EQ(GetWord(integer, 28), 0x0BECu);
    const Bytes text = StringRecord(0x32050000, 11, "abcd");
    ASSERT_EQ(text.size(), 34u);
    EXPECT_EQ(GetWord(text, 30), 0x720Eu);

    Booted b = Boot();
    // The writer's offset before the save, which is where the first new record must land.
    const size_t at = WriterOffset(b);
    // There is no index constant for the remote, so the index comes from its parameter ID.
    b.config->SetConfigValue(ParamIDToConfigIndex(kRemote), 1);
    b.config->SetConfigParam(kSysNameIndex, "abcd");
    testing::internal::CaptureStdout();
    ASSERT_TRUE(b.store->WriteToConfigFlash());
    EXPECT_THAT(testing::internal::GetCapturedStdout(), HasSubstr("WRITE: configID = 0, paramID = 0x23010000"));
    const Bytes sector = ReadSector(kSectorA);
    // The integer record comes first, then the text record right after its 32 bytes.
    EXPECT_EQ(Bytes(sector.begin() + long(at), sector.begin() + long(at) + 32), integer);
    EXPECT_EQ(Bytes(sector.begin() + long(at) + 32, sector.begin() + long(at) + 66), text);
    // The writer advanced by 32 + 34 bytes.
    EXPECT_EQ(WriterOffset(b), at + 66);
    // Nothing left to save: a second save appends nothing.
    const uint64_t programs = Stats().programs;
    EXPECT_TRUE(b.store->WriteToConfigFlash());
    EXPECT_EQ(Stats().programs, programs);
}

TEST_F(CfgUnit, ThreeSavesOfOneParameterAppendThreeEntriesAndTheLastWins)
{
    Booted b = Boot();
    for (int v : {2, 3, 4}) {
        b.config->SetConfigValue(kIntensityIndex, v);
        ASSERT_TRUE(b.store->WriteToConfigFlash());
    }
    testing::internal::CaptureStdout();
    // No settle this time, so the captured trace is the load alone and the log is not rewritten.
    Booted b2 = Boot(false);
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(b2.config->GetConfigValue(kIntensityIndex), 4);
    // Four intensity entries: one from the start-up ping-pong and one per save.
    EXPECT_EQ(Count(out, "paramID = 0x46020000"), 4);  // the ping-pong's entry and three saves
    // The start-up ping-pong wrote one entry per flashable value, and the three saves add three
    // more.
    const int base = int(Snapshot(*b2.config).size());
    EXPECT_THAT(out, HasSubstr("Read " + std::to_string(base + 3) + " entries from flash"));
    // A value just loaded from flash does not count as modified.
    EXPECT_FALSE(ValueAt(*b2.config, kIntensityIndex)->IsModified());
}

TEST_F(CfgUnit, EntriesOfAnotherConfigurationClassOrPersistenceAreReportedAndSkipped)
{
    SectorImage a;
    a.Header(5);
    a.AddInt(kIntensity, 3, 2);
    // The same parameter under configuration 3 must not override the value 2 above.
    a.AddInt(kIntensity, 3, 7, /*configID*/ 3);
    a.AddInt(kSysName, 11, 1234);          // an integer in the slot of a text
    a.AddString(kVideoInput, 2, "three");  // a text in the slot of an integer
    a.AddInt(kFreeze, 2, 1);               // never stored
    // Class ID 6 is not a configuration value class, so the record is reported and skipped.
    a.AddRecord(6, {9, 1, 131028});        // a sector header object
    a.AddString(kGroups, 11, "abc");
    ASSERT_TRUE(WriteSector(kSectorA, a.bytes()));

    testing::internal::CaptureStdout();
    Booted b = Boot();
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_TRUE(b.loaded);
    EXPECT_EQ(b.file, 2);
    EXPECT_EQ(b.config->GetConfigValue(kIntensityIndex), 2);
    EXPECT_THAT(out, HasSubstr("(ignoring configID 3)"));
    EXPECT_THAT(out, HasSubstr("(classID 0 differs from classID 1 at configIndex 85)"));
    EXPECT_THAT(out, HasSubstr("(classID 1 differs from classID 0 at configIndex 6)"));
    EXPECT_THAT(out, HasSubstr("paramID = 0x28010000"));
    EXPECT_THAT(out, HasSubstr(" - ignored (not flashable)"));
    EXPECT_THAT(out, HasSubstr("IGNORED: pFlashValue (classID = 6) was not a ConfigValue*"));
    // Every record in the image is counted as read, the skipped ones included.
    EXPECT_THAT(out, HasSubstr("Read 7 entries from flash"));
    // The text sent to the integer slot leaves the factory 0.
    EXPECT_EQ(b.config->GetConfigValue(kVideoInputIndex), 0);
    EXPECT_EQ(b.config->GetConfigValue(kFreezeIndex), 0);
    EXPECT_EQ(TextAt(*b.config, kGroupsIndex), "abc");
    // The integer sent to the text slot does not turn into its decimal text.
    EXPECT_NE(TextAt(*b.config, kSysNameIndex), "1234");
}

TEST_F(CfgUnit, ATornEntryEndsTheLogAndAnAppendOnTopSucceedsOnlyBitForBit)
{
    SectorImage a;
    a.Header(5);
    a.AddInt(kIntensity, 3, 2);
    const size_t torn = a.AddInt(kIntensity, 3, 5);
    // 21 bytes is five whole words plus the first byte of the kind word.
    a.TearLast(21);  // Length, Format, ClassID, ConfigID, ParamID and one byte of the kind
    ASSERT_TRUE(WriteSector(kSectorA, a.bytes()));

    Booted b = Boot();
    ASSERT_TRUE(b.loaded);
    EXPECT_EQ(b.config->GetConfigValue(kIntensityIndex), 2);
    // The loader stops at the torn record, and the writer resumes at its start.
    EXPECT_EQ(WriterOffset(b), torn);

    // The same parameter again: the programmed bits agree, so the entry lands whole.
    b.config->SetConfigValue(kIntensityIndex, 7);
    ASSERT_TRUE(b.store->WriteToConfigFlash());
    Booted b2 = Boot();
    EXPECT_EQ(b2.file, 2);
    EXPECT_EQ(b2.config->GetConfigValue(kIntensityIndex), 7);
}

TEST_F(CfgUnit, AnAppendThatCollidesWithATornEntryFailsAndThePingPongKeepsEverything)
{
    SectorImage a;
    a.Header(5);
    a.AddInt(kIntensity, 3, 2);
    a.AddString(kGroups, 11, "before");
    const size_t torn = a.AddInt(kVideoInput, 2, 3);
    // 20 bytes keep the whole ParamID word of the video input record.
    a.TearLast(20);
    ASSERT_TRUE(WriteSector(kSectorA, a.bytes()));

    Booted b = Boot();
    ASSERT_EQ(WriterOffset(b), torn);
    b.config->SetConfigValue(kIntensityIndex, 7);  // its ParamID word cannot be programmed over 0x0201
    b.config->SetConfigParam(kSysNameIndex, "after");
    testing::internal::CaptureStdout();
    // The intensity record's ParamID word would need bits set that are already cleared, so the
    // append fails.
    EXPECT_FALSE(b.store->WriteToConfigFlash());
    // The file is closed for appending: what follows a broken entry would never be read back.
    EXPECT_FALSE(b.store->WriteToConfigFlash());
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_THAT(out, HasSubstr("CCfgMgr_KX9_FlashV2::Write() failed."));
    // Once the file is closed for appending, even a save with a new modified value programs
    // nothing.
    const uint64_t programs = Stats().programs;
    b.config->SetConfigValue(kVideoInputIndex, 1);
    EXPECT_FALSE(b.store->WriteToConfigFlash());
    EXPECT_EQ(Stats().programs, programs);

    // The fallback ping-pongs from file 2 to file 3 and writes the whole in-memory configuration
    // there.
    ASSERT_TRUE(b.store->SaveWithFallback());
    EXPECT_EQ(KX9Flash::GetCurrentFileID(), 3);
    Booted b2 = Boot();
    EXPECT_EQ(b2.file, 3);
    // Everything in memory reached file 3: the values loaded from file 2 and the three set after
    // the failed append.
    EXPECT_EQ(Snapshot(*b2.config), Snapshot(*b.config));
    EXPECT_EQ(b2.config->GetConfigValue(kIntensityIndex), 7);
    EXPECT_EQ(b2.config->GetConfigValue(kVideoInputIndex), 1);
    EXPECT_EQ(TextAt(*b2.config, kGroupsIndex), "before");
    EXPECT_EQ(TextAt(*b2.config, kSysNameIndex), "after");
}

// Fills file 2 so that exactly `left` bytes remain before the end the loader reads.
static void FillFileTwoLeaving(size_t left)
{
    SectorImage a;
    a.Header(5);
    // The loader's end, 32 + 131024 = 131056.
    const size_t end = 32 + 131024;
    // Adds 32-byte records until fewer than 64 + left bytes remain, which leaves between 32 + left
    // and 63 + left.
    while (end - a.Pos() >= 64 + left)
        a.AddInt(kVideoInput, 2, 1);
    // Even because the header, the records and the two lefts used (32 and 30) are all even.
    const size_t record = end - a.Pos() - left;  // 32 to 63, even
    // An odd length keeps the body even with no pad, so the record is 29 + length bytes; a 40-byte
    // gap takes 11 characters.
    a.AddString(kGroups, 11, std::string(record - 29, 'g'));
    ASSERT_EQ(end - a.Pos(), left);
    ASSERT_TRUE(WriteSector(kSectorA, a.bytes()));
}

TEST_F(CfgUnit, AnEntryIsAppendedOnlyWhenAllOfItFitsBeforeTheLoadersEnd)
{
    FillFileTwoLeaving(32);
    {
        Booted b = Boot();
        ASSERT_EQ(b.file, 2);
        // 32 left and a 32-byte entry: the writer ends exactly at the loader's end.
        b.config->SetConfigValue(kIntensityIndex, 3);  // a 32-byte entry: ends exactly at the end
        ASSERT_TRUE(b.store->WriteToConfigFlash());
        EXPECT_EQ(b.store->GetWriter()->GetRemaining(), 0);
        Booted b2 = Boot();
        EXPECT_EQ(b2.file, 2);
        EXPECT_EQ(b2.config->GetConfigValue(kIntensityIndex), 3);
    }

    // 30 bytes left cannot hold any 32-byte integer entry.
    FillFileTwoLeaving(30);
    Booted b = Boot();
    b.config->SetConfigValue(kIntensityIndex, 4);
    const uint64_t programs = Stats().programs;
    testing::internal::CaptureStdout();
    // A full file is not reported as a failure, and nothing is programmed.
    EXPECT_FALSE(b.store->WriteToConfigFlash());  // the sector is full: no message
    EXPECT_THAT(testing::internal::GetCapturedStdout(), Not(HasSubstr("failed")));
    EXPECT_EQ(Stats().programs, programs);
    // The value stays modified so a later save still writes it.
    EXPECT_TRUE(ValueAt(*b.config, kIntensityIndex)->IsModified());

    // The fallback ping-pongs to file 3 and raises the odometer from file 2's 5 to 6.
    ASSERT_TRUE(b.store->SaveWithFallback());  // ping-pong to file 3
    uint32_t odometer = 0;
    EXPECT_TRUE(b.store->Flash().HasValidHeader(3, &odometer));
    EXPECT_EQ(odometer, 6u);
    Booted b2 = Boot();
    EXPECT_EQ(b2.file, 3);
    EXPECT_EQ(b2.config->GetConfigValue(kIntensityIndex), 4);
}

TEST_F(CfgUnit, PingPongFromFileTwoRaisesTheOdometerAndLeavesTheOldFileReadable)
{
    Booted b = Boot();
    b.config->SetConfigValue(kIntensityIndex, 2);
    ASSERT_TRUE(b.store->WriteToConfigFlash());
    const Bytes fileTwo = ReadSector(kSectorA);
    b.config->SetConfigValue(kIntensityIndex, 3);
    testing::internal::CaptureStdout();
    // The unsaved value 3 is still modified when the ping-pong writes the configuration into file
    // 3.
    ASSERT_TRUE(b.store->PingPong());
    EXPECT_THAT(testing::internal::GetCapturedStdout(), HasSubstr("PingPong. oldFileID = 2\nnewFileID = 3"));
    uint32_t odometer = 0;
    EXPECT_TRUE(b.store->Flash().HasValidHeader(3, &odometer));
    // The odometer goes from 1 (set at start-up) to 2.
    EXPECT_EQ(odometer, 2u);
    EXPECT_EQ(b.store->Flash().DetectCurrentFileID(), 3);
    // The old file is left as it was, so it stays readable.
    EXPECT_EQ(ReadSector(kSectorA), fileTwo);

    Booted b2 = Boot();
    EXPECT_EQ(b2.file, 3);
    // The ping-pong's copy holds the in-memory 3, not the 2 saved to file 2.
    EXPECT_EQ(b2.config->GetConfigValue(kIntensityIndex), 3);
}

TEST_F(CfgUnit, AHeaderWithAZeroOdometerLoadsAndIsMovedAway)
{
    SectorImage a;
    // A header with odometer 0 passes detection, as the detection table shows.
    a.Header(0).AddInt(kIntensity, 3, 2);
    ASSERT_TRUE(WriteSector(kSectorA, a.bytes()));
    testing::internal::CaptureStdout();
    Booted b = Boot();
    EXPECT_THAT(testing::internal::GetCapturedStdout(), HasSubstr("Flash Odometer has been tampered!"));
    EXPECT_TRUE(b.loaded);
    EXPECT_TRUE(b.settled);
    // Settling ping-pongs file 2 to file 3 because the odometer read was zero.
    EXPECT_EQ(KX9Flash::GetCurrentFileID(), 3);
    Booted b2 = Boot();
    EXPECT_EQ(b2.file, 3);
    EXPECT_EQ(b2.config->GetConfigValue(kIntensityIndex), 2);
}

TEST_F(CfgUnit, AnUnreadableNewestFileFallsBackToTheOlderOneWhichStaysUntilANewCopyIsWhole)
{
    SectorImage older;
    older.Header(7).AddInt(kIntensity, 3, 2);
    older.AddString(kGroups, 11, "older");
    ASSERT_TRUE(WriteSector(kSectorA, older.bytes()));
    SectorImage newer;
    newer.Header(8);
    newer.AddInt(kIntensity, 3, 5);
    // Byte 63 is the last CRC byte of the first record (bytes 32 to 63), so the newer file yields
    // no entry.
    newer.bytes()[32 + 31] ^= 1;  // its first entry's CRC is wrong: nothing readable
    ASSERT_TRUE(WriteSector(kSectorB, newer.bytes()));

    testing::internal::CaptureStdout();
    Booted b = Boot();
    EXPECT_THAT(testing::internal::GetCapturedStdout(),
                HasSubstr("Configuration file 3 could not be read; loaded the older file 2"));
    ASSERT_TRUE(b.loaded);
    EXPECT_EQ(b.file, 2);
    EXPECT_EQ(KX9Flash::GetCurrentFileID(), 2);
    // The odometer comes from the file actually loaded, 7, not from the newer header's 8.
    EXPECT_EQ(CConfigFlashV2::GetOdometer(), 7u);
    EXPECT_EQ(b.config->GetConfigValue(kIntensityIndex), 2);

    // The first save appends to the good copy; the unreadable file is left alone.
    b.config->SetConfigValue(kIntensityIndex, 4);
    // The save appends to file 2, the good copy, without a ping-pong.
    ASSERT_TRUE(b.store->SaveWithFallback());
    // File 3's sector is byte for byte as written.
    EXPECT_EQ(ReadSector(kSectorB), newer.bytes());
    Booted b2 = Boot();
    EXPECT_EQ(b2.file, 2);
    EXPECT_EQ(b2.config->GetConfigValue(kIntensityIndex), 4);

    // A ping-pong goes to the unreadable file's sector, never over the good copy.
    const Bytes good = ReadSector(kSectorA);
    // The ping-pong goes from file 2 to file 3, whose sector is erased and rewritten.
    ASSERT_TRUE(b2.store->PingPong());
    EXPECT_EQ(ReadSector(kSectorA), good);
    Booted b3 = Boot();
    EXPECT_EQ(b3.file, 3);
    EXPECT_EQ(b3.config->GetConfigValue(kIntensityIndex), 4);
    // The text saved only in file 2 is carried into file 3 by the ping-pong.
    EXPECT_EQ(TextAt(*b3.config, kGroupsIndex), "older");
}

TEST_F(CfgUnit, HeadedFilesWithAllOnesOdometersAreStillLoadedBeforeTheLegacySector)
{
    // An all-ones odometer is never detected as current, as the detection table shows.
    SectorImage a;
    a.Header(0xFFFFFFFF).AddInt(kIntensity, 3, 2);
    ASSERT_TRUE(WriteSector(kSectorA, a.bytes()));
    SectorImage b3;
    b3.Header(0xFFFFFFFF).AddInt(kIntensity, 3, 5);
    ASSERT_TRUE(WriteSector(kSectorB, b3.bytes()));
    Booted b = Boot(false);
    // Detection gives 0 with both odometers all ones.
    EXPECT_EQ(b.store->Flash().DetectCurrentFileID(), 0);
    EXPECT_TRUE(b.loaded);
    // The loader still prefers file 2 to the legacy sector.
    EXPECT_EQ(b.file, 2);
    EXPECT_EQ(b.config->GetConfigValue(kIntensityIndex), 2);
}

TEST_F(CfgUnit, ASaveWhileLegacyDataIsLoadedFailsAndThePingPongNeverWritesTheLegacySector)
{
    // A version-1 block with three parameters.
    LegacyBlockSpec spec;
    spec.params = {{kIntensity, 5, 3}, {kVideoInput, 2, 2}, {kRemote, 1, 2}};
    ASSERT_TRUE(WriteSector(kSectorLegacy, LegacyBlock(spec)));
    const Bytes legacy = ReadSector(kSectorLegacy);
    SectorImage stale;  // an old copy in file 2's sector whose header never got whole
    // Torn header, so detection passes file 2 over and the start-up load falls to the legacy
    // sector.
    stale.Header(3, HeaderFlaw::Torn).AddInt(kIntensity, 3, 1);
    ASSERT_TRUE(WriteSector(kSectorA, stale.bytes()));

    Booted b = Boot(false);
    ASSERT_TRUE(b.loaded);
    // Loaded from file 1, the legacy sector, with no writer set up over it.
    EXPECT_EQ(b.file, 1);
    EXPECT_EQ(b.store->GetWriter(), nullptr);
    EXPECT_EQ(b.config->GetConfigValue(kIntensityIndex), 5);
    testing::internal::CaptureStdout();
    EXPECT_FALSE(b.store->WriteToConfigFlash());
    EXPECT_THAT(testing::internal::GetCapturedStdout(), HasSubstr("Error. Trying to write to invalid Flash File ID"));

    // The ping-pong of the first save fails (file 2's sector will not erase): no writer is left,
    // neither over the legacy sector nor over the headerless file 2.
    plat::sim::FlashFaults f;
    // Every erase from the first onward fails, 1000 times over, so both erase attempts of the
    // ping-pong fail.
    f.eraseFailAt = 1;
    f.eraseFailTimes = 1000;
    ASSERT_TRUE(plat::sim::FlashSetFaults(f));
    testing::internal::CaptureStdout();
    EXPECT_FALSE(b.store->PingPong());
    EXPECT_THAT(testing::internal::GetCapturedStdout(), HasSubstr("Flash Erase failed (twice)."));
    EXPECT_EQ(b.store->GetWriter(), nullptr);
    // The failed ping-pong left file 2 as current, with no writer.
    EXPECT_EQ(KX9Flash::GetCurrentFileID(), 2);
    testing::internal::CaptureStdout();
    EXPECT_FALSE(b.store->WriteToConfigFlash());
    testing::internal::GetCapturedStdout();
    // All faults cleared.
    ASSERT_TRUE(plat::sim::FlashSetFaults(plat::sim::FlashFaults{}));

    // The deferred save: the first ping-pong now goes to file 3 and succeeds.
    ASSERT_TRUE(b.store->SaveWithFallback());
    // The legacy sector was never written, in either attempt.
    EXPECT_EQ(ReadSector(kSectorLegacy), legacy);
    Booted b2 = Boot();
    EXPECT_EQ(b2.file, 3);
    EXPECT_EQ(b2.config->GetConfigValue(kIntensityIndex), 5);
    // The values loaded from the legacy sector reach file 3.
    EXPECT_EQ(b2.config->GetConfigValue(kVideoInputIndex), 2);
}

TEST_F(CfgUnit, APingPongWhoseHeaderFailsLeavesNoWriterAndTheOldFileNewest)
{
    Booted b = Boot();
    b.config->SetConfigValue(kIntensityIndex, 2);
    ASSERT_TRUE(b.store->WriteToConfigFlash());
    // Count the programs of a whole ping-pong, then fail its first header word.
    const Bytes fileTwo = ReadSector(kSectorA);
    ASSERT_TRUE(b.store->PingPong());
    // Programs of sector 509 for one whole ping-pong, counted after the earlier saves.
    const uint64_t perPingPong = Stats().sectorPrograms[kSectorB];
    // File 3 is erased again and the file ID and odometer put back as before that ping-pong, so
    // the next attempt repeats it.
    ASSERT_TRUE(EraseSectorFile(kSectorB));
    KX9Flash::SetCurrentFileID(2);
    CConfigFlashV2::SetOdometer(1);
    plat::sim::FlashFaults f;
    // The failure falls 16 programs before the end of a whole ping-pong's count, on the first
    // header word by the comment above, and it repeats from there on.
    f.programFailAt = uint32_t(perPingPong - 16 + 1);
    f.programFailTimes = 1000;
    ASSERT_TRUE(plat::sim::FlashSetFaults(f));
    testing::internal::CaptureStdout();
    EXPECT_FALSE(b.store->PingPong());
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_THAT(out, HasSubstr("Failed to write Flash Config File Header."));
    ASSERT_TRUE(plat::sim::FlashSetFaults(plat::sim::FlashFaults{}));
    EXPECT_EQ(b.store->GetWriter(), nullptr);
    // Without a whole header on file 3, file 2 stays the newest and keeps its bytes.
    EXPECT_EQ(b.store->Flash().DetectCurrentFileID(), 2);
    EXPECT_EQ(ReadSector(kSectorA), fileTwo);
    b.config->SetConfigValue(kIntensityIndex, 3);
    testing::internal::CaptureStdout();
    // No writer is left, so a plain save fails.
    EXPECT_FALSE(b.store->WriteToConfigFlash());
    testing::internal::GetCapturedStdout();
    // The retry ping-pongs back toward file 2 and writes the in-memory 3.
    ASSERT_TRUE(b.store->SaveWithFallback());  // back toward file 2: the in-memory values win
    Booted b2 = Boot();
    EXPECT_EQ(b2.config->GetConfigValue(kIntensityIndex), 3);
}

TEST_F(CfgUnit, SavesWaitForTheFlashLockAndFailCleanlyWhenAnotherProgramKeepsIt)
{
    Booted b = Boot();
    int toParent[2], toChild[2];
    ASSERT_EQ(pipe(toParent), 0);
    ASSERT_EQ(pipe(toChild), 0);
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    // The child holds an exclusive flock on the flash lock file, reports 'L' (or 'E' on failure),
    // and keeps the lock until the parent's byte arrives.
    if (pid == 0) {
        const int fd = open((plat::UnitDir() + "/flash.lock").c_str(), O_RDWR);
        char c = (fd >= 0 && flock(fd, LOCK_EX) == 0) ? 'L' : 'E';
        (void)!write(toParent[1], &c, 1);
        (void)!read(toChild[0], &c, 1);
        _exit(0);
    }
    char c = 0;
    // The parent blocks until the child has the lock, so the saves below run while it is held.
    ASSERT_EQ(read(toParent[0], &c, 1), 1);
    ASSERT_EQ(c, 'L');
    // A short wait for the lock, so the saves give up rather than block.
    S29GLLock::SetTimeoutForTest(30);
    const uint64_t programs = Stats().programs;
    b.config->SetConfigValue(kIntensityIndex, 2);
    testing::internal::CaptureStdout();
    EXPECT_FALSE(b.store->WriteToConfigFlash());
    EXPECT_FALSE(b.store->PingPong());
    EXPECT_THAT(testing::internal::GetCapturedStdout(), HasSubstr("flash lock held by another program"));
    // Neither the save nor the ping-pong programmed anything while the lock was held.
    EXPECT_EQ(Stats().programs, programs);
    // The only erase is the one from the start-up ping-pong.
    EXPECT_EQ(Stats().erases, 1u);  // the start-up ping-pong's
    (void)!write(toChild[1], "x", 1);
    int status = 0;
    waitpid(pid, &status, 0);
    // Restores the lock timeout to 0.
    S29GLLock::SetTimeoutForTest(0);
    for (int fd : {toParent[0], toParent[1], toChild[0], toChild[1]})
        close(fd);
    // File 2 is made current again before the retry.
    KX9Flash::SetCurrentFileID(2);
    EXPECT_TRUE(b.store->SaveWithFallback());
    Booted b2 = Boot();
    // With the lock free, the retry writes the value and a fresh start-up reads it back.
    EXPECT_EQ(b2.config->GetConfigValue(kIntensityIndex), 2);
}
