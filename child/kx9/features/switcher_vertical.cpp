/*
 * Runs the vertical switcher's pass for each output frame. Update polls the input detectors and
 * keeps the selected input's code and change flags. It then works out the wanted output format
 * index and either applies it through the output-format feature or, with outputs and audio muted,
 * schedules an FPGA bitfile swap. A file-scope feature set is built by the first construction and
 * deleted by the last destruction. Methods use its pointers directly, so they run only while an
 * instance exists. Class-wide codes and pending flags carry failed steps to later passes, where
 * they are retried.
 */
#include "child/kx9/features/switcher_vertical.h"

#include "child/kx9/features/analog_video_io.h"
#include "child/kx9/features/audio.h"
#include "child/kx9/features/convert_mode.h"
#include "child/kx9/features/feature_kx9_external.h"
#include "child/kx9/features/feature_kx9_xilinx_bitfile.h"
#include "child/kx9/features/format_codes.h"
#include "child/kx9/features/input_detection.h"
#include "child/kx9/features/input_format.h"
#include "child/kx9/features/max7313.h"
#include "child/kx9/features/output_format.h"
#include "child/kx9/features/switcher_alarms.h"

namespace {

using Output = CFeature_KX9_Switcher_OutputFormat;
using Convert = CFeature_KX9_Switcher_ConvertMode;
using Bitfile = CFeature_KX9_Xilinx_Bitfile;
using Standard = CFeature_KX9_Switcher_Standard;

// GetTargetFormatIndex starts from this value, and Update treats a target equal to it as nothing
// to apply, leaving the index at the current hardware format.
constexpr int kNoFormat = kFormatIndexNone;  // 10

// The switcher's private feature set, built by the first construction, destroyed by the last.
struct FeatureSet {
    // The card pointer doubles as the "built" marker: a null card makes the constructor build the
    // whole set.
    CQRB6Card* card = nullptr;
    CFeature_KX9_Xilinx_Bitfile* bitfile = nullptr;
    CFeature_KX9_Switcher_InputFormat* inputFormat = nullptr;
    CFeature_KX9_Switcher_OutputFormat* outputFormat = nullptr;
    CFeature_KX9_Switcher_Standard* standard = nullptr;
    CFeature_KX9_Switcher_Audio* audio = nullptr;
    CFeature_KX9_Switcher_ConvertMode* convertMode = nullptr;
    CStaticLEDs* staticLEDs = nullptr;
    CFeature_KX9_Xilinx_Inputs* inputs = nullptr;
    CAnalogVideoIO* analogVideo = nullptr;
    CFeature_KX9_External* external = nullptr;
};
// One set serves every instance, so the detectors, converters and feature objects are shared.
FeatureSet s_set;

}  // namespace

CFeature_KX9_Switcher_Vertical::CFeature_KX9_Switcher_Vertical(int bitfileID, int acceleratedLoad)
{
    // Only a construction that finds no card builds the set, so later constructions' bitfileID and
    // acceleratedLoad have no effect.
    if (s_set.card == nullptr) {
        FeatureSet& f = s_set;
        f.card = OpenFeatureCard();
        f.bitfile = new CFeature_KX9_Xilinx_Bitfile(bitfileID, acceleratedLoad != 0);
        f.inputFormat = new CFeature_KX9_Switcher_InputFormat();
        f.outputFormat = new CFeature_KX9_Switcher_OutputFormat(bitfileID, acceleratedLoad != 0);
        f.standard = new CFeature_KX9_Switcher_Standard();
        f.audio = new CFeature_KX9_Switcher_Audio();
        f.convertMode = new CFeature_KX9_Switcher_ConvertMode();
        f.staticLEDs = new CStaticLEDs();
        f.inputs = new CFeature_KX9_Xilinx_Inputs();
        f.analogVideo = new CAnalogVideoIO();
        f.external = new CFeature_KX9_External(0);
    }
    // Input 6 is treated by AcquireInput as no input, and it differs from every Video Input value,
    // so the first Update marks the input as changed.
    Reset();
    s_inputCode = 0;
    s_referenceCode = 0;
    _videoInput = 6;
    ++s_instanceCount;
}

