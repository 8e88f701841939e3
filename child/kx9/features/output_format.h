// What the four video outputs carry: the card's video format (programmed from the input format,
// with the two 1080pSF-over-interlace cases), the conversion type between input and output format,
// the sources of SDI out 1 and 2, the component (analog) output and the SD composite output, the
// component and composite encoder codes, the per-format output timing offsets, the 2-second
// deadline of a deferred format change, and the output freeze driven by the rear-panel GPIs.
//
// Setters store a value and raise its changed flag; the vertical switcher decides when the applying
// operations run. The state is class-wide (every instance acts on the one card); the first
// construction builds the owned features (which may load the FPGA), sets frame-buffer format 0 on
// both channels, writes SD composite encoder code 12 and sets the HW output format to 10 (none).
//
// Conversion types: 0 none, 1 same family, 2 down (HD to SD), 3 up (SD to HD), 4 1080 to 720,
// 5 720 to 1080, 6 SD to SD with aspect conversion. Output sources: 6 converter, 8 the unconverted
// input, 24 the second (SD) converter, 0 nothing.
#pragma once

#include "child/kx9/features/analog_video_io.h"
#include "child/kx9/features/feature_kx9_external.h"
#include "child/kx9/features/feature_kx9_xilinx.h"
#include "child/kx9/features/feature_kx9_xilinx_bitfile.h"
#include "child/kx9/features/feature_shared.h"
#include "child/kx9/features/max7313.h"
#include "qrb6projects/classes/videoformats.h"

#include <cstdint>
#include <memory>

class CFeature_KX9_Switcher_OutputFormat {
    struct Shared {
        std::unique_ptr<CQRB6Card> card{OpenFeatureCard()};
        // Built by the first constructor, in this order, with its arguments (and taken down in the
        // reverse order).
        std::unique_ptr<CFeature_KX9_Xilinx_Bitfile> bitfile;
        std::unique_ptr<CFeature_KX9_Xilinx> xilinx;
        std::unique_ptr<CAnalogVideoIO> analogVideo;
        std::unique_ptr<CMAX7313> rearPanel;
        std::unique_ptr<CFeature_KX9_External> external;
    };
    CFeatureShared<Shared, CFeature_KX9_Switcher_OutputFormat> _shared;

public:
    static constexpr ULWord kSourceNone = 0;
    static constexpr ULWord kSourceConverter = 6;
    static constexpr ULWord kSourceInput = 8;
    static constexpr ULWord kSourceSDConverter = 24;

    CFeature_KX9_Switcher_OutputFormat(int bitfileID, bool accelerated);
    virtual ~CFeature_KX9_Switcher_OutputFormat();
    CFeature_KX9_Switcher_OutputFormat(const CFeature_KX9_Switcher_OutputFormat&) = delete;
    CFeature_KX9_Switcher_OutputFormat& operator=(const CFeature_KX9_Switcher_OutputFormat&) = delete;

    // ---- Stored settings ----
    static void SetOutputFormat(int32_t value);
    static int32_t GetOutputFormat() { return s_outputFormat; }
    static bool IsOutputFormatChanged() { return s_outputFormatChanged != 0; }
    static void ClearOutputFormatChanged() { s_outputFormatChanged = 0; }
    static void SetFrameRateMode(int32_t value) { s_frameRateMode = value; }
    static int32_t GetFrameRateMode() { return s_frameRateMode; }
    // Cmpnt Out Format: 0 SMPTE, 1 Beta, 2 RGB.
    static void SetComponentOutputFormat(int32_t value);
    static bool IsComponentOutputFormatChanged() { return s_componentOutputFormatChanged != 0; }
    // NTSC Standard: 0 NTSC, 1 NTSC Japan.
    static void SetSDCompositeFormat(int32_t value);
    static bool IsSDCompositeFormatChanged() { return s_ntscStandardChanged != 0; }
    // SDI2 Out and Component Out: 0 Normal, 1 Bypass, 2 Standard Def.
    static void SetSDI2OutBypass(int32_t value);
    static bool IsSDI2OutBypassChanged() { return s_sdi2OutBypassChanged != 0; }
    static void ClearSDI2OutBypassChanged() { s_sdi2OutBypassChanged = 0; }
    static void SetAnalogOutBypass(int32_t value);
    static bool IsAnalogOutBypassChanged() { return s_analogOutBypassChanged != 0; }
    static void ClearAnalogOutBypassChanged() { s_analogOutBypassChanged = 0; }
    // SD Aspect Ratio: 0 Off, 1-5 on.
    static void SetSDAspectRatioMode(int32_t value);
    static int32_t GetSDAspectRatioMode() { return s_sdAspectRatioMode; }
    static bool IsSDAspectRatioModeChanged() { return s_sdAspectRatioModeChanged != 0; }
    // 1 -> SDI2 Out, 2 or 3 -> Component Out, else 0.
    static int32_t GetBypass(int which);
    // {0, SDI2 Out, Component Out, SD Aspect Ratio}.
    static void GetBypassState(uint32_t state[4]);
    // The format index now programmed (10: none).
    static int32_t GetHWOutputFormat() { return s_hwOutputFormat; }
    static void SetHWOutputFormat(int32_t index) { s_hwOutputFormat = index; }

