// The legacy configuration sector: finding the live block, its version and CRC checks, loading it.
#include "tests/cfgsectors/cfg_unit.h"

#include "child/kx9/config/legacy_flash.h"

#include <gmock/gmock.h>

using namespace cfgfix;
using namespace cfgtest;
using ::testing::HasSubstr;

namespace {

// The outcome of one legacy read: its result, the captured stdout and the configuration it filled.
struct LegacyRead {
    bool ok;
    std::string out;
    std::unique_ptr<CConfig_KX9V2> config;
};

// A fresh configuration 0 at factory values is filled from sector 510, with the reader's trace
// captured.
LegacyRead ReadLegacy()
{
    LegacyRead r;
    r.config = std::make_unique<CConfig_KX9V2>(new ConfigData(0));
    CConfigFlashV2 store(r.config.get());
    testing::internal::CaptureStdout();
    r.ok = store.ReadFromLegacyFlash(r.config.get());
    r.out = testing::internal::GetCapturedStdout();
    return r;
}

// A version-3 block holding the given parameter entries.
LegacyBlockSpec Params(std::vector<LegacyEntry> params)
{
    LegacyBlockSpec s;
    s.version = 3;
    s.params = std::move(params);
    return s;
}

}  // namespace

TEST_F(CfgUnit, AnErasedLegacySectorDoesNotLoad)
{
    // All ones: the reader gets as far as the CRC check and then refuses the block.
    LegacyRead r = ReadLegacy();
    EXPECT_FALSE(r.ok);
    EXPECT_THAT(r.out, HasSubstr("Checking the crc"));
    EXPECT_THAT(r.out, HasSubstr("bValid = false"));
    EXPECT_THAT(r.out, HasSubstr("ReadFromLegacyFlash returning false"));
}

TEST_F(CfgUnit, RetiredBlocksAreSkippedAndTheLiveBlockLoads)
{
    // A retired block (CRC entry 0) sits at offset 0, and the live block starts 1536 bytes in.
    LegacyBlockSpec retired = Params({{kIntensity, 1, 3}, {kVideoInput, 4, 2}});
    retired.retired = true;
    Bytes image = LegacyBlock(retired);
    const Bytes live = LegacyBlock(Params({{kIntensity, 5, 3}, {kFreeze, 1, 2}, {kOutputFormat1, 7, 2}}));
    image.insert(image.end(), live.begin(), live.end());
    ASSERT_TRUE(WriteSector(kSectorLegacy, image));

    LegacyRead r = ReadLegacy();
    EXPECT_TRUE(r.ok);
    // The trace shows the retired block skipped before the live block's CRC is found and checked.
    EXPECT_THAT(r.out, HasSubstr("ReadFromLegacyFlash skipping config\nFound a non-zero crc\nChecking the crc"));
    EXPECT_THAT(r.out, HasSubstr("Flash Version = 3"));
    EXPECT_THAT(r.out, HasSubstr("ReadFromLegacyFlash returning true"));
    // The live block's value replaces the factory 6.
    EXPECT_EQ(r.config->GetConfigValue(kIntensityIndex), 5);
    EXPECT_EQ(r.config->GetConfigValue(kVideoInputIndex), 0);  // only in the retired block
    EXPECT_EQ(r.config->GetConfigValue(kFreezeIndex), 0);      // never stored
    EXPECT_EQ(r.config->GetConfigValue(kOutputFormat1Index), 7);
    // Entries 0 to 2 and the CRC entry are read and ignored; the data ends at the all-ones entry.
    EXPECT_THAT(r.out, HasSubstr("Read 7 entries from flash"));
}

TEST_F(CfgUnit, TheBlockCrcCoversCountTimesTwelveBytesExactlyAsWritten)
{
    // The last parameter entry lies outside the CRC: changing it keeps the block valid.
    Bytes block = LegacyBlock(Params({{kIntensity, 5, 3}, {kVideoInput, 2, 2}}));
    // Entry 4's value word sits at byte 52, just past the 48 bytes (count 4 times 12) the CRC
    // covers.
    PutWord(block, 4 * 12 + 4, 3);  // entry 4 = count: the video input's value
    ASSERT_TRUE(WriteSector(kSectorLegacy, block));
    LegacyRead r = ReadLegacy();
    EXPECT_TRUE(r.ok);
    EXPECT_EQ(r.config->GetConfigValue(kVideoInputIndex), 3);

    // Entry 3 lies inside it.
    block = LegacyBlock(Params({{kIntensity, 5, 3}, {kVideoInput, 2, 2}}));
    // Entry 3's value word sits at byte 40, inside the CRC.
    PutWord(block, 3 * 12 + 4, 4);
    ASSERT_TRUE(WriteSector(kSectorLegacy, block));
    r = ReadLegacy();
    EXPECT_FALSE(r.ok);
    EXPECT_THAT(r.out, HasSubstr("BAD CRC"));
    // A refused block leaves every value at factory, here 6 for the intensity.
    EXPECT_EQ(r.config->GetConfigValue(kIntensityIndex), 6);
}

