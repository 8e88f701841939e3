/*
 * Turns raw per-frame format readings into debounced format codes. Each detector reads one card
 * format register, maps it through ToFormatCode, and steps its own CFormatDebounce. The analog
 * detector also honours a time-limited hold-off after ADC changes and re-tunes the ADC after each
 * poll through the shared analog video object. The inputs feature owns all four detectors in one
 * shared object. It polls them in a fixed order and keeps the selected input mode in a static that
 * it also copies into the analog detector.
 */
#include "child/kx9/features/input_detection.h"

#include "child/kx9/features/format_codes.h"
#include "platform/clock.h"

#include <algorithm>

namespace {

// Hold-off after an ADC mode change: 200 ms.
constexpr uint64_t kHoldOffUs = 200000;
// Shortest gap between two no-signal ADC steps: 500 ms.
constexpr uint64_t kRetuneUs = 500000;

// True while no more than limitUs microseconds (whole microseconds) have passed since startNs on
// the monotonic clock.
bool WithinUs(uint64_t startNs, uint64_t limitUs)
{
    const uint64_t now = plat::MonotonicNs();
    // A clock reading at or before the start counts as within. Elapsed time is truncated to whole
    // microseconds, so 200000999 ns is still within a 200000 µs limit and 200001000 ns is not.
    return now <= startNs || (now - startNs) / 1000u <= limitUs;
}

// Video Input codes 2, 3 and 4 (Composite, S-Video, Component).
bool IsAnalogMode(int32_t mode) { return mode >= 2 && mode <= 4; }

template <class Shared, class Owner>
CQRB6Card* CardOf()
{
    Shared* objects = CFeatureShared<Shared, Owner>::Objects();
    // Gives null when the shared objects are absent as well as when the card could not be opened;
    // callers treat both as no reading.
    return objects ? objects->card.get() : nullptr;
}

}  // namespace

// ---- debounce ----

void CFormatDebounce::Reset()
{
    std::fill(std::begin(history), std::end(history), 0);
    debounced = 0;
    reported = 0;
}

int32_t CFormatDebounce::Step(int32_t sample, bool& changed)
{
    // Shifts every sample one place older and drops the oldest, leaving slot 0 free for the new
    // sample.
    std::copy_backward(history, history + kDepth - 1, history + kDepth);
    history[0] = sample;
    changed = false;
    // A sample equal to the current debounced code changes nothing. In particular, zeros arriving
    // while debounced is already 0 leave reported at the last non-zero format, so settling again
    // on that same format raises no change.
    if (sample != debounced) {
        // Settles only when all ten slots hold this sample, so a new format needs ten equal polls
        // in a row.
        if (std::all_of(std::begin(history), std::end(history), [&](int32_t h) { return h == sample; })) {
            debounced = sample;
            if (debounced != reported) {
                changed = true;
                reported = debounced;
            }
        } else {
            // Any disagreement drops the output to 0. Example: settled on 5, then sample 7 gives 0
            // with changed true, and nine more 7s settle on 7 with changed true once more.
            debounced = 0;
            changed = reported != 0;
        }
    }
    return debounced;
}

bool CFormatDebounce::AllZero() const
{
    // True after Reset and after ten polls in a row with no format; the analog detector uses it as
    // its no-signal test.
    return std::all_of(std::begin(history), std::end(history), [](int32_t h) { return h == 0; });
}

// ---- SDI 1, SDI 2, reference ----

CFeature_KX9_Xilinx_Input_SDI1::CFeature_KX9_Xilinx_Input_SDI1() = default;
CFeature_KX9_Xilinx_Input_SDI1::~CFeature_KX9_Xilinx_Input_SDI1() = default;
void CFeature_KX9_Xilinx_Input_SDI1::Reset() { _debounce.Reset(); }
int32_t CFeature_KX9_Xilinx_Input_SDI1::ReadFormat()
{
    CQRB6Card* card = CardOf<FeatureCardOnly, CFeature_KX9_Xilinx_Input_SDI1>();
    // No card gives 0, the same as no signal.
    return card ? ToFormatCode(card->GetInput1VideoFormat()) : 0;
}
void CFeature_KX9_Xilinx_Input_SDI1::Poll(int32_t& format, bool& changed)
{
    format = _debounce.Step(ReadFormat(), changed);
}

