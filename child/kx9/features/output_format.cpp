/*
 * Drives the card's output side from stored settings: setters record each value with a changed
 * flag, and Apply methods later write it to the hardware. The first instance builds the shared
 * hardware objects, and every instance reaches the card through that shared state. RouteOutputs
 * picks the SDI 1, SDI 2, analog and composite sources from the conversion type and bypass
 * settings and remembers them for UnmuteOutputs. ProgramVideoFormat then writes the target format
 * that SetTargetVideoFormat chose. Output timing offsets are kept per output format index, and a
 * format change can be deferred by two seconds on the monotonic clock.
 */
#include "child/kx9/features/output_format.h"

#include "child/kx9/features/format_codes.h"
#include "platform/clock.h"

#include <algorithm>
#include <limits>

namespace {

// Two seconds, counted on the monotonic clock so that a change to the wall clock cannot shorten or
// stretch the wait.
constexpr uint64_t kFormatChangeDelayNs = 2000000000ull;

// Output format indexes 0 to 9 are real formats, and GetConversionType treats 8 and up as SD. The
// per-format offset tables are read and written only for indexes that pass this test.
bool IsTimingIndex(int32_t index) { return index >= 0 && index <= 9; }

// The 720-line card formats (720p 59.94, 60, 50 and 720p 50 of the second table).
bool Is720Format(QRB6VideoFormat f) { return f == 4 || f == 5 || f == 17 || f == 21; }

}  // namespace

// ---------------------------------------------------------------------------------------------
// Construction

CFeature_KX9_Switcher_OutputFormat::CFeature_KX9_Switcher_OutputFormat(int bitfileID, bool accelerated)
{
    // The shared state outlives any one instance. Only the first construction, which finds no
    // bitfile yet, builds the hardware objects and sets the starting formats; later ones return at
    // once and leave s_hwOutputFormat as it is.
    Shared& s = *_shared;
    if (s.bitfile)
        return;
    s.bitfile = std::make_unique<CFeature_KX9_Xilinx_Bitfile>(bitfileID, accelerated);
    s.xilinx = std::make_unique<CFeature_KX9_Xilinx>();
    s.analogVideo = std::make_unique<CAnalogVideoIO>();
    s.rearPanel = std::make_unique<CMAX7313>();
    s.external = std::make_unique<CFeature_KX9_External>(0);
    s.card->SetFrameBufferFormat(1, QRB6FrameBufferFormat(0), false);
    s.card->SetFrameBufferFormat(2, QRB6FrameBufferFormat(0), false);
    s.card->SetSDCompositeOutputFormat(12);
    // Marks that no output format has been applied yet.
    s_hwOutputFormat = kFormatIndexNone;
}

CFeature_KX9_Switcher_OutputFormat::~CFeature_KX9_Switcher_OutputFormat() = default;

CQRB6Card* CFeature_KX9_Switcher_OutputFormat::Card()
{
    return SharedFeatureCard<Shared, CFeature_KX9_Switcher_OutputFormat>();
}

// ---------------------------------------------------------------------------------------------
// Stored settings

void CFeature_KX9_Switcher_OutputFormat::SetOutputFormat(int32_t value)
{
    // Setters only record a value and raise its changed flag. ApplyComponentOutputFormat,
    // ApplySDCompositeFormat and ApplySDAspectRatioMode write the hardware later and clear their
    // own flags.
    s_outputFormat = value;
    s_outputFormatChanged = 1;
}

void CFeature_KX9_Switcher_OutputFormat::SetComponentOutputFormat(int32_t value)
{
    s_componentOutputFormat = value;
    s_componentOutputFormatChanged = 1;
}

void CFeature_KX9_Switcher_OutputFormat::SetSDCompositeFormat(int32_t value)
{
    s_ntscStandard = value;
    s_ntscStandardChanged = 1;
}

void CFeature_KX9_Switcher_OutputFormat::SetSDI2OutBypass(int32_t value)
{
    s_sdi2OutBypass = value;
    s_sdi2OutBypassChanged = 1;
}

void CFeature_KX9_Switcher_OutputFormat::SetAnalogOutBypass(int32_t value)
{
    s_analogOutBypass = value;
    s_analogOutBypassChanged = 1;
}

void CFeature_KX9_Switcher_OutputFormat::SetSDAspectRatioMode(int32_t value)
{
    s_sdAspectRatioMode = value;
    s_sdAspectRatioModeChanged = 1;
}

int32_t CFeature_KX9_Switcher_OutputFormat::GetBypass(int which)
{
    // Selector 1 is the SDI 2 output's bypass, 2 and 3 both read the analog one, and any other
    // selector reports 0.
    switch (which) {
        case 1: return s_sdi2OutBypass;
        case 2:
        case 3: return s_analogOutBypass;
        default: return 0;
    }
}

