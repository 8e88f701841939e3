/*
 * Controls the video input side of the card: which source feeds the processing crosspoints,
 * whether the proc amp is inserted, and which ADC code the analog input uses. Every setting lives
 * in class statics, and setters only record a value and raise a changed flag. ApplyProcAmp and
 * ApplyVideoRouting push the pending values to the proc amp object and the card, then clear their
 * flags. The ADC helpers compare the chosen code with the card's current one and write only on a
 * difference; only a write starts the analog hold-off in the shared detectors.
 */
#include "child/kx9/features/input_format.h"

#include "child/kx9/features/format_codes.h"
#include "params/param_ids.h"
#include "params/param_numeric.h"

#include <cstdio>

namespace {

// The three crosspoints that take the processing input, in the order they are written.
void WriteProcessingCrosspoints(CQRB6Card* card, ULWord source)
{
    // The same source code goes to all three crosspoints, always in this order.
    card->SetCrosspoint137Byte0(source);
    card->SetCrosspoint136Byte2(source);
    card->SetCrosspoint141Byte3(source);
}

}  // namespace

// Init runs on every construction and rewrites the initial route, sync select and ADC code each
// time.
CFeature_KX9_Switcher_InputFormat::CFeature_KX9_Switcher_InputFormat() { Init(); }
CFeature_KX9_Switcher_InputFormat::~CFeature_KX9_Switcher_InputFormat() = default;

CQRB6Card* CFeature_KX9_Switcher_InputFormat::Card()
{
    // Gives null when the shared objects are gone or the card did not open; every caller but
    // ApplyVideoRouting then does nothing.
    Shared* objects = CFeatureShared<Shared, CFeature_KX9_Switcher_InputFormat>::Objects();
    return objects ? objects->card.get() : nullptr;
}

void CFeature_KX9_Switcher_InputFormat::Init()
{
    // The detectors are reset even when there is no card.
    _shared->inputs.ResetDetectors();
    CQRB6Card* card = Card();
    if (card == nullptr)
        return;
    // Starts with SDI 1 on the processing input, whatever Video Input holds.
    WriteProcessingCrosspoints(card, s_initialRouteSource);
    card->SetReferenceSyncSelect(1);
    card->SetAnalogInputMode(13);
    // ADC code 13 was just written, so analog detection is held off for 200 ms.
    _shared->inputs.StartAnalogHoldOff();
}

void CFeature_KX9_Switcher_InputFormat::SetReferenceSourceMask(ULWord code)
{
    if (CQRB6Card* card = Card())
        card->SetReferenceSyncSelect(code);
}

int32_t CFeature_KX9_Switcher_InputFormat::GetDetectedInputFormat() { return _shared->inputs.GetSelectedInputFormat(); }
int32_t CFeature_KX9_Switcher_InputFormat::DetectReferenceFormat() { return _shared->inputs.GetReferenceFormat(); }

bool CFeature_KX9_Switcher_InputFormat::IsCaptionDataPresent()
{
    CQRB6Card* card = Card();
    ULWord present = 0;
    // Reads only bit 17 of register 152 (mask 0x20000, shift 17); no card or a failed read gives
    // false.
    return card != nullptr && card->ReadRegister(152, &present, 0x20000, 17) && present != 0;
}

int32_t CFeature_KX9_Switcher_InputFormat::GetCaptioningPresent()
{
    // Read and clear; the latch starts at 1, so the first read gives 1 even before anything was
    // set.
    const int32_t latch = s_captionsLatch;
    s_captionsLatch = 0;
    return latch;
}

void CFeature_KX9_Switcher_InputFormat::SetProcAmpEnable(int32_t value)
{
    // Enabling or disabling the proc amp changes the routing, so it raises the routing flag rather
    // than the proc amp flag.
    s_procAmpEnable = value;
    s_routingChanged = 1;
}

void CFeature_KX9_Switcher_InputFormat::SetProcAmpBlackYCGain(int32_t value)
{
    // Stores the parameter value scaled by its divisor; the proc amp hardware is not touched until
    // ApplyProcAmp.
    s_gain = GetScaledParamValue(eParamID_ProcAmpBlackYCGain, value);
    s_procAmpChanged = 1;
}

void CFeature_KX9_Switcher_InputFormat::SetProcAmpBlackYCOffset(int32_t value)
{
    s_offset = GetScaledParamValue(eParamID_ProcAmpBlackYCOffset, value);
    s_procAmpChanged = 1;
}

void CFeature_KX9_Switcher_InputFormat::SetProcAmpHue(int32_t value)
{
    s_hue = GetScaledParamValue(eParamID_ProcAmpHue, value);
    s_procAmpChanged = 1;
}

void CFeature_KX9_Switcher_InputFormat::SetProcAmpSat(int32_t value)
{
    s_saturation = GetScaledParamValue(eParamID_ProcAmpSat, value);
    s_procAmpChanged = 1;
}

void CFeature_KX9_Switcher_InputFormat::ApplyProcAmp()
{
    _shared->procAmp.SetMatrix(s_gain, s_offset, s_hue, s_saturation);
    s_procAmpChanged = 0;
}