CFeature_KX9_Switcher_Vertical::~CFeature_KX9_Switcher_Vertical()
{
    // With two instances, the first destruction takes the count from 2 to 1 and returns; the
    // second takes it to 0 and frees the set. A count already at 0 or below frees nothing.
    if (s_instanceCount <= 0 || --s_instanceCount > 0)
        return;
    FeatureSet& f = s_set;
    delete f.card;
    delete f.bitfile;
    delete f.inputFormat;
    delete f.outputFormat;
    delete f.standard;
    delete f.audio;
    delete f.convertMode;
    delete f.staticLEDs;
    delete f.inputs;
    delete f.analogVideo;
    delete f.external;
    // Nulling every pointer, the card included, lets the next construction rebuild the set.
    f = FeatureSet{};
}

void CFeature_KX9_Switcher_Vertical::Reset()
{
    s_set.inputs->ResetDetectors();
    // The converter input standards and the conversion type are cleared only when a card exists,
    // but the detectors are reset either way.
    if (s_set.card != nullptr) {
        s_set.card->SetConverterInputStandard(0);
        s_set.card->SetConverter2InputStandard(0);
        _conversionType = 0;
    }
    // Marking the proc-amp as changed makes step 9 of the next Update re-apply its values.
    s_set.inputFormat->MarkProcAmpChanged();
}

