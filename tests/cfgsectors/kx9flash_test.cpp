// The flash sector map: file IDs to sectors and data addresses, switching files, sector headers
// and the detection of the newest configuration file.
#include "tests/cfgsectors/cfg_unit.h"

#include <gmock/gmock.h>

using namespace cfgfix;
using namespace cfgtest;
using ::testing::HasSubstr;

TEST_F(CfgUnit, FileIDsMapToTheirSectorsAndDataAddresses)
{
    KX9Flash flash;
    struct Row {
        int file, sector;
        size_t dataOffset;
    };
    // Files 0 and 1 have no header, so their data starts at the sector itself. Files 2 and 3 start
    // 32 bytes in, after the header, and files 0 and 3 share sector 509.
    const Row rows[] = {{0, 509, 0}, {1, 510, 0}, {2, 511, 32}, {3, 509, 32}};
    for (const Row& r : rows) {
        EXPECT_EQ(flash.GetConfigSector(r.file), r.sector) << r.file;
        EXPECT_EQ(flash.GetConfigFlashDataAddress(r.file),
                  reinterpret_cast<char*>(flash.GetSectorAddress(r.sector)) + r.dataOffset)
            << r.file;
    }
    // File IDs beyond 3 continue downward, one sector each.
    EXPECT_EQ(flash.GetConfigSector(4), 508);
    EXPECT_EQ(flash.GetConfigSector(5), 507);
    // File 2's size is the 131028 that a built header also carries in its fifth word.
    EXPECT_EQ(flash.GetFileSize(2), 131028);
    EXPECT_EQ(flash.GetSectorsPerFile(3), 1);

    // An ID with no known sector falls back to 509 and reports it on stderr.
    testing::internal::CaptureStderr();
    EXPECT_EQ(flash.GetConfigSector(6), 509);
    EXPECT_THAT(testing::internal::GetCapturedStderr(),
                HasSubstr("No identifiable Modern Sector.  Trying sector 509 anyway."));
    testing::internal::CaptureStdout();
    // A file ID that is not a configuration file falls back to file 2's data address and reports
    // it on stdout.
    EXPECT_EQ(flash.GetConfigFlashDataAddress(4), reinterpret_cast<char*>(flash.GetSectorAddress(511)) + 32);
    EXPECT_THAT(testing::internal::GetCapturedStdout(),
                HasSubstr("FileID (4) passed to GetConfigFlashDataAddress is not a Config File."));

    // A store with no configuration is enough here, because only its address lookup is used.
    CConfigFlashV2 store(nullptr);
    testing::internal::CaptureStdout();
    EXPECT_EQ(store.GetFileAddress(4), nullptr);
    EXPECT_THAT(testing::internal::GetCapturedStdout(), HasSubstr("GetFileAddress called with illegal fileID"));
}

TEST(KX9FlashFiles, SwitchFileIDAlternatesBetweenThePingPongFiles)
{
    // Every start but file 2 switches to file 2, and file 2 switches to 3; the current ID follows
    // each switch.
    const int from[] = {0, 1, 2, 3, 4};
    const int to[] = {2, 2, 3, 2, 2};
    for (int i = 0; i < 5; ++i) {
        KX9Flash::SetCurrentFileID(from[i]);
        EXPECT_EQ(KX9Flash::SwitchFileID(), to[i]) << from[i];
        EXPECT_EQ(KX9Flash::GetCurrentFileID(), to[i]);
    }
    KX9Flash::SetCurrentFileID(0);
    // From file 0 the other file is 0 as well.
    EXPECT_EQ(KX9Flash::GetOtherFileID(), 0);
}

TEST_F(CfgUnit, SectorHeaderIsProgrammedBigEndianWithItsCrcAndReadsBack)
{
    KX9Flash flash;
    uint32_t header[8];
    KX9Flash::BuildSectorHeader(7, header);
    ASSERT_TRUE(flash.WriteSectorHeader(511, header));

    // Byte for byte what the fixture writer (built from the format alone) makes.
    SectorImage expected;
    // The fixture's header uses the same odometer and the same word layout, so the two sets of 32
    // bytes must agree.
    expected.Header(7);
    const Bytes sector = ReadSector(511);
    EXPECT_EQ(Bytes(sector.begin(), sector.begin() + 32),
              Bytes(expected.bytes().begin(), expected.bytes().begin() + 32));

    uint32_t back[8];
    ASSERT_TRUE(flash.ReadSectorHeader(511, back));
    EXPECT_EQ(back[0], 0xABBABABEu);
    EXPECT_EQ(back[1], 0x10u);
    EXPECT_EQ(back[2], 7u);
    EXPECT_EQ(back[4], 131028u);
    // The header read back is accepted, and file 2 (sector 511) reports its odometer from it.
    EXPECT_TRUE(KX9Flash::IsSectorHeaderValid(back));
    uint32_t odometer = 0;
    EXPECT_TRUE(flash.HasValidHeader(2, &odometer));
    EXPECT_EQ(odometer, 7u);

    // A header word count beyond the 32-byte header is refused, and nothing outside the
    // configuration sectors is written.
    header[1] = 0x11;
    testing::internal::CaptureStdout();
    EXPECT_FALSE(flash.WriteSectorHeader(509, header));
    // Rebuilt so the refusal for sector 506 comes from the sector alone.
    KX9Flash::BuildSectorHeader(7, header);
    EXPECT_FALSE(flash.WriteSectorHeader(506, header));
    // The refusal messages are only discarded.
    testing::internal::GetCapturedStdout();
    // Both sectors must still read erased, which proves neither write reached the flash.
    EXPECT_EQ(ReadSector(509), Bytes(kSectorBytes, 0xFF));
    EXPECT_EQ(ReadSector(506), Bytes(kSectorBytes, 0xFF));
}

