// Video formats and the video and timing controls on the simulated card.
#include "platform/sim/i2c_model.h"
#include "tests/sdk_formats/recording_card.h"

#include <gtest/gtest.h>

namespace {

// The unit is declared before the card, so it is built before the card opens on it and destroyed
// after the card.
class CardFormats : public ::testing::Test {
protected:
    kx9test::SimUnit unit;  // first: the card opens on it
    RecordingCard card;
};

// True for the format numbers that have assigned rows in kVideoFormatTable (1–21, 32–35 and
// 64–67); every other index below the count is expected to read back as no format.
bool Assigned(unsigned f) { return (f >= 1 && f <= 21) || (f >= 32 && f <= 35) || (f >= 64 && f <= 67); }

}  // namespace

TEST_F(CardFormats, EveryFormatSetsAndReadsBack)
{
    ASSERT_TRUE(card.BoardOpened());
    // Walks every index, including 0 and the gaps between assigned rows, so rows that write
    // register 0 but read back as unknown are covered too.
    for (unsigned f = 0; f < QRB6_FORMAT_COUNT; ++f) {
        SCOPED_TRACE(f);
        EXPECT_TRUE(card.SetVideoFormat(QRB6VideoFormat(f)));
        // Register 0 holds the format as split fields: standard in bits 7–9, geometry in bits 3–6,
        // the rate's low three bits in bits 0–2 with its fourth bit at bit 22, and the SMPTE 372
        // flag at bit 15.
        const ULWord reg0 = unit.Reg(0);
        const QRB6VideoFormatRow& row = kVideoFormatTable[f];
        EXPECT_EQ((reg0 >> 7) & 7, row.standard);
        EXPECT_EQ((reg0 >> 3) & 15, row.geometry);
        // A rate of 9 (0b1001), for example, puts 1 in bits 0–2 and its top bit in bit 22, and
        // this line joins them back into 9.
        EXPECT_EQ((reg0 & 7) | (((reg0 >> 22) & 1) << 3), row.rate);
        EXPECT_EQ((reg0 >> 15) & 1, row.smpte372);
        // Seeded with 99 so the check below shows that the getter writes 0 into back even when it
        // returns false.
        QRB6VideoFormat back = QRB6VideoFormat(99);
        // Format 0 and the unassigned rows carry standard 6, which reads back as no format.
        EXPECT_EQ(card.GetVideoFormat(back), Assigned(f));
        EXPECT_EQ(unsigned(back), Assigned(f) ? f : 0u);
    }
}

TEST_F(CardFormats, FormatsBeyondTheTableAreRefusedUnwritten)
{
    // A known format is set first, so the final readback can show that the refused calls left
    // register 0 as it was.
    card.SetVideoFormat(QRB6_FORMAT_720p_5000);
    card.calls.clear();
    // Both values lie past the table; the test expects them rejected before any register access,
    // which the empty call list then confirms.
    EXPECT_FALSE(card.SetVideoFormat(QRB6VideoFormat(68)));
    EXPECT_FALSE(card.SetVideoFormat(QRB6VideoFormat(0xFFFFFFFF)));
    EXPECT_TRUE(card.calls.empty());
    QRB6VideoFormat back;
    ASSERT_TRUE(card.GetVideoFormat(back));
    EXPECT_EQ(back, QRB6_FORMAT_720p_5000);
}