void CFeature_KX9_Switcher_Vertical::Update(int videoInput, int genlockMode, int remoteChange, int gpiActive,
                                            int* fpgaReloaded)
{
    // Cleared first, so a 1 can come only from the reload in step 1 of this pass.
    if (fpgaReloaded != nullptr)
        *fpgaReloaded = 0;
    CFeature_KX9_Switcher_InputFormat* in = s_set.inputFormat;
    bool reprogrammed = false;

    // 1. A due bitfile swap.
    const int hw = Output::GetHWOutputFormat();
    // A due swap is acted on only once a hardware output format is set. The outputs are muted
    // before the reload, and the input and format are set up again after it.
    if (hw != kNoFormat && Bitfile::IsSwapDue()) {
        PrepareForSwap();
        Bitfile::LoadBitfile(true);
        if (fpgaReloaded != nullptr)
            *fpgaReloaded = 1;
        reprogrammed = true;
        AfterBitfileLoad(videoInput);
    }

    // 2. The selected input.
    if (videoInput != _videoInput) {
        // _inputChanged lasts only one pass; the detectors are switched to the new input at once.
        _inputChanged = true;
        _videoInput = videoInput;
        s_set.inputs->SetInputMode(videoInput);
    } else {
        _inputChanged = false;
    }

    // 3. Detection.
    int32_t sdi1 = 0, sdi2 = 0, analog = 0, reference = 0;
    bool sdi1Changed = false, sdi2Changed = false, analogChanged = false, referenceChanged = false;
    // Poll reports every detector. The switch keeps only the selected input's code, with inputs 2
    // to 4 sharing the analog detector. Any other input keeps the previous s_inputCode and reports
    // no format change.
    s_set.inputs->Poll(sdi1, sdi1Changed, sdi2, sdi2Changed, analog, analogChanged, reference, referenceChanged);
    s_referenceCode = reference;
    _referenceChanged = referenceChanged;
    switch (videoInput) {
        case 0:
            s_inputCode = sdi1;
            _formatChanged = sdi1Changed;
            break;
        case 1:
            s_inputCode = sdi2;
            _formatChanged = sdi2Changed;
            break;
        case 2:
        case 3:
        case 4:
            s_inputCode = analog;
            _formatChanged = analogChanged;
            break;
        default: _formatChanged = false; break;
    }

    // 4. Freeze: a frozen output ignores format changes; its end counts as one.
    const int freeze = in->GetFreezeOutput();
    // With freeze values 1, 1, 0 on three passes, the first two force _formatChanged false. On the
    // third, s_lastFreeze is still 1, so the change is forced true and the format is re-applied
    // after the unfreeze.
    if (freeze == 1)
        _formatChanged = false;
    else if (s_lastFreeze == 1)
        _formatChanged = true;
    s_lastFreeze = freeze;

    // 5. The output format.
    const int of = Output::GetOutputFormat();
    const int target = GetTargetFormatIndex(of);
    int index = hw;
    const bool ofChanged = Output::IsOutputFormatChanged();
    // Follow INPUT (0) reacts to an input or format change and Follow REF (1) to a reference
    // change. Fixed formats react only through ofChanged.
    const bool need = (of == 0 && (_formatChanged || _inputChanged)) || (of == 1 && _referenceChanged);
    if ((ofChanged || need) && target != kNoFormat) {
        index = target;
        Output::SetHWOutputFormat(target);
        Output::SetTargetVideoFormat(s_inputCode, target);
        // Either path counts as reprogramming, so step 7 re-inserts the AFD and step 8 clears the
        // output-format flag.
        if (CanApplyWithoutSwap(of, target, s_inputCode, s_referenceCode))
            Output::ScheduleFormatChange(target);
        else
            Bitfile::ScheduleSwap(ChooseBitfileFor(s_inputCode, target), true);
        reprogrammed = true;
    }

    // 6. Input set-up and outputs, or the scheduled swap.
    if (!Bitfile::IsSwapScheduled()) {
        if (_formatChanged || _inputChanged || s_inputPending) {
            if (CanApplyWithoutSwap(of, index, s_inputCode, s_referenceCode)) {
                if (AcquireInput(_videoInput, s_inputCode, Output::GetFrameRateMode())) {
                    Output::UnmuteOutputs(s_inputCode);
                    s_set.audio->UnmuteOnInputReturn();
                    s_inputPending = 0;
                } else {
                    s_inputPending = 1;
                }
            } else {
                // The input needs another FPGA image.
                const int id = ChooseBitfileFor(s_inputCode, index);
                // When the input changed, a slow swap is chosen; a format change alone chooses a
                // fast one. On a pass driven only by s_inputPending, the previous choice is kept.
                if (id != Bitfile::kNoChange) {
                    if (_inputChanged)
                        s_slowSwap = 1;
                    else if (_formatChanged)
                        s_slowSwap = 0;
                    Bitfile::ScheduleSwap(id, s_slowSwap != 0);
                }
                Output::MuteOutputs();
                s_set.audio->MuteOnInputLoss();
            }
        }
        // A swap scheduled just now keeps the outputs muted: routing them now would show the
        // input through an image that cannot convert it until the reload.
        if (!Bitfile::IsSwapScheduled()) {
            // Any changed output setting makes ServiceOutputs re-route and re-apply, even when the
            // input is steady.
            const bool settingsChanged = Output::IsSDI2OutBypassChanged() || Output::IsAnalogOutBypassChanged() ||
                                         Output::IsSDAspectRatioModeChanged() || Output::IsOutputFormatChanged() ||
                                         Output::IsComponentOutputFormatChanged() ||
                                         Output::IsSDCompositeFormatChanged();
            ServiceOutputs(index, settingsChanged);
        }
    } else if (IsBitfileChangeNeeded(s_inputCode, index)) {
        // The outputs stay muted until the swap.
        Output::MuteOutputs();
        // A swap is scheduled and still needed, so the outputs stay muted. The else branch below
        // handles an input that the loaded image can take again.
        s_set.audio->MuteOnInputLoss();
    } else {
        // The input came back to a format the loaded image handles.
        Bitfile::CancelSwap();
        if (AcquireInput(_videoInput, s_inputCode, Output::GetFrameRateMode())) {
            Output::UnmuteOutputs(s_inputCode);
            s_set.audio->UnmuteOnInputReturn();
        } else {
            s_inputPending = 1;
        }
    }

    // 7. AFD.
    if (TrackIncomingAFD() || reprogrammed)
        Convert::ApplyAFDInsert();
    // 8.
    if (ofChanged && reprogrammed)
        Output::ClearOutputFormatChanged();
    // 9. Pending proc-amp values and routing.
    if (in->IsProcAmpChanged())
        in->ApplyProcAmp();
    // Proc-amp values are applied before the routing when both are pending.
    if (in->IsRoutingChanged())
        in->ApplyVideoRouting();
    // 10. Captions seen.
    if (in->IsCaptionDataPresent())
        in->SetCaptioningPresent(1);
    // 11. Status LEDs.
    const bool procAmpActive = in->IsProcAmpEnabled() && !in->IsProcAmpUnity();
    s_set.staticLEDs->UpdateStatusLEDs(s_inputCode, index, s_referenceCode, genlockMode, remoteChange != 0,
                                       gpiActive != 0, procAmpActive);
}

// For Follow INPUT and Follow REF, the output feature fills the index from the current code. If it
// leaves the index untouched, kNoFormat is returned.
int CFeature_KX9_Switcher_Vertical::GetTargetFormatIndex(int outputFormat)
{
    int32_t index = kNoFormat;
    if (outputFormat == 0)
        Output::GetFollowInputIndex(index, s_inputCode);
    else if (outputFormat == 1)
        Output::GetFollowReferenceIndex(index, s_referenceCode);
    else
        index = GetFollowFormatIndex(outputFormat, s_inputCode, s_referenceCode);
    return index;
}