// One row of the detection table: the header of sector 511 (file 2) and of sector 509 (file 3).
struct HeaderCase {
    // Doubles as the parameter's test-name suffix.
    const char* name;
    // When present is false, that sector stays erased.
    bool presentA;
    uint32_t odometerA;
    HeaderFlaw flawA;
    bool presentB;
    uint32_t odometerB;
    HeaderFlaw flawB;
    // The file ID DetectCurrentFileID must answer; 0 means neither header qualified.
    int detected;
};

class Detection : public CfgUnit, public ::testing::WithParamInterface<HeaderCase> {};

TEST_P(Detection, PicksTheNewestFileWithAWholeHeader)
{
    const HeaderCase& c = GetParam();
    if (c.presentA) {
        SectorImage a;
        // Each sector also gets one integer entry, with a different value per sector.
        a.Header(c.odometerA, c.flawA).AddInt(kIntensity, 3, 2);
        ASSERT_TRUE(WriteSector(511, a.bytes()));
    }
    if (c.presentB) {
        SectorImage b;
        b.Header(c.odometerB, c.flawB).AddInt(kIntensity, 3, 3);
        ASSERT_TRUE(WriteSector(509, b.bytes()));
    }
    KX9Flash flash;
    // A fresh KX9Flash reads whatever the two sectors now hold.
    EXPECT_EQ(flash.DetectCurrentFileID(), c.detected);
}

// Short name that keeps the table rows readable.
constexpr HeaderFlaw kOk = HeaderFlaw::None;
// By the rows: an all-ones odometer never wins, the larger odometer wins as an unsigned value,
// equal odometers go to file 2, a zero odometer still counts, and any flawed header is passed
// over.
INSTANTIATE_TEST_SUITE_P(
    Table, Detection,
    ::testing::Values(HeaderCase{"Erased", false, 0, kOk, false, 0, kOk, 0},
                      HeaderCase{"Only511", true, 5, kOk, false, 0, kOk, 2},
                      HeaderCase{"Only509", false, 0, kOk, true, 5, kOk, 3},
                      HeaderCase{"BothHigher509", true, 7, kOk, true, 8, kOk, 3},
                      HeaderCase{"BothHigher511", true, 9, kOk, true, 8, kOk, 2},
                      HeaderCase{"OdometersEqual", true, 8, kOk, true, 8, kOk, 2},
                      HeaderCase{"Odometer511AllOnes", true, 0xFFFFFFFF, kOk, true, 1, kOk, 3},
                      HeaderCase{"Odometer509AllOnes", true, 1, kOk, true, 0xFFFFFFFF, kOk, 2},
                      HeaderCase{"BothAllOnes", true, 0xFFFFFFFF, kOk, true, 0xFFFFFFFF, kOk, 0},
                      HeaderCase{"UnsignedCompare", true, 0x7FFFFFFF, kOk, true, 0x80000000, kOk, 3},
                      HeaderCase{"ZeroOdometerCounts", false, 0, kOk, true, 0, kOk, 3},
                      // A header counts only with its magic and its CRC.
                      HeaderCase{"NewerHeaderBadCrc", true, 7, kOk, true, 8, HeaderFlaw::BadCrc, 2},
                      HeaderCase{"NewerHeaderTorn", true, 7, kOk, true, 8, HeaderFlaw::Torn, 2},
                      HeaderCase{"NewerHeaderBadMagic", true, 7, kOk, true, 8, HeaderFlaw::BadMagic, 2},
                      HeaderCase{"OnlyHeaderBadCrc", true, 3, HeaderFlaw::BadCrc, false, 0, kOk, 0}),
    [](const ::testing::TestParamInfo<HeaderCase>& info) { return std::string(info.param.name); });