CFeature_KX9_Xilinx_Input_SDI2::CFeature_KX9_Xilinx_Input_SDI2() = default;
CFeature_KX9_Xilinx_Input_SDI2::~CFeature_KX9_Xilinx_Input_SDI2() = default;
void CFeature_KX9_Xilinx_Input_SDI2::Reset() { _debounce.Reset(); }
int32_t CFeature_KX9_Xilinx_Input_SDI2::ReadFormat()
{
    CQRB6Card* card = CardOf<FeatureCardOnly, CFeature_KX9_Xilinx_Input_SDI2>();
    return card ? ToFormatCode(card->GetInput2VideoFormat()) : 0;
}
void CFeature_KX9_Xilinx_Input_SDI2::Poll(int32_t& format, bool& changed)
{
    format = _debounce.Step(ReadFormat(), changed);
}

CFeature_KX9_Xilinx_Input_Reference::CFeature_KX9_Xilinx_Input_Reference() = default;
CFeature_KX9_Xilinx_Input_Reference::~CFeature_KX9_Xilinx_Input_Reference() = default;
void CFeature_KX9_Xilinx_Input_Reference::Reset() { _debounce.Reset(); }
int32_t CFeature_KX9_Xilinx_Input_Reference::ReadFormat()
{
    CQRB6Card* card = CardOf<FeatureCardOnly, CFeature_KX9_Xilinx_Input_Reference>();
    return card ? ToFormatCode(card->GetReferenceVideoFormat()) : 0;
}
void CFeature_KX9_Xilinx_Input_Reference::Poll(int32_t& format, bool& changed)
{
    format = _debounce.Step(ReadFormat(), changed);
}

// ---- analog ----

CFeature_KX9_Xilinx_Input_Analog::CFeature_KX9_Xilinx_Input_Analog() { s_analogInputMode = 6; }
CFeature_KX9_Xilinx_Input_Analog::~CFeature_KX9_Xilinx_Input_Analog() = default;
// Clears only the debounce history; a running hold-off keeps going.
void CFeature_KX9_Xilinx_Input_Analog::Reset() { _debounce.Reset(); }

int32_t CFeature_KX9_Xilinx_Input_Analog::ReadFormat(int32_t analogInputMode)
{
    // Gives 0 during the hold-off even when called directly through the inputs feature.
    if (IsHoldOffActive())
        return 0;
    CQRB6Card* card = CardOf<Shared, CFeature_KX9_Xilinx_Input_Analog>();
    if (card == nullptr)
        return 0;
    // Composite and S-Video share one card register; Component has its own; any other mode gives
    // 0.
    if (analogInputMode == 2 || analogInputMode == 3)
        return ToFormatCode(card->GetCompositeInputVideoFormat());
    if (analogInputMode == 4)
        return ToFormatCode(card->GetComponentInputVideoFormat());
    return 0;
}

void CFeature_KX9_Xilinx_Input_Analog::Poll(int32_t& format, bool& changed)
{
    int32_t sample = 0;
    // The detector is stepped even when no sample is taken, so the zeros fill the history and
    // IsNoSignal becomes true after ten such polls.
    if (!IsHoldOffActive() && IsAnalogMode(s_analogInputMode))
        sample = ReadFormat(s_analogInputMode);
    _debounce.Step(sample, changed);
    // Runs after Step so the re-tune sees the history that includes this poll's sample.
    RetuneIfNeeded();
    format = _debounce.debounced;
}

void CFeature_KX9_Xilinx_Input_Analog::StartHoldOff()
{
    _holdOff = true;
    _holdOffStartNs = plat::MonotonicNs();
}

