// The audio feature: output sources by input selection and map, gains, phases, delay, converter
// bypass and the mute on a lost input, in the card's registers.
#include "child/kx9/features/audio.h"
#include "tests/features_input/feature_fixture.h"

#include <cmath>

namespace {

using kx9test::FeatureTest;

class Audio : public FeatureTest {
protected:
    uint32_t Channel(int n) { return unit.Reg(173 + n - 1); }
    uint32_t Source(int n) { return (Channel(n) >> 16) & 0x1F; }
    bool Muted(int n) { return (Channel(n) >> 31) != 0; }
    uint32_t Gain(int n) { return Channel(n) & 0x3FF; }
    bool Inverted(int n) { return ((Channel(n) >> 15) & 1) != 0; }

    CFeature_KX9_Switcher_Audio audio;
};

}  // namespace

TEST_F(Audio, GainTableAgainstTheDecibelFormula)
{
    for (int level = -36; level <= 36; ++level) {
        const long reference = std::lround(128.0 * std::pow(10.0, level / 40.0));
        EXPECT_EQ(long(CFeature_KX9_Switcher_Audio::GainLookup(level)), reference) << "level " << level;
    }
    EXPECT_EQ(CFeature_KX9_Switcher_Audio::GainLookup(37), 0u);
    for (int32_t outside : {38, -37, INT32_MAX, INT32_MIN}) {
        testing::internal::CaptureStderr();
        EXPECT_EQ(CFeature_KX9_Switcher_Audio::GainLookup(outside), 128u) << outside;
        EXPECT_EQ(testing::internal::GetCapturedStderr(), "Audio GainLookup lutIndex out of bounds.\n");
    }
}

TEST_F(Audio, LevelsFollowTheAdjustSwitch)
{
    audio.SetAudioLevelAdjustEnable(0);
    audio.SetAudioLevelChannel3(-12);
    audio.SetAudioLevelChannel8(36);
    EXPECT_EQ(Gain(3), 128u);  // Unity: stored, not applied
    EXPECT_EQ(Gain(8), 128u);
    audio.SetAudioLevelAdjustEnable(1);
    EXPECT_EQ(Gain(3), 64u);
    EXPECT_EQ(Gain(8), 1017u);
    EXPECT_EQ(Gain(1), 128u);
    audio.SetAudioLevelChannel1(37);
    EXPECT_EQ(Gain(1), 0u);
    audio.SetAudioLevelAdjustEnable(0);  // Unity again: 128 everywhere and the levels become 0
    for (int n = 1; n <= 8; ++n)
        EXPECT_EQ(Gain(n), 128u) << n;
    audio.SetAudioLevelAdjustEnable(1);
    EXPECT_EQ(Gain(3), 128u);
    EXPECT_EQ(Gain(8), 128u);

    audio.SetAudioPhaseChannel2(1);
    EXPECT_FALSE(Inverted(2));           // Normal: stored only
    audio.SetAudioPhaseAdjustEnable(1);  // Adjust applies the stored phases
    EXPECT_TRUE(Inverted(2));
    EXPECT_FALSE(Inverted(1));
    audio.SetAudioPhaseChannel2(0);
    EXPECT_FALSE(Inverted(2));
    audio.SetAudioPhaseChannel6(1);
    EXPECT_TRUE(Inverted(6));
    audio.SetAudioPhaseAdjustEnable(0);  // Normal: every phase 0, stored too
    EXPECT_FALSE(Inverted(6));
    audio.SetAudioPhaseAdjustEnable(1);
    EXPECT_FALSE(Inverted(6));
}

