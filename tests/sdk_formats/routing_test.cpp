// Route tables and the route walk on the simulated card.
#include "qrb6projects/classes/utilities.h"
#include "tests/sdk_formats/recording_card.h"

#include <gtest/gtest.h>
#include <cstring>

namespace {

class Routing : public ::testing::Test {
protected:
    // Counts recorded writes to registers first through last, inclusive.
    size_t WritesIn(ULWord first, ULWord last) const
    {
        size_t n = 0;
        for (const RegCall& c : card.calls)
            n += c.write && c.reg >= first && c.reg <= last;
        return n;
    }
    kx9test::SimUnit unit;
    RecordingCard card;
};

}  // namespace

TEST(RouteTable, HoldsFifteenEntriesAndRefusesTheSixteenth)
{
    QRB6RouteTable t;
    // 0xAB fill shows that ClearRouteTable resets the count itself instead of relying on zeroed
    // memory.
    std::memset(&t, 0xAB, sizeof t);
    ClearRouteTable(t);
    EXPECT_EQ(t.count, 0u);
    for (ULWord i = 0; i < 15; ++i) {
        // Entry i holds value i + 1, so entry 3 holds 4 and entry 0 holds 1.
        ASSERT_TRUE(AddRouteEntryWithValue(t, Crosspoint136Byte1Entry, i + 1));
    }
    QRB6RouteTable before = t;
    QRB6RouteEntry scratch{};
    EXPECT_FALSE(AddRouteEntry(t, Crosspoint138Byte1Entry));
    EXPECT_FALSE(AddNewRouteEntry(t, &scratch, 140, 3, 0xFF, 0));
    // The whole struct is compared, so a refused append must change no byte, entries past the
    // count included.
    EXPECT_EQ(std::memcmp(&before, &t, sizeof t), 0);
    EXPECT_EQ(scratch.regNum, 140u);  // the scratch entry keeps its fields
    // The built-in entries stay all-zero values.
    EXPECT_EQ(Crosspoint136Byte1Entry.value, 0u);
    EXPECT_EQ(GetRouteEntry(t, 3).value, 4u);
    EXPECT_EQ(GetRouteEntry(t, 15).value, 1u);  // beyond the table: entry 0
    // The largest index also falls back to entry 0.
    EXPECT_EQ(GetRouteEntry(t, 0xFFFFFFFF).value, 1u);
}

TEST_F(Routing, ApplyWritesEachEntryInOrderOrNothing)
{
    QRB6RouteTable t;
    ClearRouteTable(t);
    card.calls.clear();
    // An empty table succeeds and touches no register.
    EXPECT_TRUE(card.ApplyRouteTable(t));
    EXPECT_TRUE(card.calls.empty());

    for (ULWord i = 0; i < 15; ++i) {
        // Even i goes to byte 2 (shift 16) and odd i to byte 1 (shift 8).
        ASSERT_TRUE(AddRouteEntryWithValue(t, i % 2 ? Crosspoint138Byte1Entry : Crosspoint138Byte2Entry, i));
    }
    EXPECT_TRUE(card.ApplyRouteTable(t));
    ASSERT_EQ(card.calls.size(), 15u);
    for (ULWord i = 0; i < 15; ++i) {
        EXPECT_EQ(card.calls[i].reg, 138u);
        EXPECT_EQ(card.calls[i].value, i);
        EXPECT_EQ(card.calls[i].shift, i % 2 ? 8u : 16u);
    }
    // The last byte-2 write is i = 14 and the last byte-1 write is i = 13, so register 138 ends as
    // (14 << 16) | (13 << 8).
    EXPECT_EQ(unit.Reg(138), (14u << 16) | (13u << 8));

    card.calls.clear();
    // A count above 15 is refused before any write.
    t.count = 16;
    EXPECT_FALSE(card.ApplyRouteTable(t));
    EXPECT_TRUE(card.calls.empty());
}