struct BadBlockCase {
    const char* name;
    int64_t count;  // -1: as built
    bool badCrc;
    const char* message;
};

class LegacyBadBlock : public CfgUnit, public ::testing::WithParamInterface<BadBlockCase> {};

TEST_P(LegacyBadBlock, IsRefusedWithItsMessage)
{
    const BadBlockCase& c = GetParam();
    std::vector<LegacyEntry> params;
    // Needs count - 2 parameters for the requested count, or two for the as-built row.
    const int64_t n = c.count > 2 ? c.count - 2 : 2;
    // The cap of 125 keeps the built count at 127 or less; 125 parameters give exactly the
    // Count127 block.
    for (int64_t i = 0; i < n && i < 125; ++i)
        params.push_back({kIntensity, uint32_t(1 + i % 8), 3});
    LegacyBlockSpec spec = Params(params);
    spec.badCrc = c.badCrc;
    // The 129 row is built as a 127 block whose count word then says 129, with no CRC entry
    // written.
    if (c.count == 129)
        spec.countOverride = 129;
    ASSERT_TRUE(WriteSector(kSectorLegacy, LegacyBlock(spec)));
    LegacyRead r = ReadLegacy();
    EXPECT_FALSE(r.ok);
    EXPECT_THAT(r.out, HasSubstr(c.message));
    // In every row the intensity keeps its factory 6.
    EXPECT_EQ(r.config->GetConfigValue(kIntensityIndex), 6);
}

INSTANTIATE_TEST_SUITE_P(Table, LegacyBadBlock,
                         ::testing::Values(BadBlockCase{"Count129", 129, false,
                                                        "ReadFromLegacyFlash encountered non-config - returning false"},
                                           BadBlockCase{"StoredCrcDiffers", -1, true, "BAD CRC"},
                                           // The CRC entry of a count of 127 lies outside entries 1 to 127: the block
                                           // reads as retired and nothing live follows.
                                           BadBlockCase{"Count127ReadsRetired", 127, false,
                                                        "ReadFromLegacyFlash skipping config\nChecking the crc"}),
                         [](const ::testing::TestParamInfo<BadBlockCase>& info) {
                             return std::string(info.param.name);
                         });

TEST_F(CfgUnit, ALegacyEntryForATextParameterIsIgnored)
{
    // kSysName is a text parameter, so its integer entry does not match the value's class and is
    // skipped, while the integer after it still loads.
    ASSERT_TRUE(WriteSector(kSectorLegacy, LegacyBlock(Params({{kSysName, 77, 11}, {kIntensity, 2, 3}}))));
    LegacyRead r = ReadLegacy();
    EXPECT_TRUE(r.ok);
    EXPECT_THAT(r.out, HasSubstr("(classID 0 differs from classID 1 at configIndex 85)"));
    EXPECT_EQ(r.config->GetConfigValue(kIntensityIndex), 2);
}

TEST_F(CfgUnit, BootFromTheLegacySectorMovesItsValuesToFileTwoAndLeavesItUnchanged)
{
    // Captured before booting so the sector can be compared afterwards.
    ASSERT_TRUE(WriteSector(kSectorLegacy, LegacyBlock(Params({{kIntensity, 2, 3}, {kOutputFormat1, 5, 2}}))));
    const Bytes legacy = ReadSector(kSectorLegacy);
    testing::internal::CaptureStdout();
    Booted b = Boot();
    testing::internal::GetCapturedStdout();
    EXPECT_TRUE(b.loaded);
    // File 1 is the legacy sector, which is where the values came from.
    EXPECT_EQ(b.file, 1);
    EXPECT_TRUE(b.settled);
    // The settle step ping-ponged the values away from file 0 into file 2.
    EXPECT_EQ(KX9Flash::GetCurrentFileID(), 2);
    // A second start-up now finds file 2 and the moved values in it.
    Booted b2 = Boot();
    EXPECT_EQ(b2.file, 2);
    EXPECT_EQ(b2.config->GetConfigValue(kIntensityIndex), 2);
    EXPECT_EQ(b2.config->GetConfigValue(kOutputFormat1Index), 5);
    // The legacy sector is only read, never rewritten.
    EXPECT_EQ(ReadSector(kSectorLegacy), legacy);
}
