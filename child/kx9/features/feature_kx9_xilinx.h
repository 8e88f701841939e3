// The FPGA's one-field signal settings: test tone and its frequency, the analog audio reference
// level, line 21 of the up-converter, output freeze and its companion bit, the embedded-audio
// output state, and the genlock source (register 0 bits 10-12).
//
// The state is class-wide (the genlock source and the card handle), so every operation is
// class-wide too; an instance only keeps the card open. Without a live instance the operations
// write nothing and answer false.
#pragma once

#include "child/kx9/features/feature_shared.h"

#include <cstdint>

class CFeature_KX9_Xilinx {
public:
    CFeature_KX9_Xilinx() = default;
    virtual ~CFeature_KX9_Xilinx() = default;

    // Test Signals (0 OFF, 1 Test Pattern, 2 Patt & Tone, 3 Tone only): the tone is on for 2 and 3.
    static bool SetBarsAndTone(int32_t value);
    // Audio Tone (0 400 Hz, 1 1 kHz).
    static bool SetToneSelect(int32_t value);
    // Analog Audio Std (0 +24, 1 +18, 2 +15, 3 +12 dBu): codes 0, 1, 3, 2; anything else 0.
    static bool SetAudioGain(int32_t value);
    // UC Line 21 (0 Blank, 1 Pass, 2 Auto blank): 0 and 2 keep their codes, everything else is 1.
    static bool SetPassVITCAndCC(int32_t value);
    // Freeze Output (register 95 bit 15): 1 for 1, else 0.
    static bool SetFreezeOutput(int32_t value);
    // Embed Audio Out (0 On, 1 Mute, 2 Off): register 24 bits 13, 15, 12, 17.
    static bool SetEmbeddedAudioOut(int32_t value);
    // The freeze companion bit, register 24 bit 11.
    static bool SetRegister24Bit11(int32_t value);
    // The test pattern is not programmed by software.
    static bool SetTestPatternSelect(int32_t) { return true; }

    // Genlock (1 Reference, 2 Input, 3 Free Run) with the Video Input (1 SDI 2): stores the mode and
    // sets the reference source: Reference 0, Free Run 3, Input and anything else 2 with SDI 2,
    // else 1.
    static bool SetOutputTimingMode(int32_t mode, int32_t videoInput);
    static int32_t GetOutputTimingMode() { return s_outputTimingMode; }

    static bool SetRegister0Bits16To19(ULWord value);

    static CQRB6Card* Card();

private:
    CFeatureShared<FeatureCardOnly, CFeature_KX9_Xilinx> _shared;
    static inline int32_t s_outputTimingMode = 1;
};
