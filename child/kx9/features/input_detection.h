// Input detection: the four detectors that turn the card's format readings of SDI 1, SDI 2, the
// analog input and the reference into debounced format codes with a changed flag, and the feature
// that owns them and knows which input is selected. The vertical switcher polls them once per
// output frame.
//
// Debounce: a format settles after ten equal samples in a row; while the samples disagree the
// detector gives 0, with changed raised on every such poll as long as the last settled format was
// not 0; settling on a format other than the last settled one raises changed once.
#pragma once

#include "child/kx9/features/analog_video_io.h"
#include "child/kx9/features/feature_shared.h"

#include <cstdint>

// The debounce state of one detector.
struct CFormatDebounce {
    static constexpr int kDepth = 10;
    int32_t history[kDepth] = {};  // newest first
    int32_t debounced = 0;
    int32_t reported = 0;  // the last settled format

    void Reset();
    // One poll: puts the sample first and gives the debounced code.
    int32_t Step(int32_t sample, bool& changed);
    bool AllZero() const;
};

class CFeature_KX9_Xilinx_Input_SDI1 {
public:
    CFeature_KX9_Xilinx_Input_SDI1();
    virtual ~CFeature_KX9_Xilinx_Input_SDI1();
    void Reset();
    int32_t ReadFormat();
    void Poll(int32_t& format, bool& changed);
    int32_t GetFormat() const { return _debounce.debounced; }

private:
    CFeatureShared<FeatureCardOnly, CFeature_KX9_Xilinx_Input_SDI1> _shared;
    CFormatDebounce _debounce;
};

class CFeature_KX9_Xilinx_Input_SDI2 {
public:
    CFeature_KX9_Xilinx_Input_SDI2();
    virtual ~CFeature_KX9_Xilinx_Input_SDI2();
    void Reset();
    int32_t ReadFormat();
    void Poll(int32_t& format, bool& changed);
    int32_t GetFormat() const { return _debounce.debounced; }

private:
    CFeatureShared<FeatureCardOnly, CFeature_KX9_Xilinx_Input_SDI2> _shared;
    CFormatDebounce _debounce;
};

class CFeature_KX9_Xilinx_Input_Reference {
public:
    CFeature_KX9_Xilinx_Input_Reference();
    virtual ~CFeature_KX9_Xilinx_Input_Reference();
    void Reset();
    int32_t ReadFormat();
    void Poll(int32_t& format, bool& changed);
    int32_t GetFormat() const { return _debounce.debounced; }

private:
    CFeatureShared<FeatureCardOnly, CFeature_KX9_Xilinx_Input_Reference> _shared;
    CFormatDebounce _debounce;
};

// The analog detector takes samples only while Composite, S-Video or Component is selected, gives
// 0 for 200 ms after the ADC mode was changed (its detection is unreliable for a while), and
// after every poll re-tunes the ADC: with no signal for ten polls it steps to the next code of the
// search list, at most every 500 ms; with a settled format it keeps the code that fits it.
// Both intervals run on the monotonic clock.
class CFeature_KX9_Xilinx_Input_Analog {
public:
    CFeature_KX9_Xilinx_Input_Analog();
    virtual ~CFeature_KX9_Xilinx_Input_Analog();
    void Reset();  // leaves the hold-off alone
    int32_t ReadFormat(int32_t analogInputMode);
    void Poll(int32_t& format, bool& changed);
    int32_t GetFormat() const { return _debounce.debounced; }

    void SetInputMode(int32_t mode) { s_analogInputMode = mode; }
    static int32_t GetInputMode() { return s_analogInputMode; }
    void StartHoldOff();
    bool IsHoldOffActive();
    bool IsNoSignal() const { return _debounce.AllZero(); }
    void RetuneIfNeeded();

private:
    struct Shared {
        std::unique_ptr<CQRB6Card> card{OpenFeatureCard()};
        CAnalogVideoIO analogVideo;
    };
    CFeatureShared<Shared, CFeature_KX9_Xilinx_Input_Analog> _shared;
    CFormatDebounce _debounce;
    bool _holdOff = false;
    uint64_t _holdOffStartNs = 0;
    static inline int32_t s_analogInputMode = 6;
    static inline uint64_t s_lastRetuneNs = 0;  // 0: never, so the first re-tune comes at once
};

class CFeature_KX9_Xilinx_Inputs {
public:
    CFeature_KX9_Xilinx_Inputs();
    virtual ~CFeature_KX9_Xilinx_Inputs();

    void ResetDetectors();
    // One debounce step of every detector; the analog detector only while the selected input is
    // 2, 3 or 4 (else its format and flag are 0 and it takes no sample).
    void Poll(int32_t& sdi1Format, bool& sdi1Changed, int32_t& sdi2Format, bool& sdi2Changed, int32_t& analogFormat,
              bool& analogChanged, int32_t& referenceFormat, bool& referenceChanged);
    // The debounced format of the selected input (0 when none is selected).
    int32_t GetSelectedInputFormat();
    int32_t GetReferenceFormat();
    // Video Input: 0 SDI 1, 1 SDI 2, 2 Composite, 3 S-Video, 4 Component, 6 none.
    void SetInputMode(int32_t mode);
    static int32_t GetInputMode() { return s_selectedInputMode; }
    void StartAnalogHoldOff();
    // Undebounced readings: the input the mode names (1 SDI 2, 2-4 analog, else SDI 1).
    int32_t ReadInputFormat(int32_t mode);
    int32_t ReadReferenceFormat();

private:
    struct Shared {
        CFeature_KX9_Xilinx_Input_SDI1 sdi1;
        CFeature_KX9_Xilinx_Input_SDI2 sdi2;
        CFeature_KX9_Xilinx_Input_Analog analog;
        CFeature_KX9_Xilinx_Input_Reference reference;
    };
    CFeatureShared<Shared, CFeature_KX9_Xilinx_Inputs> _shared;
    static inline int32_t s_selectedInputMode = 6;
};