TEST_F(CardFormats, SetVideoFormatWritesRegister0FieldsInOrderAndLeavesTimingAlone)
{
    // Register 14 holds the output timing; seeding it lets the last check show that a change
    // without keepTiming leaves it alone.
    card.SetRegister14(0x0800100A);
    card.calls.clear();
    // Format 3 (1080i 60) has standard 0, geometry 0 and rate 3, which is where the expected field
    // values below come from.
    ASSERT_TRUE(card.SetVideoFormat(QRB6_FORMAT_1080i_6000, false));
    // Each register-0 write is a masked field write; the expected order is standard, geometry,
    // rate low bits, rate bit 3, then SMPTE 372.
    struct Field {
        ULWord mask, shift, value;
    } const expected[] = {{0x380, 7, 0}, {0x78, 3, 0}, {0x7, 0, 3}, {0x400000, 22, 0}, {0x8000, 15, 0}};
    const auto writes = card.Writes(0);
    // Exactly five writes are expected, so an extra or merged write fails here before the
    // per-field checks.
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
    // Register 14 encodes the horizontal offset as its low half minus 4096 and the vertical offset
    // as its high half minus 2048, so 0x08001000 means both offsets are zero.
    card.SetVideoFormat(QRB6_FORMAT_1080i_5994);
    card.SetRegister14(0x08001000);
    ASSERT_TRUE(card.SetOutputHorizontalTiming(7));
    ASSERT_TRUE(card.SetOutputVerticalTiming(-3));
    // With keepTiming true, the offsets set under the old format must survive the change to the
    // new one.
    ASSERT_TRUE(card.SetVideoFormat(QRB6_FORMAT_720p_5994, true));
    int h = 0, v = 0;
    ASSERT_TRUE(card.GetOutputHorizontalTiming(h));
    ASSERT_TRUE(card.GetOutputVerticalTiming(v));
    EXPECT_EQ(h, 7);
    EXPECT_EQ(v, -3);
    // 7 + 4096 = 4103 in the low half and -3 + 2048 = 2045 in the high half.
    EXPECT_EQ(unit.Reg(14), (2045u << 16) | 4103u);
}

TEST_F(CardFormats, VANCGeometryKeepsTheFormat)
{
    card.SetVideoFormat(QRB6_FORMAT_1080i_5994);
    // Enabling VANC switches the frame geometry to the VANC form of the format's geometry, while
    // GetVideoFormat must still report the original format.
    ASSERT_TRUE(card.SetEnableVANCData(true, false));
    QRB6FrameGeometry g;
    ASSERT_TRUE(card.GetFrameGeometry(g));
    EXPECT_EQ(g, QRB6_FG_1080_VANC);
    bool enabled = false, tall = true;
    // tall is seeded true so the check sees the getter clear it for the short VANC mode.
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
    // A one-step move from 0 to 1 does not write 4097 at once: the test expects a write two past
    // the target (4099), register 18 read until it repeats, then 4097.
    ASSERT_TRUE(card.SetOutputHorizontalTiming(1));
    // Two past, register 18 read until it repeats its first value, then the wanted value.
    std::vector<std::pair<bool, ULWord>> seq;
    // Keeps only register-14 writes and register-18 reads, with each write cut to its low half, so
    // other traffic does not affect the comparison.
    for (const RegCall& c : card.calls)
        if ((c.write && c.reg == 14) || (!c.write && c.reg == 18))
            seq.emplace_back(c.write, c.write ? c.value & 0xFFFF : 18);
    const std::vector<std::pair<bool, ULWord>> expected = {{true, 4099}, {false, 18}, {false, 18}, {true, 4097}};
    EXPECT_EQ(seq, expected);
    EXPECT_EQ(unit.Reg(14), 0x08001001u);
    // One step down goes two below first.
    card.calls.clear();
    // Going down from 1 to 0, the overshoot is 4094, two below the target 4096, followed by 4096
    // itself.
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
    // The hook answers every register-18 read with a new value, so the settle loop never sees a
    // repeat and can only stop at its limit.
    card.readHook = [&](ULWord reg, ULWord* word) {
        if (reg != 18)
            return false;
        *word = counter++;
        return true;
    };
    card.calls.clear();
    ASSERT_TRUE(card.SetOutputHorizontalTiming(1));
    // 1001 reads means the first read plus 1000 retries.
    EXPECT_EQ(card.Reads(18), 1001u);      // the first read and a bounded number of retries
    EXPECT_EQ(unit.Reg(14), 0x08001001u);  // the wanted value is written all the same
}