bool CFeature_KX9_Xilinx_Input_Analog::IsHoldOffActive()
{
    if (!_holdOff)
        return false;
    if (WithinUs(_holdOffStartNs, kHoldOffUs))
        return true;
    _holdOff = false;
    return false;
}

void CFeature_KX9_Xilinx_Input_Analog::RetuneIfNeeded()
{
    Shared* objects = _shared.Objects();
    if (IsNoSignal()) {
        // The timestamp is static, so the 500 ms spacing holds across all analog detector objects;
        // 0 means no step yet, and the first step comes at once.
        if (s_lastRetuneNs != 0 && WithinUs(s_lastRetuneNs, kRetuneUs))
            return;
        objects->analogVideo.CycleADCMode(s_analogInputMode);
        s_lastRetuneNs = plat::MonotonicNs();
    } else {
        // Runs as soon as any of the last ten samples is non-zero, so while samples still disagree
        // it passes a debounced value of 0.
        objects->analogVideo.SetADCModeForFormat(_debounce.debounced, s_analogInputMode);
    }
}

// ---- the inputs feature ----

CFeature_KX9_Xilinx_Inputs::CFeature_KX9_Xilinx_Inputs()
{
    // Every construction resets the static selected mode to 6 (none) and all four detectors.
    s_selectedInputMode = 6;
    ResetDetectors();
}

CFeature_KX9_Xilinx_Inputs::~CFeature_KX9_Xilinx_Inputs() = default;

void CFeature_KX9_Xilinx_Inputs::ResetDetectors()
{
    _shared->sdi1.Reset();
    _shared->sdi2.Reset();
    _shared->analog.Reset();
    _shared->reference.Reset();
}

void CFeature_KX9_Xilinx_Inputs::Poll(int32_t& sdi1Format, bool& sdi1Changed, int32_t& sdi2Format, bool& sdi2Changed,
                                      int32_t& analogFormat, bool& analogChanged, int32_t& referenceFormat,
                                      bool& referenceChanged)
{
    _shared->sdi1.Poll(sdi1Format, sdi1Changed);
    _shared->sdi2.Poll(sdi2Format, sdi2Changed);
    // With no analog input selected, the analog history is not stepped, so it keeps its last
    // contents until the next selection.
    if (IsAnalogMode(s_selectedInputMode)) {
        _shared->analog.Poll(analogFormat, analogChanged);
    } else {
        analogFormat = 0;
        analogChanged = false;
    }
    _shared->reference.Poll(referenceFormat, referenceChanged);
}

int32_t CFeature_KX9_Xilinx_Inputs::GetSelectedInputFormat()
{
    // Reads only the stored debounced codes; nothing is sampled here.
    switch (s_selectedInputMode) {
        case 0: return _shared->sdi1.GetFormat();
        case 1: return _shared->sdi2.GetFormat();
        case 2:
        case 3:
        case 4: return _shared->analog.GetFormat();
        default: return 0;
    }
}

int32_t CFeature_KX9_Xilinx_Inputs::GetReferenceFormat() { return _shared->reference.GetFormat(); }

void CFeature_KX9_Xilinx_Inputs::SetInputMode(int32_t mode)
{
    s_selectedInputMode = mode;
    // Copies the mode into the analog detector's static too, so its Poll and re-tune see the same
    // selection.
    _shared->analog.SetInputMode(mode);
}

void CFeature_KX9_Xilinx_Inputs::StartAnalogHoldOff() { _shared->analog.StartHoldOff(); }

int32_t CFeature_KX9_Xilinx_Inputs::ReadInputFormat(int32_t mode)
{
    // Mode 1 reads SDI 2, modes 2 to 4 the analog input, and every other mode (0, 5, 6, negative)
    // reads SDI 1.
    if (mode == 1)
        return _shared->sdi2.ReadFormat();
    if (IsAnalogMode(mode))
        return _shared->analog.ReadFormat(mode);
    return _shared->sdi1.ReadFormat();
}

int32_t CFeature_KX9_Xilinx_Inputs::ReadReferenceFormat() { return _shared->reference.ReadFormat(); }
