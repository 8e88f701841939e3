// Conversion modes of the two converters, the AFD inserted into the SDI outputs, and the incoming
// AFD as `kx9sim input afd` sets it.
#include "child/kx9/features/convert_mode.h"
#include "tests/features_output/output_fixture.h"

#include <filesystem>
#include <map>
#include <string>

namespace {

using Convert = CFeature_KX9_Switcher_ConvertMode;

// What each 4-bit AFD code means, as SMPTE ST 2016-1 defines it (for a 4:3 or 16:9 coded frame).
const std::map<std::string, uint32_t> kAFDMeaning = {
    {"box 16:9 (top)", 2},
    {"box 14:9 (top)", 3},
    {"box > 16:9 (center)", 4},
    {"full frame", 8},
    {"4:3 (center)", 9},
    {"16:9 (center)", 10},
    {"14:9 (center)", 11},
    {"4:3 with shoot and protect 14:9 center", 13},
    {"16:9 with shoot and protect 14:9 center", 14},
    {"16:9 with shoot and protect 4:3 center", 15},
};

// Holds one output's AFD insert fields as unpacked from its register. The defaulted == lets
// EXPECT_EQ compare all four.
struct AFD {
    uint32_t mode, aspect, code, line;
    bool operator==(const AFD&) const = default;
};

// Prints all four fields, so a failed comparison shows which one differs.
std::ostream& operator<<(std::ostream& os, const AFD& a)
{
    return os << "{mode " << a.mode << ", aspect " << a.aspect << ", code " << a.code << ", line " << a.line << "}";
}

class ConvertMode : public kx9test::OutputTest {
protected:
    AFD Inserted(int output)
    {
        const uint32_t r = Reg(output == 1 ? 171 : 172);
        return {(r >> 12) & 3, (r >> 4) & 1, r & 0xF, (r >> 16) & 0x7FF};
    }
    // Feeds the AFD of register 167 to the feature, as the vertical switcher does each frame.
    void TrackIncoming()
    {
        ULWord code = 0, aspect = 0, present = 0;
        CQRB6Card* c = Convert::Card();
        // Any failed read stops the test before the feature gets values that were never read.
        ASSERT_TRUE(c->GetInputAFDCode(code) && c->GetInputAFDAspectRatio(aspect) && c->GetInputAFDPresent(present));
        Convert::SetIncomingAFDCode(int32_t(code));
        Convert::SetIncomingAFDAspect(int32_t(aspect));
        Convert::SetIncomingAFDPresent(int32_t(present));
    }
    Convert convert;
};

TEST_F(ConvertMode, FixedAFDOutValuesInsertTheirStandardCodes)
{
    const struct {
        int value;
        const char* meaning;
    } fixed[] = {
        {2, "box > 16:9 (center)"},
        {3, "full frame"},
        {4, "4:3 (center)"},   // Pillarbox
        {5, "16:9 (center)"},  // Letterbox
        {6, "14:9 (center)"},
        {7, "4:3 with shoot and protect 14:9 center"},
        {8, "16:9 with shoot and protect 14:9 center"},
        {9, "16:9 with shoot and protect 4:3 center"},
    };
    Convert::SetSDI1OutputStandard(0);  // 1080
    Convert::SetSDI2OutputStandard(3);  // 625: no AFD on SD outputs, aspect bit 0
    for (const auto& f : fixed) {
        const uint32_t code = kAFDMeaning.at(f.meaning);
        // 171 set to all ones and 172 to zero show that only the field bits 0x07FF301F are
        // written, since the other bits keep their ones and zeros.
        SetReg(171, 0xFFFFFFFF);
        SetReg(172, 0);
        Convert::SetAFDInsertSDI1(f.value);
        Convert::SetAFDInsertSDI2(f.value);
        EXPECT_EQ(Inserted(1), (AFD{3, 1, code, 11})) << f.meaning;
        EXPECT_EQ(Inserted(2), (AFD{0, 0, code, 11})) << f.meaning;
        EXPECT_EQ(Reg(171) | 0x07FF301F, 0xFFFFFFFFu) << "bits outside the fields stay";
        EXPECT_EQ(Reg(172) & ~0x07FF301Fu, 0u);
    }
    // Off writes mode 0 and code 4 rather than keeping the last code, 15.
    Convert::SetAFDInsertSDI1(0);  // Off
    EXPECT_EQ(Inserted(1), (AFD{0, 1, 4, 11}));
}

TEST_F(ConvertMode, AutoFollowsTheConversionOfEachOutput)
{
    ASSERT_EQ(Kx9sim("input afd 10 0").status, 0);  // 16:9 letterbox, aspect bit 0, present
    TrackIncoming();
    // Each case sets the upconvert mode, standard and conversion type for output 1 and then turns
    // Auto on. The SD cases all get mode 0, aspect 0 and full frame whatever the incoming AFD.
    const struct {
        const char* what;
        int standard, type, upconvert;
        bool incoming;
        AFD want;
    } cases[] = {
        {"SD output, no conversion", 2, 1, 1, true, {0, 0, 8, 11}},
        {"SD output, down-converted", 3, 2, 1, true, {0, 0, 8, 11}},
        {"SD output, aspect-converted", 2, 6, 1, true, {0, 0, 8, 11}},
        {"HD, same family", 0, 1, 1, true, {2, 1, 8, 11}},
        {"up-converted, 4x3 Pillar", 0, 3, 0, true, {2, 1, kAFDMeaning.at("4:3 (center)"), 11}},
        {"up-converted, 14x9 Pillar", 1, 3, 1, true, {2, 1, kAFDMeaning.at("14:9 (center)"), 11}},
        {"up-converted, Full Screen", 0, 3, 2, true, {2, 1, 8, 11}},
        {"up-converted, LB to Full", 0, 3, 3, true, {2, 1, 8, 11}},
        {"up-converted, Wide Zoom", 0, 3, 4, true, {2, 1, 8, 11}},
        {"1080 to 720 with AFD in", 1, 4, 1, true, {2, 0, 10, 11}},
        {"720 to 1080 with AFD in", 0, 5, 1, true, {2, 0, 10, 11}},
        {"1080 to 720 without AFD", 1, 4, 1, false, {2, 1, 8, 11}},
        {"720 to 1080 without AFD", 0, 5, 1, false, {2, 1, 8, 11}},
    };
    for (const auto& c : cases) {
        // A case without incoming AFD clears it for itself only and restores 10/0 afterwards, so
        // later cases see it again.
        if (!c.incoming) {
            ASSERT_EQ(Kx9sim("input afd none").status, 0);
        }
        TrackIncoming();
        Convert::SetUpconvertMode(c.upconvert);
        Convert::SetSDI1OutputStandard(c.standard);
        Convert::SetSDI1ConversionType(c.type);
        Convert::SetAFDInsertSDI1(1);
        EXPECT_EQ(Inserted(1), c.want) << c.what;
        if (!c.incoming) {
            ASSERT_EQ(Kx9sim("input afd 10 0").status, 0);
        }
    }
}

TEST_F(ConvertMode, TheSameConversionTypeTwiceInsertsNothing)
{
    Convert::SetAFDInsertSDI1(1);
    Convert::SetAFDInsertSDI2(1);
    Convert::SetSDI1OutputStandard(0);
    Convert::SetSDI2OutputStandard(0);
    Convert::SetUpconvertMode(0);
    Convert::SetSDI1ConversionType(3);
    Convert::SetSDI2ConversionType(3);
    // Upconvert mode 0 with type 3 gives code 9, 4:3 (center), on both outputs.
    EXPECT_EQ(Inserted(1), (AFD{2, 1, 9, 11}));
    EXPECT_EQ(Inserted(2), (AFD{2, 1, 9, 11}));
    SetReg(171, 0x5A5A5A5A);
    SetReg(172, 0xA5A5A5A5);
    // The same type again writes nothing, so the patterns just stored must survive.
    Convert::SetSDI1ConversionType(3);
    Convert::SetSDI2ConversionType(3);
    EXPECT_EQ(Reg(171), 0x5A5A5A5Au);
    EXPECT_EQ(Reg(172), 0xA5A5A5A5u);
    Convert::SetSDI2ConversionType(2);  // a new type: that output only
    EXPECT_EQ(Reg(171), 0x5A5A5A5Au);
    // Type 2 on output 2 gives mode 2, aspect 0 and full frame.
    EXPECT_EQ(Inserted(2), (AFD{2, 0, 8, 11}));
    EXPECT_EQ(Convert::GetSDI2ConversionType(), 2);
    Convert::ApplyAFDInsert();  // both again with their stored values
    EXPECT_EQ(Inserted(1), (AFD{2, 1, 9, 11}));
}

TEST_F(ConvertMode, ConverterModesInBothConverters)
{
    // Down-convert codes are bits 4-5 of 131 and of 168. The AFD control bits are the 0x33000000
    // mask of 167.
    auto downCodes = [&] { return std::pair{(Reg(131) >> 4) & 3, (Reg(168) >> 4) & 3}; };
    auto afdBits = [&] { return Reg(167) & 0x33000000; };
    // Upconvert Mode to the up-convert code.
    const int upCodes[][2] = {{0, 1}, {1, 2}, {2, 0}, {3, 3}, {4, 4}, {9, 2}};
    for (const auto& u : upCodes) {
        // 0xFFFFF8FF clears bits 8-10 only, so the register must read that base OR the code
        // shifted left by 8.
        SetReg(131, 0xFFFFF8FF);
        Convert::SetUpconvertMode(u[0]);
        EXPECT_EQ(Reg(131), 0xFFFFF8FFu | uint32_t(u[1]) << 8) << u[0];
        EXPECT_EQ(Convert::GetUpconvertMode(), u[0]);
    }
    // Auto AFD with Hold Last: letterbox, automatic and hold-last in both converters.
    SetReg(131, 0xFFFFFFFF);
    SetReg(168, 0xFFFFFFFF);
    SetReg(167, 0x00000099);
    Convert::SetDownconvertMode(4);
    Convert::StoreDownconvertMode(4);
    Convert::SetAFDDefaultDownconvert(0);
    EXPECT_EQ(downCodes(), std::pair(0u, 0u));
    // Auto AFD with Hold Last sets every bit of 0x33000000 and leaves the low byte 0x99.
    EXPECT_EQ(Reg(167), 0x33000099u);
    // Another default while Auto AFD is stored programs its code; Hold Last goes off.
    Convert::SetAFDDefaultDownconvert(2);
    EXPECT_EQ(downCodes(), std::pair(2u, 2u));
    EXPECT_EQ(afdBits(), 0x11000000u);
    Convert::SetDownconvertMode(4);
    EXPECT_EQ(downCodes(), std::pair(2u, 2u));
    // A fixed mode: its own code, automatic off; the default then changes nothing but Hold Last.
    Convert::SetDownconvertMode(3);
    Convert::StoreDownconvertMode(3);
    EXPECT_EQ(downCodes(), std::pair(3u, 3u));
    // A fixed mode clears both AFD control pairs.
    EXPECT_EQ(afdBits(), 0u);
    Convert::SetAFDDefaultDownconvert(1);
    EXPECT_EQ(downCodes(), std::pair(3u, 3u));
    Convert::SetDownconvertMode(0);
    EXPECT_EQ(downCodes(), std::pair(0u, 0u));
    EXPECT_EQ(Convert::GetDownconvertMode(), 3);  // Set does not store

    // SD Aspect Ratio 1-5 give codes 0-4 in both; Off leaves them.
    for (int v = 1; v <= 5; ++v) {
        Convert::SetSDAspectRatioMode(v);
        // Bits 20-22 of both registers take v-1.
        EXPECT_EQ((Reg(131) >> 20) & 7, uint32_t(v - 1));
        EXPECT_EQ((Reg(168) >> 20) & 7, uint32_t(v - 1));
    }
    // The registers are seeded with values that differ from each other, so Off can be shown to
    // leave both.
    SetReg(131, 0x00300000);
    SetReg(168, 0x00700000);
    Convert::SetSDAspectRatioMode(0);
    EXPECT_EQ(Reg(131), 0x00300000u);
    EXPECT_EQ(Reg(168), 0x00700000u);
}

TEST_F(ConvertMode, Kx9simSetsTheIncomingAFDAndKeepsTheSoftwareBits)
{
    // The software bits are set first, and input afd must keep them. The low byte holds the code
    // in bits 0-3, the aspect in bit 4 and presence in bit 7, so code 9 with aspect 1 gives 0x80 |
    // 0x10 | 9 = 0x99.
    ASSERT_EQ(Kx9sim("reg set 167 0x33000000").status, 0);
    ASSERT_EQ(Kx9sim("input afd 9 1").status, 0);
    EXPECT_EQ(Kx9sim("reg get 167").output, "0x33000099\n");
    ASSERT_EQ(Kx9sim("input afd 13").status, 0);  // aspect bit 1 unless given
    EXPECT_EQ(Reg(167), 0x3300009Du);
    // A hex code is accepted: 0x4 with aspect 0 gives 0x84.
    ASSERT_EQ(Kx9sim("input afd 0x4 0").status, 0);
    EXPECT_EQ(Reg(167), 0x33000084u);
    TrackIncoming();
    EXPECT_EQ(Convert::GetIncomingAFDCode(), 4);
    EXPECT_EQ(Convert::GetIncomingAFDAspect(), 0);
    EXPECT_TRUE(Convert::IsIncomingAFDPresent());
    // none clears the whole low byte and keeps the software bits.
    ASSERT_EQ(Kx9sim("input afd none").status, 0);
    EXPECT_EQ(Kx9sim("reg get 167").output, "0x33000000\n");

    // A missing, out-of-range, extra, negative or non-numeric argument exits 2 with the usage text
    // and leaves 167 unchanged.
    for (const char* bad : {"input afd", "input afd 16", "input afd 9 2", "input afd 9 1 1", "input afd none 1",
                            "input afd -1", "input afd nine"}) {
        const auto r = Kx9sim(bad);
        EXPECT_EQ(r.status, 2) << bad;
        EXPECT_NE(r.output.find("usage: kx9sim"), std::string::npos) << bad;
    }
    EXPECT_EQ(Reg(167), 0x33000000u);
    // With the root's var folder removed the tool finds no unit and exits 1.
    std::filesystem::remove_all(root.Path() + "/var");
    EXPECT_EQ(Kx9sim("input afd 9").status, 1);  // no unit
}

}  // namespace