void CFeature_KX9_Switcher_Vertical::SetTargetFormat()
{
    // Unlike GetTargetFormatIndex, this uses GetFollowFormatIndex for every Output Format, Follow
    // INPUT and Follow REF included.
    const int index = GetFollowFormatIndex(Output::GetOutputFormat(), s_inputCode, s_referenceCode);
    Output::SetHWOutputFormat(index);
    Output::SetTargetVideoFormat(s_inputCode, index);
}

bool CFeature_KX9_Switcher_Vertical::CanApplyWithoutSwap(int outputFormat, int index, int inputCode, int referenceCode)
{
    // Codes 0 and 1 never lead to a swap. Neither does a combination that the compatibility check
    // rejects, so an incompatible input is handled by the loaded image.
    if (inputCode == 0 || inputCode == 1)
        return true;
    if (!CFeature_KX9_Switcher_Alarms::IsInputCompatible(inputCode, referenceCode, outputFormat))
        return true;
    // A scheduled swap is cancelled here as a side effect when the loaded image already suffices.
    if (!IsBitfileChangeNeeded(inputCode, index)) {
        if (Bitfile::IsSwapScheduled())
            Bitfile::CancelSwap();
        return true;
    }
    return false;
}

bool CFeature_KX9_Switcher_Vertical::IsBitfileChangeNeeded(int inputCode, int index)
{
    if (inputCode == 0 || inputCode == 1)
        return false;
    // Follow INPUT always wants bitfile 0. A choice of kNoChange counts as a change only when no
    // bitfile is loaded.
    const int wanted = Output::GetOutputFormat() == 0 ? 0 : ChooseBitfileFor(inputCode, index);
    const int current = Bitfile::GetCurrentBitfile();
    if (wanted == current)
        return false;
    if (wanted == Bitfile::kNoChange)
        return current == Bitfile::kNone;
    return true;
}

int CFeature_KX9_Switcher_Vertical::ChooseBitfileFor(int inputCode, int index)
{
    return Bitfile::ChooseBitfile(ToQRB6VideoFormat(inputCode), ToQRB6VideoFormatFromIndex(index));
}

bool CFeature_KX9_Switcher_Vertical::AcquireInput(int videoInput, int inputCode, int frameRateMode)
{
    CQRB6Card* card = s_set.card;
    // With no input, the outputs are muted unless the output is frozen, so a frozen frame stays
    // visible. The false result makes callers set s_inputPending.
    if (inputCode == 0 || videoInput == 6) {
        if (s_set.inputFormat->GetFreezeOutput() != 1)
            Output::MuteOutputs();
        return false;
    }
    const int hw = Output::GetHWOutputFormat();
    // For input 2 or 3, frameRateMode 1 gives target code 11 and converter standard 3; any other
    // mode gives 10 and 2. Other inputs with this code change nothing but still return true.
    if (inputCode == kFormatCodeUnsupported) {
        // An unrecognised composite or S-Video signal runs as SD of the Frame Rates family.
        if (videoInput == 2 || videoInput == 3) {
            const bool is625 = frameRateMode == 1;
            Output::SetTargetVideoFormat(is625 ? 11 : 10, hw);
            card->SetConverterInputStandard(is625 ? 3 : 2);
            card->SetConverter2InputStandard(is625 ? 3 : 2);
        }
        return true;
    }
    Output::SetTargetVideoFormat(inputCode, hw);
    const QRB6Standard standard = Standard::GetStandardForFormat(ToQRB6VideoFormat(inputCode));
    // Both converter input standards are set before the routing, proc-amp, AFD and analog input
    // mode are applied.
    card->SetConverterInputStandard(standard);
    card->SetConverter2InputStandard(standard);
    s_set.inputFormat->ApplyVideoRouting();
    s_set.inputFormat->ApplyProcAmp();
    Convert::SetInputFormat(inputCode);
    Convert::ApplyAFDInsert();
    s_set.inputFormat->SetAnalogInputMode(inputCode, videoInput, frameRateMode);
    return true;
}

