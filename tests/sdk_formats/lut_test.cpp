// Colour look-up table curves against the ITU-R BT.709 transfer characteristic, the LUT loader and
// the converter's coefficient packing, on the simulated card.
#include "qrb6projects/classes/lut.h"
#include "tests/sdk_formats/recording_card.h"

#include <gtest/gtest.h>
#include <cmath>

namespace {

// ITU-R BT.709 opto-electronic transfer characteristic, as the recommendation states it.
double BT709(double light) { return light < 0.018 ? 4.5 * light : 1.099 * std::pow(light, 0.45) - 0.099; }

// Window w occupies 512 registers from 512 * (w + 1), so entry 300 of window 0 is register 812.
class Luts : public ::testing::Test {
protected:
    ULWord LutWord(unsigned window, unsigned i) { return unit.Reg(512 * (window + 1) + i); }
    kx9test::SimUnit unit;
    RecordingCard card;
};

}  // namespace

TEST(ColorCurves, TransferCurveIsBT709OfAPowerLawAndItsInverseUndoesIt)
{
    double fwd[1024], inv[1024];
    BuildColorLUTCurve(QRB6_LUT_TRANSFER, false, fwd);
    BuildColorLUTCurve(QRB6_LUT_TRANSFER, true, inv);
    for (unsigned i = 0; i < 1024; ++i) {
        const double x = i / 1023.0;
        // x is the code normalised to 0..1, so i = 1023 gives x = 1.
        EXPECT_NEAR(fwd[i], 1023.0 * BT709(std::pow(x, 1.8)), 1e-9) << i;
        // inverse(forward(x)) returns to x within a code
        const double y = fwd[i] / 1023.0;
        // 0.081 is 4.5 × 0.018, where BT.709's linear segment ends on the output side, so values
        // below it are inverted by dividing by 4.5.
        const double d = y >= 0.081 ? std::pow((y + 0.099) / 1.099, 1 / 0.45) : y / 4.5;
        EXPECT_NEAR(1023.0 * std::pow(d, 1 / 1.8), double(i), 1e-6);
    }
    EXPECT_NEAR(fwd[0], 0.0, 1e-12);
    EXPECT_NEAR(fwd[1023], 1023.0, 1e-9);
    EXPECT_NEAR(inv[1023], 1023.0, 1e-9);
    double lin[1024], pw[1024];
    BuildColorLUTCurve(QRB6_LUT_LINEAR, true, lin);
    BuildColorLUTCurve(QRB6_LUT_POWER, false, pw);
    // The linear curve is the identity: entry 700 holds 700.0.
    EXPECT_EQ(lin[700], 700.0);
    EXPECT_EQ(pw[0], 0.0);
    EXPECT_NEAR(pw[1023], 1023.0, 1e-9);
    // The power curve uses exponent 9/11 on the normalised code.
    EXPECT_NEAR(pw[512], 1023.0 * std::pow(512 / 1023.0, 9.0 / 11.0), 1e-9);
}

TEST(ColorCurves, CoefficientPacking13Bit)
{
    EXPECT_EQ(PackCSCCoefficient13(5), 0x801u);
    // 0x1FFF is the largest 13-bit value, so the round trip covers the whole field.
    for (ULWord c : {0u, 1u, 2u, 3u, 5u, 1024u, 0x1FFFu}) {
        EXPECT_EQ(UnpackCSCCoefficient13(PackCSCCoefficient13(c)), c);
    }
    // Values below the range clamp to 0 and values above it clamp to 1023.
    EXPECT_EQ(ClampValue(0, -3, 1023), 0);
    EXPECT_EQ(ClampValue(0, 2000, 1023), 1023);
    // -3 and 2000 clamp to 0 and 1023; the word is 0 except for 1023 in bits 22-31. NaN and 1e300
    // give the same word.
    EXPECT_EQ(PackColorLUTWord(-3.0, 2000.0), 1023u << 22);
    EXPECT_EQ(PackColorLUTWord(std::nan(""), 1e300), 1023u << 22);
}