void CFeature_KX9_Switcher_OutputFormat::GetBypassState(uint32_t state[4])
{
    // Slot 0 is always 0; slots 1 to 3 mirror the SDI 2 bypass, the analog bypass and the SD
    // aspect-ratio mode.
    state[0] = 0;
    state[1] = uint32_t(s_sdi2OutBypass);
    state[2] = uint32_t(s_analogOutBypass);
    state[3] = uint32_t(s_sdAspectRatioMode);
}

// ---------------------------------------------------------------------------------------------
// Format

void CFeature_KX9_Switcher_OutputFormat::SetTargetVideoFormat(int32_t formatCode, int32_t formatIndex)
{
    // Both psF flags are recomputed on every call, so an earlier psF choice never lingers. psF
    // over interlace is set for code 6 at index 1 or 8 and for code 5 at index 0, the same pairs
    // that IsPsfRateMatch tests.
    s_psfOverInterlace = 0;
    if (formatCode == 6 && (formatIndex == 1 || formatIndex == 8)) {
        s_targetVideoFormat = ToQRB6VideoFormat(3);  // 1080i 59.94 carrying 23.98 psF
        s_psfOverInterlace = 1;
    } else if (formatCode == 5 && formatIndex == 0) {
        s_targetVideoFormat = ToQRB6VideoFormat(2);  // 1080i 60 carrying 24 psF
        s_psfOverInterlace = 1;
    } else {
        s_targetVideoFormat = ToQRB6VideoFormat(formatCode);
    }
    // Set only for code 6 at index 4, apart from the psF-over-interlace cases; ProgramVideoFormat
    // writes it to converter 2's control bit 6.
    s_psfMatch = (formatCode == 6 && formatIndex == 4) ? 1 : 0;
}

bool CFeature_KX9_Switcher_OutputFormat::ProgramVideoFormat()
{
    CQRB6Card* card = Card();
    // Nothing is written without a card or a known target, so SetTargetVideoFormat must run first.
    if (card == nullptr || s_targetVideoFormat == QRB6_FORMAT_UNKNOWN)
        return false;
    // Each write is made before its result is and-ed with ok, so a failed step does not skip the
    // later ones. The result is true only if all five writes succeed.
    bool ok = card->SetVideoFormat(s_targetVideoFormat, false);
    // 720-line formats put 0 in register 0 bits 20-21, and every other format puts 1 there.
    ok = card->SetRegister0Bits20To21(Is720Format(s_targetVideoFormat) ? 0 : 1) && ok;
    ok = card->SetEnableVANCData(true, false) && ok;
    // Bit 0 of register 165 carries the psF-over-interlace flag.
    ok = card->WriteRegister(165, s_psfOverInterlace, 0x1, 0) && ok;
    ok = card->SetConverter2ControlBit6(s_psfMatch) && ok;
    return ok;
}

// ---------------------------------------------------------------------------------------------
// Conversion type and routing

int32_t CFeature_KX9_Switcher_OutputFormat::GetConversionType(int32_t inputCode, int32_t formatIndex)
{
    // No output format is no conversion, whatever the input.
    if (!IsTimingIndex(formatIndex))
        return 0;
    // Worked cases: input 3 to index 6 is a 720 output, type 4. Input 8 to index 2 is type 5.
    // Input 10 to index 9 is type 6 with the SD aspect-ratio mode on, else 1. Input 12 is 0.
    const bool sdOut = formatIndex >= 8;
    const bool out720 = formatIndex >= 5 && formatIndex <= 7;
    if (inputCode >= 2 && inputCode <= 6)
        return sdOut ? 2 : out720 ? 4 : 1;
    if (inputCode >= 7 && inputCode <= 9)
        return sdOut ? 2 : out720 ? 1 : 5;
    if (inputCode == 10 || inputCode == 11)
        return sdOut ? (s_sdAspectRatioMode != 0 ? 6 : 1) : 3;
    return 0;
}

bool CFeature_KX9_Switcher_OutputFormat::IsPsfRateMatch(int32_t inputCode, int32_t formatIndex)
{
    return (inputCode == 6 && (formatIndex == 1 || formatIndex == 8)) || (inputCode == 5 && formatIndex == 0);
}

