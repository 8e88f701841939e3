// Video formats and the video and timing controls on the simulated card.
#include "tests/sdk_formats/recording_card.h"

#include <gtest/gtest.h>

namespace {

class CardFormats : public ::testing::Test {
protected:
    kx9test::SimUnit unit;  // first: the card opens on it
    RecordingCard card;
};

bool Assigned(unsigned f) { return (f >= 1 && f <= 21) || (f >= 32 && f <= 35) || (f >= 64 && f <= 67); }

}  // namespace

TEST_F(CardFormats, EveryFormatSetsAndReadsBack)
{
    ASSERT_TRUE(card.BoardOpened());
    for (unsigned f = 0; f < QRB6_FORMAT_COUNT; ++f) {
        SCOPED_TRACE(f);
        EXPECT_TRUE(card.SetVideoFormat(QRB6VideoFormat(f)));
        const ULWord reg0 = unit.Reg(0);
        const QRB6VideoFormatRow& row = kVideoFormatTable[f];
        EXPECT_EQ((reg0 >> 7) & 7, row.standard);
        EXPECT_EQ((reg0 >> 3) & 15, row.geometry);
        EXPECT_EQ((reg0 & 7) | (((reg0 >> 22) & 1) << 3), row.rate);
        EXPECT_EQ((reg0 >> 15) & 1, row.smpte372);
        QRB6VideoFormat back = QRB6VideoFormat(99);
        // Format 0 and the unassigned rows carry standard 6, which reads back as no format.
        EXPECT_EQ(card.GetVideoFormat(back), Assigned(f));
        EXPECT_EQ(unsigned(back), Assigned(f) ? f : 0u);
    }
}

TEST_F(CardFormats, FormatsBeyondTheTableAreRefusedUnwritten)
{
    card.SetVideoFormat(QRB6_FORMAT_720p_5000);
    card.calls.clear();
    EXPECT_FALSE(card.SetVideoFormat(QRB6VideoFormat(68)));
    EXPECT_FALSE(card.SetVideoFormat(QRB6VideoFormat(0xFFFFFFFF)));
    EXPECT_TRUE(card.calls.empty());
    QRB6VideoFormat back;
    ASSERT_TRUE(card.GetVideoFormat(back));
    EXPECT_EQ(back, QRB6_FORMAT_720p_5000);
}

TEST_F(CardFormats, SetVideoFormatWritesRegister0FieldsInOrderAndLeavesTimingAlone)
{
    card.SetRegister14(0x0800100A);
    card.calls.clear();
    ASSERT_TRUE(card.SetVideoFormat(QRB6_FORMAT_1080i_6000, false));
    struct Field {
        ULWord mask, shift, value;
    } const expected[] = {{0x380, 7, 0}, {0x78, 3, 0}, {0x7, 0, 3}, {0x400000, 22, 0}, {0x8000, 15, 0}};
    const auto writes = card.Writes(0);
    ASSERT_EQ(writes.size(), std::size(expected));
    for (size_t i = 0; i < writes.size(); ++i) {
        EXPECT_EQ(writes[i].mask, expected[i].mask) << i;
        EXPECT_EQ(writes[i].shift, expected[i].shift) << i;
        EXPECT_EQ(writes[i].value, expected[i].value) << i;
    }
    // Only register 0 is written; the bitfile check reads its lock register once.
    for (const RegCall& c : card.calls)
        if (c.write) {
            EXPECT_EQ(c.reg, 0u);
        }
    EXPECT_EQ(card.Reads(10100), 1u);
    EXPECT_EQ(unit.Reg(14), 0x0800100Au);
}

TEST_F(CardFormats, KeepTimingCarriesTheOffsetsAcrossTheChange)
{
    card.SetVideoFormat(QRB6_FORMAT_1080i_5994);
    card.SetRegister14(0x08001000);
    ASSERT_TRUE(card.SetOutputHorizontalTiming(7));
    ASSERT_TRUE(card.SetOutputVerticalTiming(-3));
    ASSERT_TRUE(card.SetVideoFormat(QRB6_FORMAT_720p_5994, true));
    int h = 0, v = 0;
    ASSERT_TRUE(card.GetOutputHorizontalTiming(h));
    ASSERT_TRUE(card.GetOutputVerticalTiming(v));
    EXPECT_EQ(h, 7);
    EXPECT_EQ(v, -3);
    EXPECT_EQ(unit.Reg(14), (2045u << 16) | 4103u);
}