bool CFeature_KX9_Switcher_InputFormat::IsProcAmpUnity() { return _shared->procAmp.IsUnity(); }

void CFeature_KX9_Switcher_InputFormat::ApplyVideoRouting()
{
    CQRB6Card* card = Card();
    if (card == nullptr)
        throw "Invalid state - _pSDK is NULL";
    ULWord source = kSourceNone;
    // Video Input 6 and any unknown code route kSourceNone.
    switch (s_videoInput) {
        case 0: source = kSourceSDI1; break;
        case 1: source = kSourceSDI2; break;
        case 2:
        case 3:
        case 4: source = kSourceAnalog; break;
        default: break;
    }
    // A proc amp enable value other than 0 or 1 writes nothing, yet the routing flag is still
    // cleared below.
    if (s_procAmpEnable == 0) {
        WriteProcessingCrosspoints(card, source);
    } else if (s_procAmpEnable == 1) {
        // The selected input goes into the proc amp, and the processing crosspoints take the proc
        // amp's output instead.
        card->SetProcAmpInputSelect(source);
        WriteProcessingCrosspoints(card, kSourceProcAmp);
    }
    s_routingChanged = 0;
}

void CFeature_KX9_Switcher_InputFormat::SetComponentInputMode(int32_t value)
{
    s_componentInputMode = value;
    _shared->analogVideo.SetComponentInputMode(value);
}

void CFeature_KX9_Switcher_InputFormat::SetSDCompositeFormat(int32_t value)
{
    s_ntscStandard = value;
    _shared->analogVideo.SetSDCompositeFormat(value);
}

bool CFeature_KX9_Switcher_InputFormat::SetAnalogInputMode(int32_t formatCode, int32_t videoInput, int32_t rateMode)
{
    // Component (4) and Composite/S-Video (2, 3) each start the hold-off only when their helper
    // changed the ADC code; any other input returns false with nothing written.
    if (videoInput == 4) {
        if (!SetComponentADCMode(formatCode, videoInput))
            return false;
        _shared->inputs.StartAnalogHoldOff();
        std::printf(
            "(V) Set AnalogIn Mode (Component) using ADC I2C.  (Analog Input Detect may be bogus for a while!)");
        return true;
    }
    if (videoInput == 2 || videoInput == 3) {
        if (!SetCompositeADCMode(videoInput, rateMode))
            return false;
        _shared->inputs.StartAnalogHoldOff();
        std::printf(
            "(V) Set AnalogIn Mode (Composite) using ADC I2C.  (Analog Input Detect may be bogus for a while!)");
        return true;
    }
    return false;
}

bool CFeature_KX9_Switcher_InputFormat::SetComponentADCMode(int32_t formatCode, int32_t videoInput)
{
    CQRB6Card* card = Card();
    if (card == nullptr)
        return false;
    // No usable format: returns false in every case, so even the code 13 written below starts no
    // hold-off.
    if (formatCode == kFormatCodeNone || formatCode == kFormatCodeUnsupported) {
        // No usable signal: leave a composite or S-Video code behind for the component start-up
        // code, without a hold-off.
        if (videoInput == 4 && _shared->analogVideo.IsCompositeADCMode())
            card->SetAnalogInputMode(13);
        return false;
    }
    // From here on only Component chooses a code; other inputs return false.
    if (videoInput != 4)
        return false;
    // Cmpnt In Format 1 changes the choice only for format codes 10 and 11; for example, code 10
    // picks 0 with it and 1 without.
    const bool beta = s_componentInputMode == 1;
    ULWord choice = 0;
    switch (formatCode) {
        case 2:
        case 3: choice = 13; break;
        case 4: choice = 15; break;
        case 5:
        case 6: choice = 16; break;
        case 7:
        case 8: choice = 12; break;
        case 9: choice = 14; break;
        case 10: choice = beta ? 0 : 1; break;
        case 11: choice = beta ? 8 : 9; break;
        default: return false;  // not a format code
    }
    ULWord current = 0;
    // A failed read or an ADC code that already matches returns false, writes nothing and so
    // starts no hold-off.
    if (!card->GetAnalogInputMode(&current) || current == choice)
        return false;
    card->SetAnalogInputMode(choice);
    return true;
}

bool CFeature_KX9_Switcher_InputFormat::SetCompositeADCMode(int32_t videoInput, int32_t rateMode)
{
    CQRB6Card* card = Card();
    if (card == nullptr)
        return false;
    // Rate mode 1 ignores the NTSC Standard. Example: Composite (2), rate mode 0 and NTSC Standard
    // 1 picks 7; the same with rate mode 1 picks 11.
    const bool japan = s_ntscStandard == 1;
    ULWord choice = 0;
    if (videoInput == 2)
        choice = rateMode == 1 ? 11 : (japan ? 7 : 3);
    else
        choice = rateMode == 1 ? 10 : (japan ? 6 : 2);
    ULWord current = 0;
    if (!card->GetAnalogInputMode(&current) || current == choice)
        return false;
    card->SetAnalogInputMode(choice);
    return true;
}