TEST_F(Routing, WalkFindsTheStandardFeedingAnSDIOutput)
{
    // Converter output: its output standard.
    card.SetSDIOut1InputSelect(6);
    // Source 6 is the converter, so output 1 takes the converter's standard, 2, in the low three
    // bits of register 129.
    card.SetConverterOutputStandard(2);
    EXPECT_TRUE(card.SetSDIOutStandardFromRouting(1));
    EXPECT_EQ(unit.Reg(129) & 7, 2u);

    // Through a pass-through block to SDI input 1 carrying 720p 59.94.
    unit.SetReg(22, 0x000000B2);
    card.SetSDIOut2InputSelect(5);
    // Source 5 is a block fed through crosspoint 136 bits 8-15, here set to 131; the walk follows
    // it to SDI input 1.
    card.SetCrosspoint136Byte1(131);
    EXPECT_TRUE(card.SetSDIOutStandardFromRouting(2));
    EXPECT_EQ(unit.Reg(130) & 7, 1u);

    // The card's own format.
    card.SetVideoFormat(QRB6_FORMAT_625_5000);
    // Source 8 is the card's own format, and 625 lines give standard 3 in register 129.
    card.SetSDIOut1InputSelect(8);
    EXPECT_TRUE(card.SetSDIOutStandardFromRouting(1));
    EXPECT_EQ(unit.Reg(129) & 7, 3u);
}

TEST_F(Routing, WalkStopsOnUnknownSourcesAndEndsLoops)
{
    // Presetting 5 shows whether a failed walk wrote register 129.
    unit.SetReg(129, 5);
    for (ULWord source : {22u, 25u, 3u}) {
        card.SetSDIOut1InputSelect(source);
        card.calls.clear();
        EXPECT_FALSE(card.SetSDIOutStandardFromRouting(1)) << source;
        // Sources 22, 25 and 3 end the walk with no write to register 129 or 130.
        EXPECT_EQ(WritesIn(129, 130), 0u);
    }
    // SDI input 2 without a signal stops the walk.
    card.SetSDIOut1InputSelect(2);
    EXPECT_FALSE(card.SetSDIOutStandardFromRouting(1));
    // Blocks feeding each other: 5 -> 136 bits 8-15 = 7 -> 136 bits 24-31 = 5 -> ...
    card.SetSDIOut1InputSelect(5);
    card.SetCrosspoint136Byte1(7);
    card.SetCrosspoint136Byte3(5);
    card.calls.clear();
    EXPECT_FALSE(card.SetSDIOutStandardFromRouting(1));
    size_t selectReads = 0;
    for (const RegCall& c : card.calls)
        selectReads += !c.write && c.reg == 136;
    // The loop of two blocks is cut after six reads of register 136, and register 129 keeps its
    // preset 5.
    EXPECT_EQ(selectReads, 6u);  // at most six examinations
    EXPECT_EQ(unit.Reg(129), 5u);
}

TEST(RouteBuilders, OutputAndInputTables)
{
    QRB6RouteTable t;
    ClearRouteTable(t);
    EXPECT_TRUE(BuildOutputRouteTable(t, 1, QRB6_FBF_8BIT_ARGB, 0, false, false, true));
    // Channel 1 ARGB with the final flag set gives three entries; the third puts 14 into byte 1 of
    // its register.
    ASSERT_EQ(t.count, 3u);
    EXPECT_EQ(t.entries[0].regNum, 136u);
    EXPECT_EQ(t.entries[0].value, 136u);
    EXPECT_EQ(t.entries[1].value, 5u);
    EXPECT_EQ(t.entries[2].value, 14u);  // alpha key on SDI output 1
    EXPECT_EQ(t.entries[2].shift, 8u);

    ClearRouteTable(t);
    // The QREZ format is refused and adds nothing.
    EXPECT_FALSE(BuildOutputRouteTable(t, 1, QRB6_FBF_8BIT_QREZ, 0, false, false, false));
    EXPECT_EQ(t.count, 0u);

    ClearRouteTable(t);
    EXPECT_TRUE(BuildInputRouteTable(t, 1, QRB6_FBF_8BIT_ARGB, true, 0, false, true));
    // The input builder for channel 1 ARGB adds five entries. Entry 3 sets the CSC bit 29 on
    // register 142.
    ASSERT_EQ(t.count, 5u);
    EXPECT_EQ(t.entries[0].value, 1u);     // pass: SDI output 1 = SDI input 1
    EXPECT_EQ(t.entries[3].regNum, 142u);  // CSC bit 29
    EXPECT_EQ(t.entries[3].value, 1u);

    // A table that is full refuses the builder's appends.
    ClearRouteTable(t);
    // Fifteen appends fill the table, so the builder's first append fails and the count stays 15.
    for (int i = 0; i < 15; ++i)
        AddRouteEntry(t, Register21Entry);
    EXPECT_FALSE(BuildOutputRouteTable(t, 2, QRB6_FBF_10BIT_YCBCR, 0, false, false, false));
    EXPECT_EQ(t.count, 15u);
}