TEST_F(CardFormats, TimingClampsAndDirectWrites)
{
    // Under format 525 the horizontal offset is expected to range from -4096 to 8192, which is 0
    // to 12288 in the low half.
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
        // Moves larger than one step are written directly, with no register-18 settle read.
        EXPECT_EQ(card.Reads(18), 0u);
    }
    card.SetRegister14(0x08001000);
    // -2048 is the bottom of the vertical range and lands as 0 in the high half, while the
    // horizontal half keeps 4096.
    ASSERT_TRUE(card.SetOutputVerticalTiming(-2048));
    EXPECT_EQ(unit.Reg(14), 0x00001000u);
    int v = 0;
    ASSERT_TRUE(card.GetOutputVerticalTiming(v));
    EXPECT_EQ(v, -2048);
    ASSERT_TRUE(card.SetOutputVerticalTiming(1 << 30));
    // An offset of 2^30 is clamped, so the high half reads 6144, which is +4096 over the 2048
    // centre.
    EXPECT_EQ(unit.Reg(14) >> 16, 6144u);
    // Without a readable format there are no limits.
    card.SetVideoFormat(QRB6_FORMAT_UNKNOWN);
    // Both the horizontal setter and the vertical getter return false instead of falling back to a
    // default range.
    EXPECT_FALSE(card.SetOutputHorizontalTiming(1));
    EXPECT_FALSE(card.GetOutputVerticalTiming(v));
}

TEST_F(CardFormats, FrameBufferFormatReferenceSourceAudioAndFrames)
{
    // Only channel 1 accepts a frame-buffer format here; channel 2 is refused.
    EXPECT_FALSE(card.SetFrameBufferFormat(2, QRB6_FBF_8BIT_QREZ));
    EXPECT_TRUE(card.SetFrameBufferFormat(1, QRB6FrameBufferFormat(17)));
    // 17 is 16 + 1: the value's low four bits go to bits 1–4 (1 << 1), and its bit 4 goes to bit 6
    // (0x40), so the checked mask is 0x5E.
    EXPECT_EQ(unit.Reg(1) & 0x5E, (1u << 1) | 0x40);
    QRB6FrameBufferFormat f;
    ASSERT_TRUE(card.GetFrameBufferFormat(1, f));
    EXPECT_EQ(f, 17u);

    // With bit 15 of register 1 set, reference source 2 is expected as 1 in register-0 bits 10–12;
    // with the bit clear, as 2.
    unit.SetReg(1, unit.Reg(1) | 0x8000);
    EXPECT_TRUE(card.SetReferenceSource(2));
    EXPECT_EQ((unit.Reg(0) >> 10) & 7, 1u);
    unit.SetReg(1, unit.Reg(1) & ~0x8000u);
    EXPECT_TRUE(card.SetReferenceSource(2));
    EXPECT_EQ((unit.Reg(0) >> 10) & 7, 2u);
    EXPECT_FALSE(card.SetReferenceSource(0, true));  // virtual registers are not written

    // With bit 16 of register 24 set, the test expects counts 16 and 6 to be accepted and 7
    // refused, and the getter to report the last accepted count.
    unit.SetReg(24, 0x10000);
    EXPECT_TRUE(card.SetAudioChannelCount(16));
    ULWord n = 0;
    ASSERT_TRUE(card.GetAudioChannelCount(n));
    EXPECT_EQ(n, 16u);
    EXPECT_FALSE(card.SetAudioChannelCount(7));
    EXPECT_TRUE(card.SetAudioChannelCount(6));
    ASSERT_TRUE(card.GetAudioChannelCount(n));
    EXPECT_EQ(n, 6u);

    // Channel 1's two frame numbers live in registers 2 and 3, and a swap exchanges them.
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
    // Exactly two reads and two writes are expected, with no other register traffic.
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
    // Registers are 32-bit words laid out one after another, so register 14 sits 14 × 4 = 56 bytes
    // after register 0.
    EXPECT_EQ(r14 - r0, 56u);
    // CountBoards is static and is expected to find the one simulated unit.
    EXPECT_EQ(CQRB6Card::CountBoards(), 1u);
    // Both channels' frames lie at the base of the one frame-buffer window, whatever the frame.
    uintptr_t base = 0, ch1 = 1, ch2 = 2;
    ASSERT_TRUE(card.SetChannelFrameA(1, 5));
    ASSERT_TRUE(card.GetFrameBufferAddress(1, ch1));
    ASSERT_TRUE(card.GetFrameBufferAddress(2, ch2));
    ASSERT_TRUE(card.GetFrameBufferBase(base));
    EXPECT_NE(base, 0u);
    EXPECT_EQ(ch1, base);
    EXPECT_EQ(ch2, base);

    // A card that is not open answers 0 and never aborts.
    CQRB6Card closed;
    EXPECT_EQ(closed.GetBoardID(), 0u);
    EXPECT_EQ(closed.GetBoardSubType(), 0u);
    EXPECT_FALSE(closed.SetRegister0Bits20To21(1));
}

