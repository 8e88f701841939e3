// The per-format tables and the pure conversions between formats and register or detector codes.
#include "qrb6projects/classes/videoformats.h"

#include <gtest/gtest.h>
#include <cstring>
#include <string>

namespace {

// Format numbers that have a row of their own: 1-21, 32-35 and 64-67. So Assigned(22) is false and
// Assigned(33) is true.
bool Assigned(unsigned f) { return (f >= 1 && f <= 21) || (f >= 32 && f <= 35) || (f >= 64 && f <= 67); }

}  // namespace

// Names are compared as whole strings, so the number of trailing blanks must match exactly, and it
// differs from row to row.
TEST(FormatTable, NamesKeepTheirTrailingBlanks)
{
    struct Row {
        unsigned format;
        const char* name;
    } const rows[] = {
        {1, "1080i 50.00 Hz.   "},
        {4, "720p 59.94 Hz.    "},
        {5, "720p 60.00 Hz.    "},
        {6, "1080psf 23.98 Hz."},
        {8, "1080p 29.97 Hz.   "},
        {13, "1080p 2K 23.98 Hz.   "},
        {16, "1080psf 2K 24.00 Hz.   "},
        {17, "720p 50 Hz."},
        {19, "1080p 59.94 Hz."},
        {32, "525 59.94Hz"},
        {33, "625 50.00Hz"},
        {35, ""},
        {64, "1556psf 2K 14.98Hz"},
        {67, "1556psf 2K 24.00Hz"},
    };
    // Streaming the format number into the failure message names the failing row.
    for (const Row& r : rows) {
        EXPECT_EQ(std::string(NameOfVideoFormat(QRB6VideoFormat(r.format))), r.name) << r.format;
    }
    // Every unassigned row (and format 35) points at the one empty text.
    const char* empty = kVideoFormatTable[0].name;
    for (unsigned f = 0; f < QRB6_FORMAT_COUNT; ++f)
        if (!Assigned(f) || f == 35) {
            // These are pointer comparisons: every such row must share row 0's name pointer, not
            // just hold equal text.
            EXPECT_EQ(kVideoFormatTable[f].name, empty) << f;
        }
    // A number past the last assigned format still yields an empty name.
    EXPECT_STREQ(NameOfVideoFormat(QRB6VideoFormat(68)), "");
}

// Feeds each row's rate, geometry, standard and SMPTE 372 flag back through VideoFormatFromFields.
// Assigned rows must come back as their own index; the others must fail.
TEST(FormatTable, FieldsOfEveryRowReadBackAsTheRow)
{
    for (unsigned f = 0; f < QRB6_FORMAT_COUNT; ++f) {
        const QRB6VideoFormatRow& r = kVideoFormatTable[f];
        QRB6VideoFormat back;
        const bool ok = VideoFormatFromFields(back, QRB6FrameRate(r.rate), QRB6FrameGeometry(r.geometry),
                                              QRB6Standard(r.standard), r.smpte372 != 0);
        EXPECT_EQ(ok, Assigned(f)) << f;
        if (ok) {
            EXPECT_EQ(unsigned(back), f);
        } else {
            // On failure the output is still written, as QRB6_FORMAT_UNKNOWN.
            EXPECT_EQ(back, QRB6_FORMAT_UNKNOWN);
        }
        if (!Assigned(f)) {
            EXPECT_EQ(r.standard, 6u) << f;
        }
    }
    // Dual-link 1080p differs from 1080i only in the SMPTE 372 flag.
    for (unsigned f = 18; f <= 20; ++f) {
        EXPECT_EQ(kVideoFormatTable[f].smpte372, 1u);
        // f - 17 pairs format 18 with 1, 19 with 2 and 20 with 3.
        EXPECT_EQ(kVideoFormatTable[f].rate, kVideoFormatTable[f - 17].rate);
    }
    QRB6VideoFormat f;
    EXPECT_TRUE(VideoFormatFromFields(f, QRB6FrameRate(0), QRB6FrameGeometry(0), QRB6_STANDARD_625, false));
    EXPECT_EQ(f, QRB6_FORMAT_625_5000);  // 625 whatever the rate
    // No row has rate 3, geometry 1 and the 720 standard, so the call fails.
    EXPECT_FALSE(VideoFormatFromFields(f, QRB6FrameRate(3), QRB6FrameGeometry(1), QRB6_STANDARD_720, false));
}