TEST_F(Audio, SourcesByInputSelection)
{
    struct Case {
        int32_t selection;
        uint32_t firstSource;  // channel n takes firstSource + n - 1
        uint32_t reg25;
    } const cases[] = {
        {0, 24, 0}, {1, 16, 9}, {2, 0, 1}, {3, 8, 0x10001}, {7, 24, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.selection);
        audio.SetAudioInputSelect(c.selection);
        EXPECT_EQ(audio.GetAudioInputSelect(), c.selection);
        EXPECT_EQ(unit.Reg(25), c.reg25);
        for (int n = 1; n <= 8; ++n) {
            EXPECT_EQ(Source(n), c.firstSource + n - 1) << n;
            EXPECT_FALSE(Muted(n));
        }
    }

    // Channel Map: a map change applies at once whatever the selection, and the next selection
    // overwrites it; selecting Channel Map applies the stored map.
    audio.SetAudioInputSelect(0);
    audio.SetAudioMapChannel4(20);  // SDI 1 Ch4
    EXPECT_EQ(Source(4), 3u);
    audio.StoreAudioMapChannel5(0);  // Mute, stored only
    EXPECT_FALSE(Muted(5));
    audio.ApplyAudioInputSelect(1);
    EXPECT_EQ(Source(4), 19u);
    EXPECT_EQ(audio.GetAudioInputSelect(), 0);  // Apply stores nothing
    audio.SetAudioInputSelect(4);
    EXPECT_EQ(Source(4), 3u);
    EXPECT_TRUE(Muted(5));
    EXPECT_EQ(Source(5), 24u);
    EXPECT_EQ(unit.Reg(25), 0u);

    // Stereo Map: 0 mutes the pair; 5 is Analog Ch1/2; a stereo change applies only while selected.
    audio.SetAudioInputSelect(0);
    audio.SetAudioMapStereoCh1_2(0);
    EXPECT_FALSE(Muted(1));
    audio.StoreAudioMapStereoCh3_4(5);
    audio.SetAudioInputSelect(5);
    EXPECT_TRUE(Muted(1));
    EXPECT_TRUE(Muted(2));
    EXPECT_EQ(Source(1), 24u);
    EXPECT_EQ(Source(2), 24u);
    EXPECT_EQ(Source(3), 16u);
    EXPECT_EQ(Source(4), 17u);
    EXPECT_EQ(Source(7), 24u);         // stereo value 0 stored for 7/8 too
    audio.SetAudioMapStereoCh7_8(16);  // SDI 2 Ch7/8
    EXPECT_EQ(Source(7), 14u);
    EXPECT_EQ(Source(8), 15u);
    EXPECT_FALSE(Muted(7));
    audio.SetAudioMapStereoCh5_6(40);  // outside the list: AES Ch1/2
    EXPECT_EQ(Source(5), 24u);
    EXPECT_EQ(Source(6), 25u);
    EXPECT_FALSE(Muted(5));
}

TEST_F(Audio, DelayConverterAndMuteOnLoss)
{
    struct Case {
        uint32_t reg0;  // frame-rate code in bits 0-2 and 22
        int32_t ms;
        uint32_t reg87;
    } const cases[] = {
        {0x400000, 10, 360},  // 50
        {4, 10, 520},         // 29.97
        {3, 10, 720},         // 30
        {1, 0, 200},          // 60
        {2, -16, 8},          // 59.94, the shortest delay
        {5, 256, 3552},       // 25
        {6, 1, 512},          // 24
        {7, 1, 512},          // 23.98
        {0, 256, 3472},       // a code not listed
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.reg0);
        unit.SetReg(0, c.reg0);
        unit.SetReg(87, 0xFFFFE000);
        audio.SetAudioDelay(c.ms);
        EXPECT_EQ(unit.Reg(87), 0xFFFFE000 | c.reg87);
    }
    // Far outside the range the value is formed without overflow and cut to the 13-bit field.
    unit.SetReg(0, 1);
    audio.SetAudioDelay(INT32_MAX);
    EXPECT_EQ(unit.Reg(87) & 0x1FFF, uint32_t((200 + 12 * int64_t(INT32_MAX)) & 0x1FFF));

    unit.SetReg(24, 0);
    audio.SetAudioSRCBypass(1);
    EXPECT_EQ(unit.Reg(24), 0x80000u);
    audio.SetAudioSRCBypass(2);
    EXPECT_EQ(unit.Reg(24), 0x80000u);
    audio.SetAudioSRCBypass(0);
    EXPECT_EQ(unit.Reg(24), 0u);
    audio.MuteOnInputLoss();
    EXPECT_EQ(unit.Reg(24), 0x300u);
    audio.UnmuteOnInputReturn();
    EXPECT_EQ(unit.Reg(24), 0u);
}
