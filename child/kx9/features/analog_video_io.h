// The analog video side of the card: the video ADC of the analog input (composite, S-Video or
// component), set through register 82 bits 0-4. Its mode is stepped through the codes of the
// selected input so that an absent signal is looked for in every standard, and set to the code
// that fits a signal once one has settled.
//
//   ADC code  input and format               ADC code  input and format
//   0         component 525, Beta            9         component 625, SMPTE
//   1         component 525, SMPTE           10        S-Video 625
//   2         S-Video 525 (NTSC)             11        composite 625
//   3         composite 525 (NTSC)           12        component 720p 60 and 59.94
//   4         component 525, Beta, Japan     13        component 1080i 60 and 59.94 (start-up)
//   5         component 525, SMPTE, Japan    14        component 720p 50
//   6         S-Video 525, NTSC Japan        15        component 1080i 50
//   7         composite 525, NTSC Japan      16        component 1080pSF 24 and 23.98
//   8         component 625, Beta
#pragma once

#include "child/kx9/features/feature_shared.h"

#include <cstdint>

class CAnalogVideoIO {
public:
    CAnalogVideoIO();
    virtual ~CAnalogVideoIO();

    // Cmpnt In Format (0 SMPTE(YPbPr), 1 Beta (YPbPr)) and NTSC Standard (0 NTSC, 1 NTSC Japan),
    // stored class-wide; they choose the search lists and the codes of 525 signals.
    void SetComponentInputMode(int32_t value);
    void SetSDCompositeFormat(int32_t value);
    static int32_t GetComponentInputMode() { return s_componentInputMode; }
    static int32_t GetSDCompositeFormat() { return s_ntscStandard; }

    // Steps register 82 to the next code of the search list of the analog input mode (2
    // Composite, 3 S-Video, 4 Component; any other mode: nothing).
    void CycleADCMode(int32_t analogInputMode);
    // Sets register 82 to the code that fits a settled format code on the analog input mode; the
    // register is written only when it changes. Codes without a fitting ADC code change nothing.
    void SetADCModeForFormat(int32_t formatCode, int32_t analogInputMode);
    // Register 82 holds a composite or S-Video code (2, 3, 6, 7, 10, 11).
    bool IsCompositeADCMode();
    // The entry after `current` in the list (wrapping); the first entry when `current` is absent.
    static int32_t NextInCycle(int32_t current, const int32_t* list, int count);

    // ---- Output side ----
    // The component output encoder (register 128 bits 8-12) for Cmpnt Out Format (0 SMPTE, 1 Beta,
    // 2 RGB) on a format index:
    //   index                      SMPTE or Beta   RGB
    //   3, 4 (1080pSF)             13              10
    //   5, 6, 7 (720p)             14              11
    //   9 (625)                    7               6
    //   8 (525)                    SMPTE 1, Beta 2 (3 with NTSC Japan), RGB 0
    //   0, 1, 2 (1080i), 10 and any other index: 12 and 9
    static bool SetComponentOutputFormat(int32_t format, bool japan, int32_t index);
    // The SD composite encoder (register 128 bits 0-4): PAL (8) for the 50 Hz family (value 2, 7
    // or 9), else NTSC Japan 5 or NTSC 4 by the NTSC Standard.
    static bool SetSDCompositeOutputFormat(int32_t ntscStandard, int32_t value);

    static CQRB6Card* Card();

private:
    CFeatureShared<FeatureCardOnly, CAnalogVideoIO> _shared;
    static inline int32_t s_componentInputMode = 0;
    static inline int32_t s_ntscStandard = 0;
};