    // ---- Format and routing ----
    // The card format to program for an input code on an output index (1080pSF 23.98 onto 1080i
    // 59.94 or 525 and 1080pSF 24 onto 1080i 60 run the 1080i format with the psF flag).
    static void SetTargetVideoFormat(int32_t formatCode, int32_t formatIndex);
    static QRB6VideoFormat GetTargetVideoFormat() { return s_targetVideoFormat; }
    static bool ProgramVideoFormat();
    // Sets the four output sources; false (nothing written) for no or an unsupported input, or no
    // output format.
    static bool RouteOutputs(int32_t inputCode, int32_t formatIndex);
    static bool RouteAndProgram(int32_t formatIndex, int32_t inputCode);
    static bool ApplyOutputFormat(int32_t formatIndex, int32_t inputCode);
    static bool ApplySDAspectRatioMode(int32_t inputCode);
    static void MuteOutputs();
    static void UnmuteOutputs(int32_t inputCode);
    static bool IsMuted() { return s_muted != 0; }
    static void ApplyCompositeOutSelect(int32_t inputCode);
    static void ApplyComponentOutputFormat(int32_t inputCode);
    static void ApplySDCompositeFormat();

    static int32_t GetConversionType(int32_t inputCode, int32_t formatIndex);
    static int32_t GetEffectiveBypass(int which, int32_t inputCode, int32_t formatIndex);
    static bool IsPsfRateMatch(int32_t inputCode, int32_t formatIndex);
    static ULWord ChooseSDI2Source(int32_t bypass, int32_t inputCode, int32_t formatIndex, bool converting);
    static ULWord GetSDI1Source(int32_t conversionType);
    static void GetFollowInputIndex(int32_t& index, int32_t inputCode);
    static void GetFollowReferenceIndex(int32_t& index, int32_t referenceCode);

    // ---- Output timing: one offset of each kind per format index ----
    static void SetOutputTimingHorizontal(int32_t offset);
    static void SetOutputTimingVertical(int32_t offset);
    static void ApplyOutputTimingHorizontal();
    static void ApplyOutputTimingVertical();
    static void ApplyOutputTiming();
    // The SD indexes (8, 9) run the horizontal offset doubled.
    static bool WriteOutputTimingHorizontal(int32_t offset);
    static bool WriteOutputTimingVertical(int32_t offset);

    // ---- Deferred format change: due 2 s after it is scheduled (monotonic clock) ----
    static void ScheduleFormatChange(int32_t formatIndex);
    static bool IsFormatChangeDue();
    static bool IsFormatChangeScheduled() { return s_formatChangeScheduled; }
    static void CancelFormatChange() { s_formatChangeScheduled = false; }

    // Freeze while Freeze Output is 1 or a GPI whose response is Freeze (1) is active; GPIs set to
    // No Action are not read. The stored Freeze Output itself is left as it is.
    static void ApplyGPIFreeze(int32_t gpi1Response, int32_t gpi2Response, int32_t freezeOutput, bool& anyGPIActive,
                               bool& active);

    static CQRB6Card* Card();

private:
    static inline int32_t s_hwOutputFormat = 10;
    static inline QRB6VideoFormat s_targetVideoFormat = QRB6_FORMAT_UNKNOWN;
    static inline ULWord s_psfOverInterlace = 0;
    static inline ULWord s_psfMatch = 0;
    static inline int32_t s_sdi2OutBypass = 0;
    static inline int32_t s_analogOutBypass = 0;
    static inline int32_t s_sdAspectRatioMode = 0;
    static inline int32_t s_sdi2OutBypassChanged = 0;
    static inline int32_t s_analogOutBypassChanged = 0;
    static inline int32_t s_sdAspectRatioModeChanged = 0;
    static inline int32_t s_componentOutputFormatChanged = 0;
    static inline int32_t s_ntscStandardChanged = 0;
    static inline int32_t s_outputFormatChanged = 0;
    static inline ULWord s_sdi1Source = kSourceInput;
    static inline ULWord s_sdi2Source = kSourceInput;
    static inline ULWord s_analogSource = kSourceInput;
    static inline int32_t s_muted = 1;
    static inline int32_t s_outputFormat = 0;
    static inline int32_t s_componentOutputFormat = 0;
    static inline int32_t s_frameRateMode = 0;
    static inline int32_t s_ntscStandard = 0;
    static inline int32_t s_hOffset[10] = {};
    static inline int32_t s_vOffset[10] = {};
    static inline bool s_formatChangeScheduled = false;
    static inline uint64_t s_formatChangeDueNs = 0;
};

// The QRB6Standard of formats and conversions. The first instance opens the card; every
// construction sets the input standard of both converters to 0.
class CFeature_KX9_Switcher_Standard {
    CFeatureShared<FeatureCardOnly, CFeature_KX9_Switcher_Standard> _shared;

public:
    CFeature_KX9_Switcher_Standard();
    virtual ~CFeature_KX9_Switcher_Standard() = default;
    void Init();
    // 720 formats 1, 1080p 4, 525 2, 625 3, 2K 5, every other format 0 (1080).
    static QRB6Standard GetStandardForFormat(QRB6VideoFormat format);
    // Types 2-6 (converting): the standard of the output index; else the input's.
    static QRB6Standard ChooseStandard(int32_t conversionType, int32_t inputCode, int32_t formatIndex);
};
