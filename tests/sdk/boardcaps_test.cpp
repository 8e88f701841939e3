// Board capabilities for the unit's board, board ID 0 and an unlisted board ID.
#include "qrb6projects/classes/boardcaps.h"

#include <gtest/gtest.h>

namespace {
// Fixes the answers of the board capability lookups for three IDs: the unit's board, ID 0 and one
// other ID. Lookups that take only a board ID are driven from two tables, one for values and one
// for predicates. Each row holds a name, a function pointer and the expected result for each ID,
// and SCOPED_TRACE puts the row's name on any failure. Frame buffer lookups that also take
// geometry and format, video format support and the code checks are called one at a time.
constexpr QRB6BoardID kUnit = 0x10207701;
constexpr QRB6BoardID kNone = 0;
constexpr QRB6BoardID kOther = 0x12345678;
// G and F turn plain integers into geometry and frame buffer format values, so the calls below can
// be written with numbers.
const auto G = [](uint32_t g) { return QRB6FrameGeometry(g); };
const auto F = [](uint32_t f) { return QRB6FrameBufferFormat(f); };
}  // namespace

TEST(BoardCaps, ValuesByBoard)
{
    const struct {
        const char* name;
        // Every value lookup in the table shares the signature ULWord(QRB6BoardID), which lets
        // them sit in one array.
        ULWord (*fn)(QRB6BoardID);
        ULWord unit, none, other;
    } rows[] = {
        {"RegisterCount", BoardRegisterCount, 180, 63, 0},
        {"FrameOffsetCh2", BoardFrameOffsetCh2, 0, 0x2000000, 0},
        {"DefaultFrameBufferSize", BoardDefaultFrameBufferSize, 0, 0x800000, 0},
        {"DefaultFrameBufferCount", BoardDefaultFrameBufferCount, 0, 8, 0},
        {"DefaultLastFrameBuffer", BoardDefaultLastFrameBuffer, 0xFFFFFFFF, 7, 0xFFFFFFFF},
        {"Value01", BoardValue01, 2, 1, 1},
        {"Value04", BoardValue04, 0, 2, 2},
        {"Value16", BoardValue16, 0, 0, 3},
        {"Value17", BoardValue17, 0, 0x1FFFFF, 0x1FFFFF},
        {"Value18", BoardValue18, 0x10000, 0x80000, 0x80000},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        EXPECT_EQ(r.fn(kUnit), r.unit);
        EXPECT_EQ(r.fn(kNone), r.none);
        EXPECT_EQ(r.fn(kOther), r.other);
    }
    // These two are checked for the unit's board only, outside the table.
    EXPECT_EQ(BoardValue07(kUnit), 8);
    EXPECT_EQ(BoardValue14(kUnit), 0);
}

TEST(BoardCaps, PredicatesByBoard)
{
    const struct {
        const char* name;
        bool (*fn)(QRB6BoardID);
        bool unit, none, other;
    } rows[] = {
        {"AddsTimingOffset", BoardAddsTimingOffset, true, false, false},
        {"HasColorLUTs", BoardHasColorLUTs, true, false, false},
        {"HasColorLUTsOnBothChannels", BoardHasColorLUTsOnBothChannels, true, false, false},
        {"RestoresProcampRegisters", BoardRestoresProcampRegisters, true, false, false},
        {"HasSingleFrameBufferWindow", BoardHasSingleFrameBufferWindow, false, false, false},
        {"IsKX9", BoardIsKX9, true, false, false},
        {"Flag01", BoardFlag01, false, true, true},
        {"Flag09", BoardFlag09, true, true, true},
        {"Flag21", BoardFlag21, true, true, false},
        {"Flag27", BoardFlag27, false, true, true},
        {"Flag30", BoardFlag30, true, false, false},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        EXPECT_EQ(r.fn(kUnit), r.unit);
        EXPECT_EQ(r.fn(kNone), r.none);
        EXPECT_EQ(r.fn(kOther), r.other);
    }
}

TEST(BoardCaps, FrameBuffersAndFormats)
{
    // With geometry 10 and format 16 the unit's board reports neither a size nor a count, and its
    // last buffer is 0xFFFFFFFF, the same as its DefaultLastFrameBuffer row.
    EXPECT_EQ(BoardFrameBufferSize(kUnit, G(10), F(16)), 0u);
    EXPECT_EQ(BoardFrameBufferCount(kUnit, G(10), F(16)), 0u);
    EXPECT_EQ(BoardLastFrameBuffer(kUnit, G(0), F(0)), 0xFFFFFFFFu);
    // For ID 0, format 16 doubles the size from the default 0x800000 to 0x1000000 and halves the
    // count from 8 to 4, so the last buffer drops from 7 to 3.
    EXPECT_EQ(BoardFrameBufferSize(kNone, G(0), F(16)), 0x1000000u);
    EXPECT_EQ(BoardFrameBufferCount(kNone, G(0), F(16)), 4u);
    EXPECT_EQ(BoardLastFrameBuffer(kNone, G(0), F(0)), 7u);
    EXPECT_EQ(BoardLastFrameBuffer(kNone, G(0), F(16)), 3u);
    // The unit's board accepts formats 1 to 7, 17, 32 and 33 and refuses 0, 8, 16 and 34.
    for (uint32_t f : {1u, 2u, 3u, 4u, 5u, 6u, 7u, 17u, 32u, 33u})
        EXPECT_TRUE(BoardSupportsVideoFormat(kUnit, QRB6VideoFormat(f))) << f;
    for (uint32_t f : {0u, 8u, 16u, 34u})
        EXPECT_FALSE(BoardSupportsVideoFormat(kUnit, QRB6VideoFormat(f))) << f;
    // ID 0 refuses even format 1.
    EXPECT_FALSE(BoardSupportsVideoFormat(kNone, QRB6VideoFormat(1)));
    // Each code check gets one accepted and one refused code.
    EXPECT_TRUE(BoardCodeCheck02(kUnit, 24));
    EXPECT_FALSE(BoardCodeCheck02(kUnit, 11));
    EXPECT_TRUE(BoardCodeCheck01(kOther, 6));
    EXPECT_FALSE(BoardCodeCheck01(kOther, 7));
    EXPECT_FALSE(BoardCodeCheck03(kNone, 1));
}