TEST_F(CardFormats, VANCGeometryKeepsTheFormat)
{
    card.SetVideoFormat(QRB6_FORMAT_1080i_5994);
    ASSERT_TRUE(card.SetEnableVANCData(true, false));
    QRB6FrameGeometry g;
    ASSERT_TRUE(card.GetFrameGeometry(g));
    EXPECT_EQ(g, QRB6_FG_1080_VANC);
    bool enabled = false, tall = true;
    ASSERT_TRUE(card.GetEnableVANCData(enabled, &tall));
    EXPECT_TRUE(enabled);
    EXPECT_FALSE(tall);
    QRB6VideoFormat back;
    ASSERT_TRUE(card.GetVideoFormat(back));
    EXPECT_EQ(back, QRB6_FORMAT_1080i_5994);
    EXPECT_TRUE(card.Writes(9).empty());  // the unit's board needs no register-9 write
    // A 2048-wide 1080 format with VANC reads back as the 1920-wide format of its rate.
    card.SetVideoFormat(QRB6_FORMAT_1080psf_2K_2400);
    card.SetEnableVANCData(true, false);
    ASSERT_TRUE(card.GetVideoFormat(back));
    EXPECT_EQ(back, QRB6_FORMAT_1080psf_2400);
    card.SetVideoFormat(QRB6_FORMAT_625_5000);
    card.SetEnableVANCData(true, true);
    ASSERT_TRUE(card.GetEnableVANCData(enabled, &tall));
    EXPECT_TRUE(enabled && tall);
}

TEST_F(CardFormats, HorizontalOneStepSettlesOnRegister18)
{
    card.SetVideoFormat(QRB6_FORMAT_1080i_5994);
    card.SetRegister14(0x08001000);
    card.calls.clear();
    ASSERT_TRUE(card.SetOutputHorizontalTiming(1));
    // Two past, register 18 read until it repeats its first value, then the wanted value.
    std::vector<std::pair<bool, ULWord>> seq;
    for (const RegCall& c : card.calls)
        if ((c.write && c.reg == 14) || (!c.write && c.reg == 18))
            seq.emplace_back(c.write, c.write ? c.value & 0xFFFF : 18);
    const std::vector<std::pair<bool, ULWord>> expected = {{true, 4099}, {false, 18}, {false, 18}, {true, 4097}};
    EXPECT_EQ(seq, expected);
    EXPECT_EQ(unit.Reg(14), 0x08001001u);
    // One step down goes two below first.
    card.calls.clear();
    ASSERT_TRUE(card.SetOutputHorizontalTiming(0));
    ASSERT_EQ(card.Writes(14).size(), 2u);
    EXPECT_EQ(card.Writes(14)[0].value & 0xFFFF, 4094u);
    EXPECT_EQ(unit.Reg(14), 0x08001000u);
}

TEST_F(CardFormats, SettleWaitIsBoundedWhenRegister18NeverRepeats)
{
    card.SetVideoFormat(QRB6_FORMAT_1080i_5994);
    card.SetRegister14(0x08001000);
    ULWord counter = 0;
    card.readHook = [&](ULWord reg, ULWord* word) {
        if (reg != 18)
            return false;
        *word = counter++;
        return true;
    };
    card.calls.clear();
    ASSERT_TRUE(card.SetOutputHorizontalTiming(1));
    EXPECT_EQ(card.Reads(18), 1001u);  // the first read and a bounded number of retries
    EXPECT_EQ(unit.Reg(14), 0x08001001u);  // the wanted value is written all the same
}

TEST_F(CardFormats, TimingClampsAndDirectWrites)
{
    card.SetVideoFormat(QRB6_FORMAT_525_5994);
    struct Case {
        int offset;
        ULWord low;
    } const horizontal[] = {{5, 4101}, {20000, 12288}, {-5000, 0}, {8192, 12288}, {-4096, 0}, {0, 4096}};
    for (const Case& c : horizontal) {
        card.SetRegister14(0x08001000);
        card.calls.clear();
        ASSERT_TRUE(card.SetOutputHorizontalTiming(c.offset));
        ASSERT_EQ(card.Writes(14).size(), c.low == 4096 ? 0u : 1u) << c.offset;
        EXPECT_EQ(unit.Reg(14), 0x08000000u | c.low) << c.offset;
        EXPECT_EQ(card.Reads(18), 0u);
    }
    card.SetRegister14(0x08001000);
    ASSERT_TRUE(card.SetOutputVerticalTiming(-2048));
    EXPECT_EQ(unit.Reg(14), 0x00001000u);
    int v = 0;
    ASSERT_TRUE(card.GetOutputVerticalTiming(v));
    EXPECT_EQ(v, -2048);
    ASSERT_TRUE(card.SetOutputVerticalTiming(1 << 30));
    EXPECT_EQ(unit.Reg(14) >> 16, 6144u);
    // Without a readable format there are no limits.
    card.SetVideoFormat(QRB6_FORMAT_UNKNOWN);
    EXPECT_FALSE(card.SetOutputHorizontalTiming(1));
    EXPECT_FALSE(card.GetOutputVerticalTiming(v));
}