namespace {

// One register field as the register tables name it: its accessors, register, mask and shift.
struct FieldRow {
    // The name SCOPED_TRACE prints when a row fails.
    const char* name;
    // The setter takes the field's value unshifted, which is why the test passes mask >> shift.
    bool (CQRB6Card::*set)(ULWord);
    bool (CQRB6Card::*get)(ULWord*);  // null where the field has no getter
    // The register index, the field's mask in place and the position of its lowest bit.
    ULWord reg, mask, shift;
};

// Builds a row from the setter and getter names; the static_cast fixes the getter's type to the
// ULWord* form, so the member pointer resolves even where the name has several overloads.
#define FIELD(S, G, reg, mask, shift)                                                                   \
    {                                                                                                   \
#S, &CQRB6Card::S, static_cast < bool (CQRB6Card::*)(ULWord*)>(&CQRB6Card::G), reg, mask, shift \
    }
// Row for a field with a setter only; get stays null, and the readback half of the loop is
// skipped.
#define FIELD_SET(S, reg, mask, shift)               \
    {                                                \
#S, &CQRB6Card::S, nullptr, reg, mask, shift \
    }

// Every row is checked by one loop, so adding a field needs only a row here with its register,
// in-place mask and shift.
const FieldRow kFields[] = {
    // Register 0 and the audio, VANC and analog-output fields of the video and timing controls.
    FIELD(SetRegister0Bit12, GetRegister0Bit12, 0, 0x1000, 12),
    FIELD(SetSMPTE372, GetSMPTE372, 0, 0x8000, 15),
    FIELD(SetRegister0Bits16To19, GetRegister0Bits16To19, 0, 0xF0000, 16),
    FIELD(SetColorLUTBank, GetColorLUTBank, 0, 0xC0000000, 30),
    FIELD(SetChannel1ControlBit5, GetChannel1ControlBit5, 1, 0x20, 5),
    FIELD(SetAudioControlBit3, GetAudioControlBit3, 24, 0x8, 3),
    FIELD(SetAudioControlBit18, GetAudioControlBit18, 24, 0x40000, 18),
    FIELD(SetAudioSRCBypass, GetAudioSRCBypass, 24, 0x80000, 19),
    FIELD(SetAudioLargeBuffer, GetAudioLargeBuffer, 24, 0x80000000, 31),
    FIELD(SetAudioInputControlBit16, GetAudioInputControlBit16, 25, 0x10000, 16),
    FIELD(SetAudioInputControlBit22, GetAudioInputControlBit22, 25, 0x400000, 22),
    FIELD(SetVANCControl, GetVANCControl, 9, 0x1800, 11),
    FIELD(SetRegister48Bit4, GetRegister48Bit4, 48, 0x10, 4),
    FIELD(SetSDCompositeOutputFormat, GetSDCompositeOutputFormat, 128, 0x1F, 0),
    FIELD(SetRegister128HighByte, GetRegister128HighByte, 128, 0xFF000000, 24),
    // SDI outputs, converters, analog output and channel 1's bit 15.
    FIELD(SetSDIOut1Standard, GetSDIOut1Standard, 129, 0x7, 0),
    FIELD(SetSDIOut1Bits4To5, GetSDIOut1Bits4To5, 129, 0x30, 4),
    FIELD(SetSDIOut1Bits24To31, GetSDIOut1Bits24To31, 129, 0xFF000000, 24),
    FIELD(SetSDIOut2Standard, GetSDIOut2Standard, 130, 0x7, 0),
    FIELD(SetSDIOut2Bits4To5, GetSDIOut2Bits4To5, 130, 0x30, 4),
    FIELD(SetSDIOut2Bits24To31, GetSDIOut2Bits24To31, 130, 0xFF000000, 24),
    FIELD(SetConverterInputStandard, GetConverterInputStandard, 131, 0x7, 0),
    FIELD(SetDownConvertMode, GetDownConvertMode, 131, 0x30, 4),
    FIELD(SetConverterControlBit6, GetConverterControlBit6, 131, 0x40, 6),
    FIELD(SetUpConvertMode, GetUpConvertMode, 131, 0x700, 8),
    FIELD(SetConverterOutputStandard, GetConverterOutputStandard, 131, 0x7000, 12),
    FIELD(SetUpConvertLine21Mode, GetUpConvertLine21Mode, 131, 0x30000, 16),
    FIELD(SetSDAspectConvertMode, GetSDAspectConvertMode, 131, 0x700000, 20),
    FIELD(SetConverter2InputStandard, GetConverter2InputStandard, 168, 0x7, 0),
    FIELD(SetConverter2DownConvertMode, GetConverter2DownConvertMode, 168, 0x30, 4),
    FIELD(SetConverter2ControlBit6, GetConverter2ControlBit6, 168, 0x40, 6),
    FIELD(SetConverter2OutputStandard, GetConverter2OutputStandard, 168, 0x7000, 12),
    FIELD(SetConverter2SDAspectConvertMode, GetConverter2SDAspectConvertMode, 168, 0x700000, 20),
    FIELD(SetAnalogOutputBits8To9, GetAnalogOutputBits8To9, 128, 0x300, 8),
    FIELD(SetChannel1ControlBit15, GetChannel1ControlBit15, 1, 0x8000, 15),
    // Product fields of the unit's FPGA.
    FIELD(SetAnalogAudioLevel, GetAnalogAudioLevel, 24, 0x60000000, 29),
    FIELD(SetTestToneEnable, GetTestToneEnable, 24, 0x2, 1),
    FIELD(SetTestToneFrequency, GetTestToneFrequency, 24, 0x80, 7),
    FIELD(SetAnalogInputMode, GetAnalogInputMode, 82, 0x1F, 0),
    FIELD(SetProcAmpYGain, GetProcAmpYGain, 84, 0xFFF, 0),
    FIELD(SetProcAmpChromaCoefficient1, GetProcAmpChromaCoefficient1, 84, 0xFFF0000, 16),
    FIELD(SetProcAmpChromaCoefficient2, GetProcAmpChromaCoefficient2, 85, 0xFFF, 0),
    FIELD(SetProcAmpChromaCoefficient3, GetProcAmpChromaCoefficient3, 85, 0xFFF0000, 16),
    FIELD(SetProcAmpChromaCoefficient4, GetProcAmpChromaCoefficient4, 86, 0xFFF, 0),
    FIELD(SetProcAmpYOffset, GetProcAmpYOffset, 86, 0xFFF0000, 16),
    FIELD(SetAudioDelay, GetAudioDelay, 87, 0x1FFF, 0),
    // Register 90 belongs to the I2C masters' model: its fields are checked against it below.
    FIELD(SetI2CMaster0DeviceAddress, GetI2CMaster0DeviceAddress, 91, 0xFF, 0),
    FIELD(SetI2CMaster0RegisterNumber, GetI2CMaster0RegisterNumber, 91, 0xFF00, 8),
    FIELD_SET(SetI2CMaster0WriteData, 92, 0xFF, 0),
    FIELD(SetI2CMaster1DeviceAddress, GetI2CMaster1DeviceAddress, 93, 0xFF, 0),
    FIELD(SetI2CMaster1RegisterNumber, GetI2CMaster1RegisterNumber, 93, 0xFF00, 8),
    FIELD_SET(SetI2CMaster1WriteData, 94, 0xFF, 0),
    FIELD(SetReferenceSyncSelect, GetReferenceSyncSelect, 95, 0xF, 0),
    FIELD(SetRegister95Bit14, GetRegister95Bit14, 95, 0x4000, 14),
    FIELD(SetFreezeOutput, GetFreezeOutput, 95, 0x8000, 15),
    FIELD(SetProcAmpInputSelect, GetProcAmpInputSelect, 95, 0xFF0000, 16),
    FIELD(SetCompositeOutInputSelect, GetCompositeOutInputSelect, 95, 0xFF000000, 24),
    FIELD(SetRegister125Bits0To2, GetRegister125Bits0To2, 125, 0x7, 0),
    FIELD(SetRegister125Bits4To5, GetRegister125Bits4To5, 125, 0x30, 4),
    FIELD(SetRegister125Bit28, GetRegister125Bit28, 125, 0x10000000, 28),
    FIELD(SetRegister125Bit29, GetRegister125Bit29, 125, 0x20000000, 29),
    FIELD(SetRegister125Bit30, GetRegister125Bit30, 125, 0x40000000, 30),
    FIELD(SetRegister127Bits4To5, GetRegister127Bits4To5, 127, 0x30, 4),
    FIELD(SetRegister127Bit28, GetRegister127Bit28, 127, 0x10000000, 28),
    FIELD(SetComponentOutputFormat, GetComponentOutputFormat, 128, 0x1F00, 8),
    FIELD(SetDownConvertAFDAuto, GetDownConvertAFDAuto, 167, 0x1000000, 24),
    FIELD(SetDownConvertAFDHoldLast, GetDownConvertAFDHoldLast, 167, 0x2000000, 25),
    FIELD(SetConverter2DownConvertAFDAuto, GetConverter2DownConvertAFDAuto, 167, 0x10000000, 28),
    FIELD(SetConverter2DownConvertAFDHoldLast, GetConverter2DownConvertAFDHoldLast, 167, 0x20000000, 29),
    FIELD(SetSDIOut1AFDCode, GetSDIOut1AFDCode, 171, 0xF, 0),
    FIELD(SetSDIOut1AFDAspectRatio, GetSDIOut1AFDAspectRatio, 171, 0x10, 4),
    FIELD(SetSDIOut1AFDInsertMode, GetSDIOut1AFDInsertMode, 171, 0x3000, 12),
    FIELD(SetSDIOut1AFDLine, GetSDIOut1AFDLine, 171, 0x7FF0000, 16),
    FIELD(SetSDIOut2AFDCode, GetSDIOut2AFDCode, 172, 0xF, 0),
    FIELD(SetSDIOut2AFDAspectRatio, GetSDIOut2AFDAspectRatio, 172, 0x10, 4),
    FIELD(SetSDIOut2AFDInsertMode, GetSDIOut2AFDInsertMode, 172, 0x3000, 12),
    FIELD(SetSDIOut2AFDLine, GetSDIOut2AFDLine, 172, 0x7FF0000, 16),
    FIELD_SET(SetAudioChannel1Level, 173, 0x3FF, 0),
    FIELD_SET(SetAudioChannel1PhaseInvert, 173, 0x8000, 15),
    FIELD_SET(SetAudioChannel1Source, 173, 0x1F0000, 16),
    FIELD_SET(SetAudioChannel1Mute, 173, 0x80000000, 31),
    FIELD_SET(SetAudioChannel4Source, 176, 0x1F0000, 16),
    FIELD_SET(SetAudioChannel8Level, 180, 0x3FF, 0),
    FIELD_SET(SetAudioChannel8PhaseInvert, 180, 0x8000, 15),
    FIELD_SET(SetAudioChannel8Source, 180, 0x1F0000, 16),
    FIELD_SET(SetAudioChannel8Mute, 180, 0x80000000, 31),
};

#undef FIELD
#undef FIELD_SET

}  // namespace

