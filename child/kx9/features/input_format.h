// The video input side of the signal path: which input feeds the processing (SDI 1, SDI 2 or the
// analog input), whether the proc amp sits in that path and its values, the analog ADC mode chosen
// from the detected format and the Cmpnt In Format and NTSC Standard settings, the captions-present
// latch and the stored Freeze Output value.
//
// Setters only store a value and raise a changed flag; the vertical switcher applies pending
// proc-amp values and routing once per output frame. Every construction re-runs Init (the initial
// route to SDI 1, sync select 1, ADC code 13 and the analog hold-off): never build a temporary.
#pragma once

#include "child/kx9/features/analog_video_io.h"
#include "child/kx9/features/audio.h"
#include "child/kx9/features/feature_shared.h"
#include "child/kx9/features/input_detection.h"
#include "child/kx9/features/proc_amp.h"

#include <cstdint>

class CFeature_KX9_Switcher_InputFormat {
public:
    // Crosspoint source codes of the processing input.
    static constexpr ULWord kSourceNone = 0;
    static constexpr ULWord kSourceSDI1 = 1;
    static constexpr ULWord kSourceSDI2 = 2;
    static constexpr ULWord kSourceAnalog = 22;
    static constexpr ULWord kSourceProcAmp = 25;

    CFeature_KX9_Switcher_InputFormat();
    virtual ~CFeature_KX9_Switcher_InputFormat();

    void Init();
    // Register 95 bits 0-3, the one-hot sync source.
    void SetReferenceSourceMask(ULWord code);

    // Video Input: 0 SDI 1, 1 SDI 2, 2 Composite, 3 S-Video, 4 Component (6 none).
    void SetVideoInputSelect(int32_t value) { s_videoInput = value; }
    int32_t GetVideoInputSelect() const { return s_videoInput; }

    int32_t GetDetectedInputFormat();
    int32_t DetectInputFormat() { return GetDetectedInputFormat(); }
    int32_t DetectReferenceFormat();

    // Caption data present on the input now (register 152 bit 17).
    bool IsCaptionDataPresent();
    void SetCaptioningPresent(int32_t value) { s_captionsLatch = value; }
    // The latch, cleared by reading it.
    int32_t GetCaptioningPresent();

    void SetProcAmpEnable(int32_t value);
    bool IsProcAmpEnabled() const { return s_procAmpEnable == 1; }
    // Stored parameter values, scaled by their divisors (gain and saturation 100, offset 10, hue 1).
    void SetProcAmpBlackYCGain(int32_t value);
    void SetProcAmpBlackYCOffset(int32_t value);
    void SetProcAmpHue(int32_t value);
    void SetProcAmpSat(int32_t value);

    bool IsProcAmpChanged() const { return s_procAmpChanged != 0; }
    void MarkProcAmpChanged() { s_procAmpChanged = 1; }
    bool IsRoutingChanged() const { return s_routingChanged != 0; }
    void MarkRoutingChanged() { s_routingChanged = 1; }

    void ApplyProcAmp();
    bool IsProcAmpUnity();
    // Routes the selected input into the processing, through the proc amp when it is on. Throws
    // "Invalid state - _pSDK is NULL" without a card.
    void ApplyVideoRouting();

    void SetComponentInputMode(int32_t value);
    void SetSDCompositeFormat(int32_t value);
    // Sets the ADC mode that fits the detected format code on the Video Input (Frame Rates mode 1
    // is the 50 / 25 family); true when register 82 was changed (the analog hold-off then runs).
    bool SetAnalogInputMode(int32_t formatCode, int32_t videoInput, int32_t rateMode);

    void SetFreezeOutput(int32_t value) { s_freezeOutput = value; }
    int32_t GetFreezeOutput() const { return s_freezeOutput; }

    static CQRB6Card* Card();
    CFeature_KX9_Xilinx_Inputs& Inputs() { return _shared->inputs; }
    CFeature_KX9_Switcher_Audio& Audio() { return _shared->audio; }

private:
    bool SetComponentADCMode(int32_t formatCode, int32_t videoInput);
    bool SetCompositeADCMode(int32_t videoInput, int32_t rateMode);

    struct Shared {
        std::unique_ptr<CQRB6Card> card{OpenFeatureCard()};
        CFeature_KX9_Xilinx_Inputs inputs;
        CAnalogVideoIO analogVideo;
        CProcAmp procAmp;
        CFeature_KX9_Switcher_Audio audio;
    };
    CFeatureShared<Shared, CFeature_KX9_Switcher_InputFormat> _shared;

    static inline int32_t s_videoInput = 6;
    static inline ULWord s_initialRouteSource = kSourceSDI1;
    static inline int32_t s_componentInputMode = 0;
    static inline int32_t s_ntscStandard = 0;
    static inline int32_t s_procAmpEnable = 0;
    static inline double s_gain = 1.0;
    static inline double s_offset = 0.0;
    static inline double s_hue = 0.0;
    static inline double s_saturation = 1.0;
    static inline int32_t s_procAmpChanged = 1;
    static inline int32_t s_routingChanged = 1;
    static inline int32_t s_captionsLatch = 1;
    static inline int32_t s_freezeOutput = 0;
};
