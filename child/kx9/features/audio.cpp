/*
 * Keeps the audio mixer settings in class-wide arrays and writes them to the card's per-channel
 * registers. Input selection, channel map and stereo map values become source values for the eight
 * outputs. Each source value passes through ToAudioSourceCode, which yields a source field and a
 * mute flag. Levels go through the gain table, and phases become a single bit. The adjust-enable
 * flags decide whether stored levels and phases reach the card or zero is written instead. Delay,
 * converter bypass and mute-on-loss go straight to card fields.
 */
#include "child/kx9/features/audio.h"

#include "child/kx9/features/format_codes.h"

#include <cstdio>

namespace {

// Gains of levels -36 to +36 (half decibels): 128 x 10^(level / 40), rounded; level +37 silences.
constexpr uint16_t kGainTable[74] = {
    16,  17,  18,  19,  20,  21,  23,  24,  26,  27,  29,  30,  32,  34,  36,  38,   40,  43,  45,
    48,  51,  54,  57,  61,  64,  68,  72,  76,  81,  86,  91,  96,  102, 108, 114,  121, 128, 136,
    144, 152, 161, 171, 181, 192, 203, 215, 228, 241, 255, 271, 287, 304, 322, 341,  361, 382, 405,
    429, 454, 481, 510, 540, 572, 606, 642, 680, 720, 762, 808, 855, 906, 960, 1017, 0,
};
// Returned for out-of-range levels; it is also the table entry for level 0.
constexpr uint32_t kUnityGain = 128;

// The fields of output channel n in register 173 + n - 1 (the card's SetAudioChannelNSource,
// ...Mute, ...Level and ...PhaseInvert fields, reached by channel number).
struct ChannelField {
    ULWord mask;
    ULWord shift;
};
constexpr ULWord kFirstChannelRegister = 173;
// Each field's mask and shift go with the value, so that a write changes only those bits of the
// channel's register.
constexpr ChannelField kSource{0x1F0000, 16};
constexpr ChannelField kMute{0x80000000, 31};
constexpr ChannelField kLevel{0x3FF, 0};
constexpr ChannelField kPhase{0x8000, 15};

bool ValidChannel(int channel) { return channel >= 1 && channel <= CFeature_KX9_Switcher_Audio::kChannels; }
bool ValidPair(int pair) { return pair >= 1 && pair <= CFeature_KX9_Switcher_Audio::kStereoPairs; }

// Writes one channel field (nothing without a card; a failed write goes unnoticed).
void WriteChannel(const ChannelField& field, int channel, ULWord value)
{
    // Channel numbers outside 1..8 are dropped here, so callers may pass any channel.
    CQRB6Card* card = CFeature_KX9_Switcher_Audio::Card();
    if (card != nullptr && ValidChannel(channel))
        card->WriteRegister(kFirstChannelRegister + ULWord(channel - 1), value, field.mask, field.shift);
}

// The channel map values of one pair for a stereo value.
void StereoToChannelMap(int32_t stereo, int32_t* first, int32_t* second)
{
    // 0 mutes both channels. Values 2..16 give channels 2s-1 and 2s, so 3 gives 5 and 6. Value 1
    // and every other value give 1 and 2.
    if (stereo == 0) {
        *first = *second = 0;
    } else if (stereo >= 2 && stereo <= 16) {
        *first = 2 * stereo - 1;
        *second = 2 * stereo;
    } else {
        *first = 1;
        *second = 2;
    }
}

}  // namespace

CFeature_KX9_Switcher_Audio::CFeature_KX9_Switcher_Audio() = default;
CFeature_KX9_Switcher_Audio::~CFeature_KX9_Switcher_Audio() = default;

CQRB6Card* CFeature_KX9_Switcher_Audio::Card()
{
    return SharedFeatureCard<FeatureCardOnly, CFeature_KX9_Switcher_Audio>();
}

uint32_t CFeature_KX9_Switcher_Audio::GainLookup(int32_t level)
{
    // The sum is widened to 64 bits so that adding 36 cannot overflow. Level 0 gives index 36
    // (entry 128), +37 gives index 73 (entry 0), and -36 gives index 0 (entry 16).
    const int64_t index = int64_t(level) + 36;
    if (index < 0 || index > 73) {
        std::fprintf(stderr, "Audio GainLookup lutIndex out of bounds.\n");
        return kUnityGain;
    }
    return kGainTable[index];
}

void CFeature_KX9_Switcher_Audio::SetOutputChannelSource(int channel, int32_t mapValue)
{
    bool mute = false;
    const int32_t code = ToAudioSourceCode(mapValue, mute);
    // Mute and source are separate fields of the same channel register, written one after the
    // other.
    WriteChannel(kMute, channel, mute ? 1 : 0);
    WriteChannel(kSource, channel, ULWord(code));
}

void CFeature_KX9_Switcher_Audio::SetOutputChannelGain(int channel, int32_t level)
{
    WriteChannel(kLevel, channel, GainLookup(level));
}

void CFeature_KX9_Switcher_Audio::SetOutputChannelPhase(int channel, int32_t phase)
{
    WriteChannel(kPhase, channel, phase == 1 ? 1 : 0);
}

void CFeature_KX9_Switcher_Audio::SetAudioInputSelect(int32_t selection)
{
    s_inputSelect = selection;
    ApplyAudioInputSelect(selection);
}