int32_t CFeature_KX9_Switcher_OutputFormat::GetEffectiveBypass(int which, int32_t inputCode, int32_t formatIndex)
{
    const int32_t bypass = GetBypass(which);
    // A psF input on the interlaced format of its own rate needs no bypass: the converter passes it.
    if (bypass == 1 && IsPsfRateMatch(inputCode, formatIndex))
        return 0;
    // Only mode 1 is overridden; modes 0 and 2, and mode 1 without a psF rate match, come back
    // unchanged.
    return bypass;
}

ULWord CFeature_KX9_Switcher_OutputFormat::ChooseSDI2Source(int32_t bypass, int32_t inputCode, int32_t, bool converting)
{
    switch (bypass) {
        // Mode 0 follows the conversion. Mode 2 takes the SD converter for an HD input or when the
        // aspect-ratio mode is on. Mode 1 and any unknown mode pass the input straight through.
        case 0: return converting ? kSourceConverter : kSourceInput;
        case 2: return (IsHDFormat(inputCode) || s_sdAspectRatioMode != 0) ? kSourceSDConverter : kSourceInput;
        default: return kSourceInput;
    }
}

ULWord CFeature_KX9_Switcher_OutputFormat::GetSDI1Source(int32_t conversionType)
{
    return (conversionType >= 2 && conversionType <= 6) ? kSourceConverter : kSourceInput;
}

bool CFeature_KX9_Switcher_OutputFormat::RouteOutputs(int32_t inputCode, int32_t formatIndex)
{
    // A missing or unsupported input, or no output format, returns false and leaves the routing
    // and the remembered sources untouched.
    if (inputCode == kFormatCodeNone || inputCode == kFormatCodeUnsupported || formatIndex == kFormatIndexNone)
        return false;
    CQRB6Card* card = Card();
    if (card == nullptr)
        return false;
    // Only type 1 counts as no conversion; types 0 and 2 to 6 all route through the converter.
    // Example: input 7 to index 5 is type 1, so SDI 1 takes the input and the analog output stays
    // on it.
    const bool converting = GetConversionType(inputCode, formatIndex) != 1;
    ULWord sdi2 = kSourceInput;
    ULWord analog = kSourceInput;
    // Only a converting route applies the effective bypasses. Without conversion, SDI 2 still
    // follows its raw bypass setting and analog keeps the input.
    if (converting) {
        sdi2 = ChooseSDI2Source(GetEffectiveBypass(1, inputCode, formatIndex), inputCode, formatIndex, true);
        const int32_t component = GetEffectiveBypass(2, inputCode, formatIndex);
        analog = component == 0 ? kSourceConverter : component == 2 ? kSourceSDConverter : kSourceInput;
    } else {
        sdi2 = ChooseSDI2Source(s_sdi2OutBypass, inputCode, formatIndex, false);
    }
    const ULWord sdi1 = converting ? kSourceConverter : kSourceInput;
    card->SetSDIOut1InputSelect(sdi1);
    card->SetSDIOut2InputSelect(sdi2);
    card->SetAnalogOutInputSelect(analog);
    ApplyCompositeOutSelect(inputCode);
    // The chosen sources are remembered so that UnmuteOutputs can write them back.
    s_sdi1Source = sdi1;
    s_sdi2Source = sdi2;
    s_analogSource = analog;
    return true;
}

bool CFeature_KX9_Switcher_OutputFormat::RouteAndProgram(int32_t formatIndex, int32_t inputCode)
{
    const bool routed = RouteOutputs(inputCode, formatIndex);
    // The format is programmed only after a successful route. Only the route's result is returned,
    // so a failed format write goes unreported.
    if (routed && s_targetVideoFormat != QRB6_FORMAT_UNKNOWN)
        ProgramVideoFormat();
    return routed;
}

bool CFeature_KX9_Switcher_OutputFormat::ApplyOutputFormat(int32_t formatIndex, int32_t inputCode)
{
    const bool ok = RouteAndProgram(formatIndex, inputCode);
    // A successful apply makes any pending deferred change moot, so it is cancelled.
    if (ok)
        CancelFormatChange();
    return ok;
}

bool CFeature_KX9_Switcher_OutputFormat::ApplySDAspectRatioMode(int32_t inputCode)
{
    // Re-routes at the current hardware format so that a new aspect-ratio mode takes effect. The
    // changed flag stays raised when routing fails.
    const bool ok = RouteAndProgram(s_hwOutputFormat, inputCode);
    if (ok)
        s_sdAspectRatioModeChanged = 0;
    return ok;
}

void CFeature_KX9_Switcher_OutputFormat::MuteOutputs()
{
    if (CQRB6Card* card = Card()) {
        // The composite output is muted too, and the remembered sources are reset to none.
        card->SetSDIOut1InputSelect(kSourceNone);
        card->SetSDIOut2InputSelect(kSourceNone);
        card->SetAnalogOutInputSelect(kSourceNone);
        card->SetCompositeOutInputSelect(kSourceNone);
    }
    s_sdi1Source = s_sdi2Source = s_analogSource = kSourceNone;
    s_muted = 1;
}