TEST_F(CardFormats, EveryFieldWritesItsOwnBitsAndReadsThemBack)
{
    // Each nibble of 0xA5A5A5A5 holds both set and clear bits, so a write that touches any bit
    // outside the mask changes the word and fails the comparison.
    constexpr ULWord kBackground = 0xA5A5A5A5;
    for (const FieldRow& f : kFields) {
        SCOPED_TRACE(f.name);
        // The field's all-ones value before shifting: mask 0xF0000 with shift 16 gives 0xF.
        const ULWord ones = f.mask >> f.shift;
        unit.SetReg(f.reg, kBackground);
        ASSERT_TRUE((card.*f.set)(ones));
        // Setting all ones must set exactly the mask bits and keep every other background bit.
        EXPECT_EQ(unit.Reg(f.reg), kBackground | f.mask);
        ASSERT_TRUE((card.*f.set)(0));
        EXPECT_EQ(unit.Reg(f.reg), kBackground & ~f.mask);
        if (f.get) {
            // The getter reads from the inverted background, so its answer differs from what the
            // setter just left and must come from the register itself.
            unit.SetReg(f.reg, ~kBackground);
            ULWord v = 0xDEAD;
            ASSERT_TRUE((card.*f.get)(&v));
            // With mask 0x1000 and shift 12, for example: ~0xA5A5A5A5 is 0x5A5A5A5A, bit 12 is
            // set, so the expected value is 1.
            EXPECT_EQ(v, (~kBackground & f.mask) >> f.shift);
        }
    }
}