void CFeature_KX9_Switcher_Audio::ApplyAudioInputSelect(int32_t selection)
{
    for (int n = 1; n <= kChannels; ++n) {
        // Outputs default to AES channels 1..8. For example, selection 2 with n = 3 gives map
        // value 19, the third SDI 1 channel.
        int32_t value = n;  // AES Ch n
        switch (selection) {
            case 1: value = 8 + n; break;   // Analog
            case 2: value = 16 + n; break;  // SDI 1
            case 3: value = 24 + n; break;  // SDI 2
            // Selection 4 uses the stored channel map as it is. Selection 5 expands each pair's
            // stereo value, giving odd outputs the first channel and even outputs the second.
            case 4: value = s_channelMap[n - 1]; break;
            case 5: {
                int32_t first = 0, second = 0;
                StereoToChannelMap(s_stereoMap[(n - 1) / 2], &first, &second);
                value = (n % 2 == 1) ? first : second;
                break;
            }
            default: break;
        }
        SetOutputChannelSource(n, value);
    }
    ULWord word = 0;
    // The input word is 0 for the AES, channel map and stereo map selections. It is 9, 1 or
    // 0x10001 for analog, SDI 1 and SDI 2.
    switch (selection) {
        case 1: word = 9; break;
        case 2: word = 1; break;
        case 3: word = 0x10001; break;
        default: break;
    }
    if (CQRB6Card* card = Card())
        card->SetAudioInputSelect(word);
}

void CFeature_KX9_Switcher_Audio::SetAudioMapChannel(int channel, int32_t value)
{
    if (!ValidChannel(channel))
        return;
    s_channelMap[channel - 1] = value;
    SetOutputChannelSource(channel, value);
}

void CFeature_KX9_Switcher_Audio::StoreAudioMapChannel(int channel, int32_t value)
{
    if (ValidChannel(channel))
        s_channelMap[channel - 1] = value;
}

void CFeature_KX9_Switcher_Audio::SetAudioMapStereo(int pair, int32_t value)
{
    if (!ValidPair(pair))
        return;
    s_stereoMap[pair - 1] = value;
    // The stereo value is always stored, but it reaches the outputs only while Stereo Map (5) is
    // selected. Otherwise it takes effect through ApplyAudioInputSelect.
    if (s_inputSelect != 5)
        return;
    int32_t first = 0, second = 0;
    StereoToChannelMap(value, &first, &second);
    SetOutputChannelSource(2 * pair - 1, first);
    SetOutputChannelSource(2 * pair, second);
}

void CFeature_KX9_Switcher_Audio::StoreAudioMapStereo(int pair, int32_t value)
{
    if (ValidPair(pair))
        s_stereoMap[pair - 1] = value;
}

void CFeature_KX9_Switcher_Audio::SetAudioDelay(int32_t ms)
{
    CQRB6Card* card = Card();
    if (card == nullptr)
        return;
    QRB6FrameRate rate{};
    card->GetFrameRate(rate);
    // The base follows the frame-rate code read from the card, and 12 units are added per
    // millisecond. For example, rate code 3 with 10 ms gives 720, and the default base with -16 ms
    // gives 208.
    int64_t base = 400;  // 29.97 and every code not listed
    switch (unsigned(rate)) {
        case 1:
        case 2: base = 200; break;
        case 3: base = 600; break;
        case 5: base = 480; break;
        case 6:
        case 7: base = 500; break;
        case 8: base = 240; break;
        default: break;
    }
    card->SetAudioDelay(ULWord(base + 12 * int64_t(ms)));
}

void CFeature_KX9_Switcher_Audio::SetAudioSRCBypass(int32_t value)
{
    CQRB6Card* card = Card();
    // Any value other than 0 or 1 is ignored.
    if (card != nullptr && (value == 0 || value == 1))
        card->SetAudioSRCBypass(ULWord(value));
}

void CFeature_KX9_Switcher_Audio::SetAudioLevelAdjustEnable(int32_t enable)
{
    s_levelAdjustEnable = enable;
    // Passing 0 to SetAudioLevelChannel also stores 0, so turning adjust off replaces the stored
    // levels; the phase loop below does the same.
    for (int n = 1; n <= kChannels; ++n)
        SetAudioLevelChannel(n, enable == 1 ? s_levels[n - 1] : 0);
}

void CFeature_KX9_Switcher_Audio::SetAudioLevelChannel(int channel, int32_t level)
{
    if (!ValidChannel(channel))
        return;
    s_levels[channel - 1] = level;
    SetOutputChannelGain(channel, s_levelAdjustEnable == 1 ? level : 0);
}

void CFeature_KX9_Switcher_Audio::SetAudioPhaseAdjustEnable(int32_t enable)
{
    s_phaseAdjustEnable = enable;
    for (int n = 1; n <= kChannels; ++n)
        SetAudioPhaseChannel(n, enable == 1 ? s_phases[n - 1] : 0);
}

void CFeature_KX9_Switcher_Audio::SetAudioPhaseChannel(int channel, int32_t phase)
{
    if (!ValidChannel(channel))
        return;
    s_phases[channel - 1] = phase;
    // The invert bit is set only when phase adjust is enabled and the channel's phase is 1.
    SetOutputChannelPhase(channel, (s_phaseAdjustEnable == 1 && phase == 1) ? 1 : 0);
}

void CFeature_KX9_Switcher_Audio::MuteOnInputLoss()
{
    // Writes 3 into the two bits under mask 0x300; UnmuteOnInputReturn clears the same bits.
    if (CQRB6Card* card = Card())
        card->WriteRegister(24, 3, 0x300, 8);
}

void CFeature_KX9_Switcher_Audio::UnmuteOnInputReturn()
{
    if (CQRB6Card* card = Card())
        card->WriteRegister(24, 0, 0x300, 8);
}