void CFeature_KX9_Switcher_OutputFormat::UnmuteOutputs(int32_t inputCode)
{
    if (CQRB6Card* card = Card()) {
        card->SetSDIOut1InputSelect(s_sdi1Source);
        card->SetSDIOut2InputSelect(s_sdi2Source);
        card->SetAnalogOutInputSelect(s_analogSource);
    }
    // The composite source is recomputed from the input, not taken from a remembered value.
    ApplyCompositeOutSelect(inputCode);
    s_muted = 0;
}

void CFeature_KX9_Switcher_OutputFormat::ApplyCompositeOutSelect(int32_t inputCode)
{
    CQRB6Card* card = Card();
    if (card == nullptr)
        return;
    // An HD input always needs the SD converter for composite. An SD input needs it only when the
    // aspect-ratio mode is on and the analog bypass is not mode 1.
    const bool sdConverter = IsHDFormat(inputCode) || (s_sdAspectRatioMode != 0 && s_analogOutBypass != 1);
    card->SetCompositeOutInputSelect(sdConverter ? kSourceSDConverter : kSourceInput);
}

void CFeature_KX9_Switcher_OutputFormat::ApplyComponentOutputFormat(int32_t inputCode)
{
    // Bypass 0 keeps the hardware output format, and 2 uses the SD index at the input's rate. Mode
    // 1 and any other mode use the input's own format index, except that a psF input on the
    // interlaced format of its rate keeps the hardware format.
    int32_t index = s_hwOutputFormat;
    switch (s_analogOutBypass) {
        case 0: break;
        case 2: index = GetSDIndexForRate(inputCode); break;
        default:
            if (!IsPsfRateMatch(inputCode, s_hwOutputFormat))
                index = OutputFormatToNameIndex(inputCode);
            break;
    }
    CAnalogVideoIO::SetComponentOutputFormat(s_componentOutputFormat, s_ntscStandard == 1, index);
    s_componentOutputFormatChanged = 0;
}

void CFeature_KX9_Switcher_OutputFormat::ApplySDCompositeFormat()
{
    // The hardware output format is turned into the SD index of the same rate before it is
    // written.
    CAnalogVideoIO::SetSDCompositeOutputFormat(s_ntscStandard, GetSDIndexForIndexRate(s_hwOutputFormat));
    s_ntscStandardChanged = 0;
}

void CFeature_KX9_Switcher_OutputFormat::GetFollowInputIndex(int32_t& index, int32_t inputCode)
{
    index = OutputFormatToNameIndex(inputCode);
}

void CFeature_KX9_Switcher_OutputFormat::GetFollowReferenceIndex(int32_t& index, int32_t referenceCode)
{
    index = OutputFormatToNameIndex(referenceCode);
}

// ---------------------------------------------------------------------------------------------
// Output timing

void CFeature_KX9_Switcher_OutputFormat::SetOutputTimingHorizontal(int32_t offset)
{
    // Each format keeps its own stored offset. Without a valid hardware format, nothing is stored
    // or written.
    if (!IsTimingIndex(s_hwOutputFormat))
        return;
    s_hOffset[s_hwOutputFormat] = offset;
    WriteOutputTimingHorizontal(offset);
}

void CFeature_KX9_Switcher_OutputFormat::SetOutputTimingVertical(int32_t offset)
{
    if (!IsTimingIndex(s_hwOutputFormat))
        return;
    s_vOffset[s_hwOutputFormat] = offset;
    WriteOutputTimingVertical(offset);
}

void CFeature_KX9_Switcher_OutputFormat::ApplyOutputTimingHorizontal()
{
    // Writes the offset stored for the current hardware format, or nothing when there is none.
    if (IsTimingIndex(s_hwOutputFormat))
        WriteOutputTimingHorizontal(s_hOffset[s_hwOutputFormat]);
}

void CFeature_KX9_Switcher_OutputFormat::ApplyOutputTimingVertical()
{
    if (IsTimingIndex(s_hwOutputFormat))
        WriteOutputTimingVertical(s_vOffset[s_hwOutputFormat]);
}

void CFeature_KX9_Switcher_OutputFormat::ApplyOutputTiming()
{
    ApplyOutputTimingHorizontal();
    ApplyOutputTimingVertical();
}