void CFeature_KX9_Switcher_Vertical::ServiceOutputs(int index, bool settingsChanged)
{
    if (_formatChanged || _inputChanged || settingsChanged || _referenceChanged) {
        // With no index nothing can be configured, so both the routing and the format are left
        // pending.
        if (index == kNoFormat) {
            s_routePending = 1;
            s_formatPending = 1;
            return;
        }
        const int code = s_set.inputFormat->DetectInputFormat();
        if (!RouteAndConfigure(index, code))
            s_routePending = 1;
        Output::SetHWOutputFormat(index);
        Output::SetTargetVideoFormat(s_inputCode, index);
        // The format is applied only once the output feature's deadline has come; until then it
        // stays pending for a quiet pass.
        const bool ok = Output::IsFormatChangeDue() ? ApplyFormat() : false;
        if (!ok)
            s_formatPending = 1;
        return;
    }
    // A quiet pass retries what is pending, the routing first; a pending format is applied on the
    // next quiet pass whether or not its deadline has come.
    if (index == kNoFormat)
        return;
    // Only one retry runs per pass, and a pending format waits until the routing succeeds.
    if (s_routePending) {
        if (RouteAndConfigure(index, s_set.inputFormat->DetectInputFormat()))
            s_routePending = 0;
    } else if (s_formatPending) {
        if (ApplyFormat())
            s_formatPending = 0;
    }
}

bool CFeature_KX9_Switcher_Vertical::ApplyFormat()
{
    // The index is recomputed from the Output Format rather than taken from the caller. On
    // success, the timing, unmute, caption translator and conversion type follow.
    const int index = GetFollowFormatIndex(Output::GetOutputFormat(), s_inputCode, s_referenceCode);
    const int code = s_set.inputFormat->DetectInputFormat();
    const bool ok = Output::ApplyOutputFormat(index, code);
    if (ok) {
        Output::ApplyOutputTimingHorizontal();
        Output::ApplyOutputTimingVertical();
        Output::UnmuteOutputs(code);
        s_set.audio->UnmuteOnInputReturn();
        CFeature_KX9_External::RefreshCaptionXlator();
        CFeature_KX9_External::SendConversionType(static_cast<uint32_t>(UpdateConversionType(code, index)));
    }
    return ok;
}

bool CFeature_KX9_Switcher_Vertical::RouteAndConfigure(int index, int code)
{
    // s_forceRoute starts at 1, so the first call routes whatever the type. It is cleared after
    // one use.
    const int old = _conversionType;
    const int type = UpdateConversionType(code, index);
    const bool routeNeeded = type != old || s_forceRoute != 0;
    s_forceRoute = 0;
    const bool routed = routeNeeded ? Output::RouteOutputs(code, index) : true;
    // Each configure step and the aspect-ratio step runs even when an earlier one fails; the
    // results are only combined at the end.
    const bool a = ConfigureSDIOut1(s_inputCode, index);
    const bool b = ConfigureSDIOut2(s_inputCode, index);
    const bool c = ConfigureAnalogOut(s_inputCode, index);
    const bool d = Output::ApplySDAspectRatioMode(code);
    return a && b && c && routed && d;
}

int CFeature_KX9_Switcher_Vertical::UpdateConversionType(int code, int index)
{
    // Several configure methods call this with s_inputCode, so _conversionType holds whatever the
    // last call computed.
    _conversionType = Output::GetConversionType(code, index);
    return _conversionType;
}

bool CFeature_KX9_Switcher_Vertical::ConfigureSDIOut1(int inputCode, int index)
{
    // The source and standard are computed before the guard; nothing reaches the card without an
    // input code and an index.
    const int type = UpdateConversionType(inputCode, index);
    const ULWord source = Output::GetSDI1Source(type);
    const QRB6Standard standard = Standard::ChooseStandard(type, inputCode, index);
    if (inputCode == 0 || index == kNoFormat)
        return false;
    s_set.card->SetSDIOut1InputSelect(source);
    s_set.card->SetSDIOut1Standard(standard);
    s_set.card->SetConverterOutputStandard(standard);
    Convert::SetSDI1OutputStandard(standard);
    Convert::SetSDI1ConversionType(type);
    return true;
}

