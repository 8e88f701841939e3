// Format codes, indexes and the card's formats; the rate-family tests; audio source codes.
#include "child/kx9/features/format_codes.h"

#include <gtest/gtest.h>

namespace {

// The parameter-side table: code, card format, index.
struct Row {
    int32_t code;
    unsigned format;
    int32_t index;
};
constexpr Row kTable[] = {
    {2, 3, 0}, {3, 2, 1}, {4, 1, 2}, {5, 7, 3}, {6, 6, 4}, {7, 5, 5}, {8, 4, 6}, {9, 17, 7}, {10, 32, 8}, {11, 33, 9},
};

}  // namespace

TEST(FormatCodes, EveryCardFormatToItsCode)
{
    // Formats the unit handles (1080p 23.98 and 24 count as their psF formats); every other
    // format, 1080p 25 (10) and 525 23.98 (34) included, is an unsupported signal (1), not none.
    const std::pair<unsigned, int32_t> handled[] = {
        {0, 0}, {1, 4}, {2, 3}, {3, 2}, {4, 8}, {5, 7}, {6, 6}, {7, 5}, {11, 6}, {12, 5}, {17, 9}, {32, 10}, {33, 11},
    };
    for (unsigned f = 0; f < 68; ++f) {
        int32_t expected = 1;
        for (const auto& [format, code] : handled)
            if (format == f)
                expected = code;
        EXPECT_EQ(ToFormatCode(QRB6VideoFormat(f)), expected) << "format " << f;
    }
    EXPECT_EQ(ToFormatCode(QRB6VideoFormat(10)), 1);
    EXPECT_EQ(ToFormatCode(QRB6VideoFormat(34)), 1);
    EXPECT_EQ(ToFormatCode(QRB6VideoFormat(0xFFFFFFFF)), 1);
}

TEST(FormatCodes, CodeFormatIndexRoundTrip)
{
    for (const Row& r : kTable) {
        SCOPED_TRACE(r.code);
        EXPECT_EQ(unsigned(ToQRB6VideoFormat(r.code)), r.format);
        EXPECT_EQ(ToFormatCode(ToQRB6VideoFormat(r.code)), r.code);
        EXPECT_EQ(OutputFormatToNameIndex(r.code), r.index);
        EXPECT_EQ(unsigned(ToQRB6VideoFormatFromIndex(r.index)), r.format);
        EXPECT_EQ(GetFollowFormatIndex(r.code, 3, 4), r.index);  // a fixed format runs at its own
    }
    for (int32_t outside : {-1, 0, 1, 12, 1000}) {
        EXPECT_EQ(ToQRB6VideoFormat(outside), QRB6_FORMAT_UNKNOWN);
        EXPECT_EQ(OutputFormatToNameIndex(outside), 10);
    }
    for (int32_t outside : {-1, 10, 11})
        EXPECT_EQ(ToQRB6VideoFormatFromIndex(outside), QRB6_FORMAT_UNKNOWN);
}

TEST(FormatCodes, FollowFormatIndex)
{
    EXPECT_EQ(GetFollowFormatIndex(0, 4, 11), 2);  // Follow INPUT
    EXPECT_EQ(GetFollowFormatIndex(1, 4, 11), 9);  // Follow REF
    EXPECT_EQ(GetFollowFormatIndex(1, 4, 0), 10);  // no reference: no format
    EXPECT_EQ(GetFollowFormatIndex(0, 1, 4), 10);  // unsupported input: no format
    EXPECT_EQ(GetFollowFormatIndex(12, 7, 4), 5);  // anything else follows the input
    EXPECT_EQ(GetFollowFormatIndex(-3, 7, 4), 5);
}

TEST(FormatCodes, RateFamilyAndClassTests)
{
    for (int32_t code = -1; code <= 13; ++code) {
        SCOPED_TRACE(code);
        const bool fifty = code == 4 || code == 9 || code == 11;
        const bool sd = code == 10 || code == 11;
        EXPECT_EQ(GetSDIndexForRate(code), fifty ? 9 : 8);
        EXPECT_EQ(GetSDCodeForRate(code), fifty ? 11 : 10);
        EXPECT_EQ(IsSDFormat(code), sd);
        EXPECT_EQ(IsHDFormat(code), !sd);
        const int32_t index = code - 2;  // the same value read as an index
        const bool fiftyIndex = index == 2 || index == 7 || index == 9;
        const bool sdIndex = index == 8 || index == 9;
        EXPECT_EQ(GetSDIndexForIndexRate(index), fiftyIndex ? 9 : 10);
        EXPECT_EQ(GetSDStandardForIndexRate(index), fiftyIndex ? 3 : 2);
        EXPECT_EQ(IsSDFormatIndex(index), sdIndex);
        EXPECT_EQ(IsHDFormatIndex(index), !sdIndex);
        EXPECT_EQ(IsMixedRateIndex(index), index == 2 || index == 3);
        EXPECT_EQ(Is625Index(index), index == 9);
    }
    EXPECT_TRUE(IsHDFormatIndex(10));
    EXPECT_TRUE(IsHDFormat(0));
    EXPECT_TRUE(IsHDFormat(1));
}

TEST(FormatCodes, DownconvertCode)
{
    const int32_t expected[] = {0, 1, 2, 3, 0};
    for (int32_t v = 0; v <= 4; ++v)
        EXPECT_EQ(GetDownconvertCode(v), expected[v]);
    EXPECT_EQ(GetDownconvertCode(-1), 0);
    EXPECT_EQ(GetDownconvertCode(5), 0);
}

TEST(FormatCodes, AudioSourceCodeAndMute)
{
    for (int32_t v = -2; v <= 34; ++v) {
        SCOPED_TRACE(v);
        int32_t expected = 24;
        if (v >= 1 && v <= 8)
            expected = 24 + (v - 1);
        else if (v >= 9 && v <= 16)
            expected = 16 + (v - 9);
        else if (v >= 17 && v <= 24)
            expected = v - 17;
        else if (v >= 25 && v <= 32)
            expected = 8 + (v - 25);
        bool mute = v != 0;  // filled in every case, whatever it held
        EXPECT_EQ(ToAudioSourceCode(v, mute), expected);
        EXPECT_EQ(mute, v == 0);
    }
    bool mute = true;
    EXPECT_EQ(ToAudioSourceCode(1, mute), 24);  // AES Ch1 shares Mute's code, without the flag
    EXPECT_FALSE(mute);
}
