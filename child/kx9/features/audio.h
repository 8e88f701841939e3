// The audio feature: the eight output channels of the FPGA's audio mixer, each taking one of 32
// sources (eight channels each of AES, analog, SDI 1 and SDI 2) or silence, with a gain and a
// polarity of its own; the common delay and the sample-rate converter bypass. All state is
// class-wide: the feature set, the input-format feature and the vertical switcher share it.
//
// Card registers: 173 + n - 1 for output channel n (gain bits 0-9 with 128 unity, invert bit 15,
// source bits 16-20, mute bit 31); 25 the audio input word; 87 bits 0-12 the delay; 24 bit 19 the
// converter bypass and bits 8, 9 the mute on a lost input.
#pragma once

#include "child/kx9/features/feature_shared.h"

#include <cstdint>

class CFeature_KX9_Switcher_Audio {
public:
    static constexpr int kChannels = 8;
    static constexpr int kStereoPairs = 4;

    CFeature_KX9_Switcher_Audio();
    virtual ~CFeature_KX9_Switcher_Audio();

    // Audio Input: 0 AES unbal, 1 Analog, 2 Embed. SDI 1, 3 Embed. SDI 2, 4 Channel Map, 5 Stereo Map.
    void SetAudioInputSelect(int32_t selection);
    // Sets the eight output sources and register 25 for a selection; stores nothing.
    void ApplyAudioInputSelect(int32_t selection);
    int32_t GetAudioInputSelect() const { return s_inputSelect; }

    // Channel map value (0 Mute, 1-8 AES, 9-16 Analog, 17-24 SDI 1, 25-32 SDI 2): Set stores it and
    // sets the output's source at once, whatever the input selection; Store only stores.
    void SetAudioMapChannel(int channel, int32_t value);
    void StoreAudioMapChannel(int channel, int32_t value);
    // Stereo map value of a pair (0 Mute, 1-4 AES, 5-8 Analog, 9-12 SDI 1, 13-16 SDI 2 pairs):
    // Set stores it and, while Stereo Map is selected, sets the pair's two sources.
    void SetAudioMapStereo(int pair, int32_t value);
    void StoreAudioMapStereo(int pair, int32_t value);

    // Delay in milliseconds (-16 to 256), on a base that follows the output frame rate in force.
    void SetAudioDelay(int32_t ms);
    // Sample Rate Conv: 0 On (bit 19 clear), 1 Off (bit 19 set); any other value changes nothing.
    void SetAudioSRCBypass(int32_t value);

    // Audio Out Levels: 0 Unity, 1 Adjust. Unity sets every channel level to 0 (stored too).
    void SetAudioLevelAdjustEnable(int32_t enable);
    // Level in half decibels (-36 to +36; +37 silences the channel).
    void SetAudioLevelChannel(int channel, int32_t level);
    // Audio Out Phase: 0 Normal, 1 Adjust. Normal sets every channel phase to 0 (stored too).
    void SetAudioPhaseAdjustEnable(int32_t enable);
    void SetAudioPhaseChannel(int channel, int32_t phase);

    // Register 24 bits 8 and 9: the outputs muted while the input is lost.
    void MuteOnInputLoss();
    void UnmuteOnInputReturn();

    // The gain field of a level: 128 x 10^(level / 40) rounded, 0 for +37; 128 with a message for
    // a level outside -36 to +37.
    static uint32_t GainLookup(int32_t level);

    // The per-channel operations by the names the parameter dispatch uses.
#define KX9_AUDIO_CHANNEL_OPS(n)                                                    \
    void SetAudioMapChannel##n(int32_t value) { SetAudioMapChannel(n, value); }     \
    void StoreAudioMapChannel##n(int32_t value) { StoreAudioMapChannel(n, value); } \
    void SetAudioLevelChannel##n(int32_t level) { SetAudioLevelChannel(n, level); } \
    void SetAudioPhaseChannel##n(int32_t phase) { SetAudioPhaseChannel(n, phase); }
    KX9_AUDIO_CHANNEL_OPS(1)
    KX9_AUDIO_CHANNEL_OPS(2)
    KX9_AUDIO_CHANNEL_OPS(3)
    KX9_AUDIO_CHANNEL_OPS(4)
    KX9_AUDIO_CHANNEL_OPS(5)
    KX9_AUDIO_CHANNEL_OPS(6)
    KX9_AUDIO_CHANNEL_OPS(7)
    KX9_AUDIO_CHANNEL_OPS(8)
#undef KX9_AUDIO_CHANNEL_OPS
#define KX9_AUDIO_STEREO_OPS(pair, a, b)                                                 \
    void SetAudioMapStereoCh##a##_##b(int32_t value) { SetAudioMapStereo(pair, value); } \
    void StoreAudioMapStereoCh##a##_##b(int32_t value) { StoreAudioMapStereo(pair, value); }
    KX9_AUDIO_STEREO_OPS(1, 1, 2)
    KX9_AUDIO_STEREO_OPS(2, 3, 4)
    KX9_AUDIO_STEREO_OPS(3, 5, 6)
    KX9_AUDIO_STEREO_OPS(4, 7, 8)
#undef KX9_AUDIO_STEREO_OPS

    static CQRB6Card* Card();

private:
    void SetOutputChannelSource(int channel, int32_t mapValue);
    void SetOutputChannelGain(int channel, int32_t level);
    void SetOutputChannelPhase(int channel, int32_t phase);

    CFeatureShared<FeatureCardOnly, CFeature_KX9_Switcher_Audio> _shared;

    static inline int32_t s_inputSelect = 0;
    static inline int32_t s_levelAdjustEnable = 0;
    static inline int32_t s_levels[kChannels] = {};
    static inline int32_t s_phaseAdjustEnable = 0;
    static inline int32_t s_phases[kChannels] = {};
    static inline int32_t s_channelMap[kChannels] = {};
    static inline int32_t s_stereoMap[kStereoPairs] = {};
};