bool CFeature_KX9_Switcher_Vertical::ConfigureSDIOut2(int inputCode, int index)
{
    // Bypass 1 uses the input's own standard and bypass 2 the SD index for the input's rate;
    // otherwise the conversion type chooses. The reported conversion type is then 1, 2 or that
    // type.
    const int bypass = Output::GetEffectiveBypass(1, inputCode, index);  // 0 Normal, 1 Bypass, 2 Standard Def
    const int type = UpdateConversionType(inputCode, index);
    int sourceIndex = index;
    QRB6Standard standard;
    if (bypass == 1) {
        standard = Standard::GetStandardForFormat(ToQRB6VideoFormat(inputCode));
    } else if (bypass == 2) {
        sourceIndex = GetSDIndexForRate(inputCode);
        standard = Standard::GetStandardForFormat(ToQRB6VideoFormatFromIndex(sourceIndex));
    } else {
        standard = Standard::ChooseStandard(type, inputCode, index);
    }
    const ULWord source = Output::ChooseSDI2Source(bypass, inputCode, sourceIndex, type != 1);
    if (inputCode == 0 || index == kNoFormat)
        return false;
    s_set.card->SetSDIOut2Standard(standard);
    s_set.card->SetSDIOut2InputSelect(source);
    Output::ClearSDI2OutBypassChanged();
    Convert::SetSDI2OutputStandard(standard);
    Convert::SetSDI2ConversionType(bypass == 1 ? 1 : bypass == 2 ? 2 : type);
    return true;
}

bool CFeature_KX9_Switcher_Vertical::ConfigureAnalogOut(int inputCode, int index)
{
    const int bypass = Output::GetEffectiveBypass(2, inputCode, index);
    ULWord source = Output::kSourceInput;
    // Bypass 2 feeds the SD converter and bypass 1 the input. Otherwise types 2 to 6 use the
    // converter, so type 4 gives the converter and types 1 or 7 give the input.
    if (bypass == 2) {
        source = Output::kSourceSDConverter;
    } else if (bypass != 1) {
        const int type = UpdateConversionType(inputCode, index);
        source = (type >= 2 && type <= 6) ? Output::kSourceConverter : Output::kSourceInput;
    }
    if (inputCode == 0 || index == kNoFormat)
        return false;
    s_set.card->SetAnalogOutInputSelect(source);
    Output::ApplyCompositeOutSelect(inputCode);
    // The second converter's output standard follows the SD standard for the rate of the output
    // index.
    s_set.card->SetConverter2OutputStandard(static_cast<ULWord>(GetSDStandardForIndexRate(index)));
    Output::ApplySDCompositeFormat();
    Output::ApplyComponentOutputFormat(inputCode);
    Output::ClearAnalogOutBypassChanged();
    return true;
}

bool CFeature_KX9_Switcher_Vertical::TrackIncomingAFD()
{
    // Each of the three card values is compared with the stored one; any difference is stored and
    // makes the result true. Presence is stored as 0 or 1.
    ULWord code = 0, aspect = 0, present = 0;
    s_set.card->GetInputAFDCode(code);
    s_set.card->GetInputAFDAspectRatio(aspect);
    s_set.card->GetInputAFDPresent(present);
    bool changed = false;
    if (static_cast<int32_t>(code) != Convert::GetIncomingAFDCode()) {
        Convert::SetIncomingAFDCode(static_cast<int32_t>(code));
        changed = true;
    }
    if (static_cast<int32_t>(aspect) != Convert::GetIncomingAFDAspect()) {
        Convert::SetIncomingAFDAspect(static_cast<int32_t>(aspect));
        changed = true;
    }
    if ((present != 0) != Convert::IsIncomingAFDPresent()) {
        Convert::SetIncomingAFDPresent(present != 0 ? 1 : 0);
        changed = true;
    }
    return changed;
}

void CFeature_KX9_Switcher_Vertical::PrepareForSwap()
{
    // The caption translator is refreshed and the outputs and audio muted before the FPGA reload.
    CFeature_KX9_External::RefreshCaptionXlator();
    Output::MuteOutputs();
    s_set.audio->MuteOnInputLoss();
}

void CFeature_KX9_Switcher_Vertical::AfterBitfileLoad(int videoInput)
{
    // The reload leaves the detectors stale, so Reset runs before the detected format is read back
    // from the input-format feature.
    Reset();
    CFeature_KX9_Switcher_InputFormat* in = s_set.inputFormat;
    const int code = in->GetDetectedInputFormat();
    in->SetVideoInputSelect(videoInput);
    if (AcquireInput(_videoInput, code, Output::GetFrameRateMode())) {
        Output::UnmuteOutputs(code);
        s_set.audio->UnmuteOnInputReturn();
    } else {
        s_inputPending = 1;
    }
    // A failed format application is left pending for ServiceOutputs to retry.
    if (!ApplyFormat())
        s_formatPending = 1;
    // The proc-amp is marked so that step 9 of this pass re-applies it to the new image.
    in->MarkProcAmpChanged();
}