TEST_F(CardFormats, FieldsWithSelectorsLogicOrNoWriteOnTheUnit)
{
    // Status reads of the product fields.
    unit.SetReg(92, 0xABCD);
    ULWord v = 0;
    // The read data is bits 8–15 of register 92, so 0xABCD gives 0xAB.
    ASSERT_TRUE(card.GetI2CMaster0ReadData(&v));
    EXPECT_EQ(v, 0xABu);
    // Register 90: each go bit starts a transfer of its own master and kind; busy and error are
    // the masters' own bits.
    plat::sim::i2c::I2CState& bus = plat::sim::i2c::State(unit.Shared());
    // The go bits are set in the order master 0 write, master 0 read, master 1 write, master 1
    // read, so transfer i has master i / 2 and kind i % 2.
    ASSERT_TRUE(card.SetI2CMaster0WriteGo(1));
    ASSERT_TRUE(card.SetI2CMaster0ReadGo(1));
    ASSERT_TRUE(card.SetI2CMaster1WriteGo(1));
    ASSERT_TRUE(card.SetI2CMaster1ReadGo(1));
    const auto transfers = plat::sim::i2c::LogSnapshot(bus);
    ASSERT_EQ(transfers.size(), 4u);
    for (unsigned i = 0; i < 4; ++i) {
        EXPECT_EQ(transfers[i].master, i / 2);
        EXPECT_EQ(transfers[i].kind, i % 2);
    }
    // busyLoads and error are seeded straight into the I2C model's shared state, so the getters
    // are tested only on reading them.
    bus.master[0].busyLoads.store(1);
    bus.master[1].error.store(1);
    ASSERT_TRUE(card.GetI2CMaster0Busy(&v));
    EXPECT_EQ(v, 1u);
    ASSERT_TRUE(card.GetI2CMaster1Error(&v));
    EXPECT_EQ(v, 1u);
    ASSERT_TRUE(card.GetI2CMaster0Error(&v));
    EXPECT_EQ(v, 1u);  // no device at address 0
    // 0x9B splits into code 0xB in bits 0–3, the aspect-ratio bit at bit 4 and the presence bit at
    // bit 7, and 0x9B has both of those set.
    unit.SetReg(167, 0x9B);
    ASSERT_TRUE(card.GetInputAFDCode(&v));
    EXPECT_EQ(v, 0xBu);
    ASSERT_TRUE(card.GetInputAFDAspectRatio(&v));
    EXPECT_EQ(v, 1u);
    ASSERT_TRUE(card.GetInputAFDPresent(&v));
    EXPECT_EQ(v, 1u);

    // Register pair 132/134: selector 0 addresses 132, any other 134.
    unit.SetReg(132, 0x15000000);
    unit.SetReg(134, 0x2A000000);
    ASSERT_TRUE(card.GetControlPairBits24To29(0, &v));
    EXPECT_EQ(v, 0x15u);
    ASSERT_TRUE(card.GetControlPairBits24To29(1, &v));
    EXPECT_EQ(v, 0x2Au);
    // Selector 7 is nonzero, so it addresses register 134; the 5 lands in bits 8–10 beside the
    // seeded 0x2A in bits 24–29.
    ASSERT_TRUE(card.SetControlPairBits8To10(7, 5));
    EXPECT_EQ(unit.Reg(134), 0x2A000500u);
    // Register 64 for channel 2, register 29 for any other channel.
    ASSERT_TRUE(card.SetChannelHighByte(2, 0x12));
    ASSERT_TRUE(card.SetChannelHighByte(3, 0x34));
    EXPECT_EQ(unit.Reg(64) >> 24, 0x12u);
    EXPECT_EQ(unit.Reg(29) >> 24, 0x34u);

    // Channel 1's bit 14 reads as 0 or 1.
    unit.SetReg(1, 0x4000);
    ASSERT_TRUE(card.GetChannel1ControlBit14(&v));
    EXPECT_EQ(v, 1u);

    // Virtual registers are read through the driver and never written on the unit's board.
    unit.Shared().vreg[200].store(77);
    // The model's request log length is taken before the refused set, and an equal length
    // afterwards shows that the set made no request.
    const size_t before = unit.card->LogSnapshot().size();
    EXPECT_FALSE(card.SetVirtualRegister10200(5));
    EXPECT_EQ(unit.card->LogSnapshot().size(), before);
    // The test seeded index 200 of the shared virtual-register array, and GetVirtualRegister10200
    // is expected to return that value.
    ASSERT_TRUE(card.GetVirtualRegister10200(&v));
    EXPECT_EQ(v, 77u);
}