bool CFeature_KX9_Switcher_OutputFormat::WriteOutputTimingHorizontal(int32_t offset)
{
    CQRB6Card* card = Card();
    if (card == nullptr)
        return false;
    // SD lines have twice the clocks per offset step. Doubled in 64 bits and held to the int range;
    // the card clamps the result to the format's limits.
    int64_t value = offset;
    // Example: an SD offset of 1,500,000,000 doubles to 3,000,000,000, which is beyond int, and is
    // clamped to 2,147,483,647. The same offset on an HD format is written unchanged.
    if (IsSDFormatIndex(s_hwOutputFormat))
        value *= 2;
    value = std::clamp<int64_t>(value, std::numeric_limits<int>::min(), std::numeric_limits<int>::max());
    return card->SetOutputHorizontalTiming(int(value));
}

bool CFeature_KX9_Switcher_OutputFormat::WriteOutputTimingVertical(int32_t offset)
{
    CQRB6Card* card = Card();
    // False when there is no card; the vertical offset is never scaled.
    return card && card->SetOutputVerticalTiming(offset);
}

// ---------------------------------------------------------------------------------------------
// Deferred format change

void CFeature_KX9_Switcher_OutputFormat::ScheduleFormatChange(int32_t)
{
    // Calling again pushes the deadline two seconds past the latest call; the argument is not
    // used.
    s_formatChangeDueNs = plat::MonotonicNs() + kFormatChangeDelayNs;
    s_formatChangeScheduled = true;
}

bool CFeature_KX9_Switcher_OutputFormat::IsFormatChangeDue()
{
    // Once the deadline passes, this stays true until the schedule is cancelled.
    return s_formatChangeScheduled && plat::MonotonicNs() >= s_formatChangeDueNs;
}

// ---------------------------------------------------------------------------------------------
// GPI freeze

void CFeature_KX9_Switcher_OutputFormat::ApplyGPIFreeze(int32_t gpi1Response, int32_t gpi2Response,
                                                        int32_t freezeOutput, bool& anyGPIActive, bool& active)
{
    // Both outputs are cleared first, so an early return reports no GPI and nothing active.
    anyGPIActive = false;
    active = false;
    Shared* s = CFeatureShared<Shared, CFeature_KX9_Switcher_OutputFormat>::Objects();
    if (s == nullptr || !s->rearPanel)
        return;
    // ReadGPIs fills active first and the any-GPI flag second, the reverse of this method's own
    // parameter order.
    s->rearPanel->ReadGPIs(gpi1Response, gpi2Response, freezeOutput == 1, active, anyGPIActive);
    // Freeze is on when the Freeze Output setting is 1 or any GPI reads active. The same value
    // goes to the freeze control and to register 24 bit 11.
    const int32_t freeze = (freezeOutput == 1 || anyGPIActive) ? 1 : 0;
    CFeature_KX9_Xilinx::SetFreezeOutput(freeze);
    CFeature_KX9_Xilinx::SetRegister24Bit11(freeze);
}

// ---------------------------------------------------------------------------------------------
// Standards

CFeature_KX9_Switcher_Standard::CFeature_KX9_Switcher_Standard() { Init(); }

void CFeature_KX9_Switcher_Standard::Init()
{
    // Both converters start on input standard 0; with no card, nothing is written.
    if (CQRB6Card* card = _shared->card.get()) {
        card->SetConverterInputStandard(0);
        card->SetConverter2InputStandard(0);
    }
}

QRB6Standard CFeature_KX9_Switcher_Standard::GetStandardForFormat(QRB6VideoFormat format)
{
    // Formats 4, 5 and 17 are 720 and 8 to 12 are 1080p. 32 and 33 are the 525 and 625 standards,
    // and 64 to 67 are 2K. Every other value falls back to 1080.
    const uint32_t f = format;
    if (f == 4 || f == 5 || f == 17)
        return QRB6_STANDARD_720;
    if (f >= 8 && f <= 12)
        return QRB6_STANDARD_1080p;
    if (f == 32)
        return QRB6_STANDARD_525;
    if (f == 33)
        return QRB6_STANDARD_625;
    if (f >= 64 && f <= 67)
        return QRB6_STANDARD_2K;
    return QRB6_STANDARD_1080;
}

QRB6Standard CFeature_KX9_Switcher_Standard::ChooseStandard(int32_t conversionType, int32_t inputCode,
                                                            int32_t formatIndex)
{
    // Types 2 to 6 convert, so the standard follows the output format index. Every other type uses
    // the input's own format.
    if (conversionType >= 2 && conversionType <= 6)
        return GetStandardForFormat(ToQRB6VideoFormatFromIndex(formatIndex));
    return GetStandardForFormat(ToQRB6VideoFormat(inputCode));
}