TEST_F(CardFormats, FrameBufferFormatReferenceSourceAudioAndFrames)
{
    EXPECT_FALSE(card.SetFrameBufferFormat(2, QRB6_FBF_8BIT_QREZ));
    EXPECT_TRUE(card.SetFrameBufferFormat(1, QRB6FrameBufferFormat(17)));
    EXPECT_EQ(unit.Reg(1) & 0x5E, (1u << 1) | 0x40);
    QRB6FrameBufferFormat f;
    ASSERT_TRUE(card.GetFrameBufferFormat(1, f));
    EXPECT_EQ(f, 17u);

    unit.SetReg(1, unit.Reg(1) | 0x8000);
    EXPECT_TRUE(card.SetReferenceSource(2));
    EXPECT_EQ((unit.Reg(0) >> 10) & 7, 1u);
    unit.SetReg(1, unit.Reg(1) & ~0x8000u);
    EXPECT_TRUE(card.SetReferenceSource(2));
    EXPECT_EQ((unit.Reg(0) >> 10) & 7, 2u);
    EXPECT_FALSE(card.SetReferenceSource(0, true));  // virtual registers are not written

    unit.SetReg(24, 0x10000);
    EXPECT_TRUE(card.SetAudioChannelCount(16));
    ULWord n = 0;
    ASSERT_TRUE(card.GetAudioChannelCount(n));
    EXPECT_EQ(n, 16u);
    EXPECT_FALSE(card.SetAudioChannelCount(7));
    EXPECT_TRUE(card.SetAudioChannelCount(6));
    ASSERT_TRUE(card.GetAudioChannelCount(n));
    EXPECT_EQ(n, 6u);

    unit.SetReg(2, 4);
    unit.SetReg(3, 9);
    EXPECT_TRUE(card.SwapChannelFrames(1));
    EXPECT_EQ(unit.Reg(2), 9u);
    EXPECT_EQ(unit.Reg(3), 4u);

    // Channel 2 reads 7 then 6 and writes 7 first, then 6.
    unit.SetReg(6, 5);
    unit.SetReg(7, 11);
    card.calls.clear();
    EXPECT_TRUE(card.SwapChannelFrames(2));
    EXPECT_EQ(unit.Reg(6), 11u);
    EXPECT_EQ(unit.Reg(7), 5u);
    ASSERT_EQ(card.calls.size(), 4u);
    EXPECT_EQ(card.calls[0].reg, 7u);
    EXPECT_EQ(card.calls[1].reg, 6u);
    EXPECT_TRUE(card.calls[2].write);
    EXPECT_EQ(card.calls[2].reg, 7u);
    EXPECT_EQ(card.calls[3].reg, 6u);
}

TEST_F(CardFormats, BoardIdentityAndAddresses)
{
    EXPECT_EQ(card.GetBoardID(), 0x10207701u);
    EXPECT_EQ(card.GetBoardSubType(), 2u);
    EXPECT_TRUE(card.SetRegister0Bits20To21(1));
    EXPECT_EQ((unit.Reg(0) >> 20) & 3, 1u);
    uintptr_t r0 = 0, r14 = 0;
    ASSERT_TRUE(card.GetRegisterAddress(0, r0));
    ASSERT_TRUE(card.GetRegisterAddress(14, r14));
    EXPECT_EQ(r14 - r0, 56u);
    EXPECT_EQ(CQRB6Card::CountBoards(), 1u);

    // A card that is not open answers 0 and never aborts.
    CQRB6Card closed;
    EXPECT_EQ(closed.GetBoardID(), 0u);
    EXPECT_EQ(closed.GetBoardSubType(), 0u);
    EXPECT_FALSE(closed.SetRegister0Bits20To21(1));
}