TEST_F(CardFormats, AnalogOutputChangeRestoresTheProcAmpAfterFourVerticals)
{
    // Instant mode is set before the call, and the test then expects the whole request sequence in
    // the log as soon as the setter returns.
    unit.card->SetMode(plat::sim::card::kModeInstant);
    const size_t before = unit.card->LogSnapshot().size();
    unit.SetReg(128, 0xFFFFFFFF);
    ASSERT_TRUE(card.SetAnalogOutputBits16To20(3));
    // Bits 16–20 of the all-ones word are cleared and 3 is placed there: 0xFFFFFFFF & ~0x1F0000 |
    // 0x30000 = 0xFFE3FFFF.
    EXPECT_EQ(unit.Reg(128), 0xFFE3FFFFu);
    const auto log = unit.card->LogSnapshot();
    // Five requests are expected: four vertical-interrupt waits, each logged with words 0 and 43,
    // then one proc-amp restore.
    ASSERT_EQ(log.size() - before, 5u);
    for (size_t i = before; i < before + 4; ++i) {
        EXPECT_EQ(log[i].request, plat::sim::card::kReqWaitForInterrupt);
        EXPECT_EQ(log[i].words[0], 0u);
        EXPECT_EQ(log[i].words[1], 43u);
    }
    EXPECT_EQ(log[before + 4].request, plat::sim::card::kReqRestoreProcamp);
    // The restore's failure is the result.
    plat::sim::card::ArmFault(unit.Shared().requestFault[plat::sim::card::kReqRestoreProcamp], EIO, 0, 1);
    EXPECT_FALSE(card.SetAnalogOutputBits16To20(1));
}