TEST(FormatDecoders, DetectorRateAndStandardAndStatusByte)
{
    // With rate 5 and scan code 4, a third argument of 0 gives format 1 and 1 gives format 10.
    EXPECT_EQ(VideoFormatFromDetector(QRB6FrameRate(5), 4, 0), 1u);
    EXPECT_EQ(VideoFormatFromDetector(QRB6FrameRate(5), 4, 1), 10u);
    // 0x104 keeps 4 in its low byte, and a third argument of 7 acts like 1.
    EXPECT_EQ(VideoFormatFromDetector(QRB6FrameRate(5), 0x104, 7), 10u);  // scan code in its low 8 bits
    EXPECT_EQ(VideoFormatFromDetector(QRB6FrameRate(8), 4, 0), 0u);       // 1080 at 50 frames: none
    EXPECT_EQ(VideoFormatFromDetector(QRB6FrameRate(7), 8, 0), 15u);
    EXPECT_EQ(VideoFormatFromDetector(QRB6FrameRate(7), 3, 1), 21u);
    EXPECT_EQ(VideoFormatFromRateAndStandard(QRB6FrameRate(5), QRB6_STANDARD_1080p), 10u);
    // An invalid standard gives format 0 whatever the rate.
    EXPECT_EQ(VideoFormatFromRateAndStandard(QRB6FrameRate(5), QRB6_STANDARD_INVALID), 0u);
    // The status byte decodes 720p 23.98 as nothing, unlike the detector table.
    EXPECT_EQ(DecodeVideoFormatByte(0x37, 0), 0u);
    // Format 17 is 720p 50 Hz in the name table.
    EXPECT_EQ(DecodeVideoFormatByte(0x30, 1), 17u);  // rate 8 from the high bit
    // Format 8 is 1080p 29.97 Hz in the name table.
    EXPECT_EQ(DecodeVideoFormatByte(0xC4, 0), 8u);   // 1080, progressive, 29.97
}

TEST(FormatBoards, UnitRunsItsTenFormatsOnly)
{
    constexpr QRB6BoardID kUnit = 0x10207701;
    EXPECT_TRUE(BoardSupportsRateGeometryStandard(kUnit, QRB6FrameRate(5), QRB6FrameGeometry(0), QRB6_STANDARD_625));
    // Each of these changes one field of an accepted combination, or the board ID, and must be
    // refused.
    EXPECT_FALSE(BoardSupportsRateGeometryStandard(kUnit, QRB6FrameRate(10), QRB6FrameGeometry(0), QRB6_STANDARD_625));
    EXPECT_FALSE(BoardSupportsRateGeometryStandard(kUnit, QRB6FrameRate(4), QRB6FrameGeometry(8), QRB6_STANDARD_1080));
    EXPECT_FALSE(BoardSupportsRateGeometryStandard(kUnit, QRB6FrameRate(4), QRB6FrameGeometry(0), QRB6_STANDARD_1080p));
    EXPECT_FALSE(BoardSupportsRateGeometryStandard(0, QRB6FrameRate(4), QRB6FrameGeometry(0), QRB6_STANDARD_1080));
    int limits[6];
    ASSERT_TRUE(OutputTimingLimitsForBoard(kUnit, QRB6_FORMAT_1080i_5994, limits));
    // For the unit's board ID, the second and fifth limits are 0; any other board ID gets a
    // different set of six.
    EXPECT_EQ(std::vector<int>(limits, limits + 6), (std::vector<int>{4096, 0, 12288, 2048, 0, 6144}));
    ASSERT_TRUE(OutputTimingLimitsForBoard(0x12345678, QRB6_FORMAT_1080i_5994, limits));
    EXPECT_EQ(std::vector<int>(limits, limits + 6), (std::vector<int>{4096, 2048, 6144, 2048, 1024, 3072}));
    OutputTimingTableA(QRB6_FORMAT_625_5000, limits);
    EXPECT_EQ(std::vector<int>(limits, limits + 6), (std::vector<int>{1440, 0, 1727, 623, 1, 625}));
    OutputTimingTableB(QRB6_FORMAT_525_2398, limits);
    // For 525 23.98, table B fills all six entries with 0.
    EXPECT_EQ(std::vector<int>(limits, limits + 6), (std::vector<int>{0, 0, 0, 0, 0, 0}));
}