TEST_F(Luts, CoefficientsInTheirRegisterFields)
{
    ULWord coef[10] = {5, 5, 0, 0, 0, 0, 0, 0, 0, 7};
    ASSERT_TRUE(card.SetCSCCoefficients13(coef, 1));
    // Set 1 writes registers 142-146, two coefficients per register, in bits 0-12 and 14-26.
    EXPECT_EQ(unit.Reg(142) & 0x1FFF, 0x801u);
    EXPECT_EQ((unit.Reg(142) >> 14) & 0x1FFF, 5u);
    EXPECT_EQ(coef[0], 0x801u);  // packed in the caller's array
    // coef[9] lands in the high field of register 146, the fifth register of the set.
    EXPECT_EQ((unit.Reg(146) >> 14) & 0x1FFF, 7u);
    ULWord back[10] = {};
    ASSERT_TRUE(card.GetCSCCoefficients13(back, 1));
    // The getter returns unpacked values, so coef[0] reads back as 5.
    EXPECT_EQ(back[0], 5u);
    EXPECT_EQ(back[1], 5u);
    EXPECT_EQ(back[9], 7u);

    const ULWord plain[10] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 0x7FF};
    ASSERT_TRUE(card.SetCSCCoefficients(plain, 2));
    // Set 2 uses registers 147-151 with two 16-bit halves: element 2k goes in the low half and
    // element 2k+1 in the high half.
    EXPECT_EQ(unit.Reg(147), 1u | (2u << 16));
    EXPECT_EQ(unit.Reg(151), 9u | (0x7FFu << 16));
    unit.SetReg(142, 1u << 28);
    // 9 is a marker, so a getter that left bit unchanged would fail the check.
    ULWord bit = 9;
    EXPECT_TRUE(card.GetCSCControlBit28(&bit, 1));
    EXPECT_EQ(bit, 1u);
}

TEST_F(Luts, LoaderClampsAndSelectsTheBank)
{
    double table[1024];
    for (unsigned i = 0; i < 1024; ++i)
        table[i] = i % 2 ? 2000.0 : -3.0;
    ASSERT_TRUE(card.LoadColorLUT(table, 2, 1));
    // LoadColorLUT(table, 2, 1) leaves 3 in bits 30-31 of register 0.
    EXPECT_EQ(unit.Reg(0) >> 30, 3u);
    for (unsigned w = 0; w < 3; ++w) {
        // 1024 entries fill 512 words per window, two per word, so 511 is the last word.
        EXPECT_EQ(LutWord(w, 0), 1023u << 22);
        EXPECT_EQ(LutWord(w, 511), 1023u << 22);
    }
}

TEST_F(Luts, FormatChangesNeverTouchTheTablesAndChannelOneLoadsByMode)
{
    card.calls.clear();
    EXPECT_TRUE(card.UpdateColorLUTs(QRB6_FORMAT_1080i_5994, 0));
    EXPECT_TRUE(card.UpdateCSCMatrixSelect(QRB6_FORMAT_1080i_5994, 2));
    // calls is empty only if neither update reads or writes any register.
    EXPECT_TRUE(card.calls.empty());
    EXPECT_TRUE(card.UpdateCSCMatrixSelect(QRB6_FORMAT_1080i_5994, 1));  // the unit's matrix is fixed
    EXPECT_TRUE(card.calls.empty());

    // LUT mode 1 (automatic): 625 lines get the power-law curves.
    int err = 0;
    ASSERT_TRUE(unit.card->DriverWrite(10043, 1, &err));
    ASSERT_TRUE(card.UpdateColorLUTs(QRB6_FORMAT_625_5000, 1));
    double inv[1024];
    BuildColorLUTCurve(QRB6_LUT_POWER, true, inv);
    EXPECT_EQ(unit.Reg(0) >> 30, 3u);      // channel 2's inverse bank was loaded last
    EXPECT_EQ(card.Writes(0).size(), 4u);  // one bank select per load: both channels, both directions
    for (unsigned w = 0; w < 3; ++w) {
        // Word i packs entries 2i and 2i+1, so word 300 holds entries 600 and 601.
        EXPECT_EQ(LutWord(w, 300), PackColorLUTWord(inv[600], inv[601]));
    }
    // Mode 0 leaves the tables alone.
    ASSERT_TRUE(unit.card->DriverWrite(10043, 0, &err));
    card.calls.clear();
    ASSERT_TRUE(card.UpdateColorLUTs(QRB6_FORMAT_1080i_5994, 1));
    // Mode 0 makes no writes to register 0, so no bank is loaded.
    EXPECT_EQ(card.Writes(0).size(), 0u);
}
