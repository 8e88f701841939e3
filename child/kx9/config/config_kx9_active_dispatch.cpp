// The parameter-to-hardware dispatch of the active configuration: one table, sorted by parameter
// ID and searched by halving, from each of the 347 parameter IDs that reach the hardware to the
// feature operations that apply it. Every other ID does nothing.
//
// Families with stored copies list their generic ID, the working copy (sub-index 0xFF) and the
// stored copies explicitly, because they act differently: an audio working copy acts like the
// generic ID and the audio per-input copies not at all; the proc-amp and output-timing copies of
// the copy in use act like the generic ID; the output-format copies act only for the current
// frame-rate family. A direct write of a proc-amp copy of another video input, or of an
// output-timing copy of another output format, is stored without reaching the hardware (it would
// be applied to the input or format in force); the copy in use always reaches it.
#include "child/kx9/config/config_kx9_active.h"
#include "child/kx9/config/config_kx9_active_table.h"

#include <algorithm>
#include <array>
#include <cstdio>

#include "child/kx9/display/feature_kx9_uidisplay.h"
#include "child/kx9/features/audio.h"
#include "child/kx9/features/convert_mode.h"
#include "child/kx9/features/dhcp_control.h"
#include "child/kx9/features/feature_kx9_external.h"
#include "child/kx9/features/feature_kx9_xilinx.h"
#include "child/kx9/features/input_format.h"
#include "child/kx9/features/max7313.h"
#include "child/kx9/features/networking/feature_kx9_networking.h"
#include "child/kx9/features/networking/startup_flags.h"
#include "child/kx9/features/output_format.h"
#include "child/kx9/features/snmp_control.h"
#include "child/kx9/features/switcher_alarms.h"

namespace {

using Active = CConfig_KX9_Active;
using Output = CFeature_KX9_Switcher_OutputFormat;
using Convert = CFeature_KX9_Switcher_ConvertMode;
using Xilinx = CFeature_KX9_Xilinx;
using Handler = void (*)(Active&, eParam_t paramID, int value, int arg);

// Shorthand for the feature objects of the active configuration, used by the row handlers below.
const Active::FeatureSet& F() { return Active::Features(); }
// While gNotChangingIPAddress is nonzero, the network rows below return before changing the
// interface.
bool NetworkFrozen() { return gNotChangingIPAddress != 0; }

// ---- video input, output format and conversion ----------------------------------------------

void OutputFormatRow(Active& c, eParam_t id, int value, int)
{
    // The copy is written first and the timing second, so the timing values re-read afterwards are
    // the ones GetParam maps for the format now in force.
    c.SetOutputFormatCopy(id, value);
    c.RefreshOutputTiming();
}

// The new input is passed as value rather than re-read. The steps run in order: input select,
// output timing mode with the stored genlock mode and the new input, the proc-amp values, then
// audio only when Audio Follow Video is 1.
void VideoInputRow(Active& c, eParam_t, int value, int)
{
    F().inputFormat->SetVideoInputSelect(value);
    c.SetOutputTimingMode(c.GetParam(eParamID_OutputTimingMode), value);
    c.RefreshProcAmp();
    if (c.GetParam(eParamID_AudioFollowVideo) == 1)
        c.ReapplyAudio();
}

void ComponentInputModeRow(Active&, eParam_t, int value, int) { F().inputFormat->SetComponentInputMode(value); }

// The SD composite format goes to both the input side and the output side.
void SDCompositeFormatRow(Active&, eParam_t, int value, int)
{
    F().inputFormat->SetSDCompositeFormat(value);
    Output::SetSDCompositeFormat(value);
}

// The order matters: the family is set first, and only then are the output format and the timing
// pushed again from the stored values.
void FrameRateModeRow(Active& c, eParam_t, int value, int)
{
    Output::SetFrameRateMode(value);
    Output::SetOutputFormat(c.GetParam(eParamID_OutputFormat));  // the copy of the new family
    c.RefreshOutputTiming();
}

// After the mode is set, both AFD insert settings are re-sent from the stored values; both are
// read before either is written.
void UpconvertModeRow(Active& c, eParam_t, int value, int)
{
    Convert::SetUpconvertMode(value);
    const int a = c.GetParam(eParamID_AFDInsertSDI1);
    const int b = c.GetParam(eParamID_AFDInsertSDI2);
    Convert::SetAFDInsertSDI1(a);
    Convert::SetAFDInsertSDI2(b);
}

// The down-convert mode is both applied and stored in the conversion feature.
void DownconvertModeRow(Active&, eParam_t, int value, int)
{
    Convert::SetDownconvertMode(value);
    Convert::StoreDownconvertMode(value);
}

// The conversion side takes the value as is, while the output side gets only 0 or 1; for example,
// a value of 2 sends 2 to Convert and 1 to Output.
void SDAspectRatioRow(Active&, eParam_t, int value, int)
{
    Convert::SetSDAspectRatioMode(value);
    Output::SetSDAspectRatioMode(value != 0 ? 1 : 0);
}

// A stored copy of another than the one in use (another output format, another video input) is
// only stored: applied now it would act on the format or input in force.
bool IsOtherCopy(Active& c, eParam_t id) { return ParamGeneric(id) != id && c.MapParamID(ParamGeneric(id)) != id; }

// arg: 0 horizontal, 1 vertical.
void OutputTimingRow(Active& c, eParam_t id, int value, int arg)
{
    // A generic ID is never another copy, because ParamGeneric returns it unchanged. A stored copy
    // counts as another copy unless MapParamID of its generic ID names that same copy.
    if (IsOtherCopy(c, id))
        return;
    // Any arg other than 0 sets the vertical value.
    if (arg == 0)
        Output::SetOutputTimingHorizontal(value);
    else
        Output::SetOutputTimingVertical(value);
}

// The stored video input is paired with the new genlock mode; SetOutputTimingMode turns that pair
// into the FPGA mode and the reference mask.
void OutputTimingModeRow(Active& c, eParam_t, int value, int)
{
    c.SetOutputTimingMode(value, c.GetParam(eParamID_VideoInputSelect));
}

// arg: 0 enable, 1 gain, 2 black offset, 3 hue, 4 saturation.
void ProcAmpRow(Active& c, eParam_t id, int value, int arg)
{
    if (IsOtherCopy(c, id))
        return;
    CFeature_KX9_Switcher_InputFormat* in = F().inputFormat;
    switch (arg) {
        case 0: in->SetProcAmpEnable(value); break;
        case 1: in->SetProcAmpBlackYCGain(value); break;
        case 2: in->SetProcAmpBlackYCOffset(value); break;
        case 3: in->SetProcAmpHue(value); break;
        // Every arg outside 0 to 3 sets saturation.
        default: in->SetProcAmpSat(value); break;
    }
}

// The freeze goes to both the FPGA and the input-format feature.
void FreezeOutputRow(Active&, eParam_t, int value, int)
{
    Xilinx::SetFreezeOutput(value);
    F().inputFormat->SetFreezeOutput(value);
}

// ---- audio -------------------------------------------------------------------------------------

void AudioInputRow(Active&, eParam_t, int value, int) { F().audio->SetAudioInputSelect(value); }

// Per-channel map values reach the hardware only while the audio input select reads 4; otherwise
// they go to StoreAudioMapChannel, and channel is 1..8.
void AudioMapRow(Active& c, eParam_t, int value, int channel)
{
    if (c.GetParam(eParamID_AudioInputSelect) == 4)
        F().audio->SetAudioMapChannel(channel, value);
    else
        F().audio->StoreAudioMapChannel(channel, value);
}

// Same rule as for channels, but for the stereo pairs 1..4, keyed to 5 and read from the working
// copy of the audio input select.
void AudioStereoRow(Active& c, eParam_t, int value, int pair)
{
    if (c.GetParam(ParamCopy(eParamID_AudioInputSelect, kParamSubIndexWorking)) == 5)
        F().audio->SetAudioMapStereo(pair, value);
    else
        F().audio->StoreAudioMapStereo(pair, value);
}

void AudioDelayRow(Active&, eParam_t, int value, int) { F().audio->SetAudioDelay(value); }
void AudioSRCRow(Active&, eParam_t, int value, int) { F().audio->SetAudioSRCBypass(value); }

// Only turning it on acts: value 1 pushes the working audio settings at once, and any other value
// leaves the hardware as it is.
void AudioFollowVideoRow(Active& c, eParam_t, int value, int)
{
    if (value == 1)
        c.ReapplyAudio();
}

// Audio Out Levels or Audio Out Phase (arg 1): the enable, then the eight configured channels
// (all read first, channel 1 first), so turning adjustment off and on restores them.
void AudioAdjustEnableRow(Active& c, eParam_t, int value, int phases)
{
    CFeature_KX9_Switcher_Audio* audio = F().audio;
    // Channel IDs are spaced 0x10000 apart, so channel n+1 is first + (n << 16); for n = 2 that is
    // first + 0x20000, which is channel 3.
    const uint32_t first = phases ? eParamID_AudioPhaseChannel1 : eParamID_AudioLevelChannel1;
    if (phases)
        audio->SetAudioPhaseAdjustEnable(value);
    else
        audio->SetAudioLevelAdjustEnable(value);
    int channels[8];
    for (int n = 0; n < 8; ++n)
        channels[n] = c.GetParam(first + (static_cast<uint32_t>(n) << 16));
    for (int n = 0; n < 8; ++n) {
        if (phases)
            audio->SetAudioPhaseChannel(n + 1, channels[n]);
        else
            audio->SetAudioLevelChannel(n + 1, channels[n]);
    }
}

void AudioLevelRow(Active&, eParam_t, int value, int channel) { F().audio->SetAudioLevelChannel(channel, value); }

void AudioPhaseRow(Active&, eParam_t, int value, int channel) { F().audio->SetAudioPhaseChannel(channel, value); }

// ---- front and rear panel ----------------------------------------------------------------------

void RemoteRow(Active&, eParam_t, int value, int) { F().pwmLEDs->ShowRemoteControlMode(value); }
// A changed GPI response turns Freeze Output off (and, through its row, unfreezes the FPGA).
void GPIInRow(Active& c, eParam_t, int, int) { c.SetParam(eParamID_FreezeOutput, 0); }
// The output is chosen by arg (1 for the first, any other value for the second) and set to 0; the
// written value is not passed on.
void GPIOutRow(Active&, eParam_t, int, int output)
{
    if (output == 1)
        F().rearPanel->SetGPO1(0);
    else
        F().rearPanel->SetGPO2(0);
}
// The intensity goes both to the display brightness and to the static LEDs.
void DisplayIntensityRow(Active&, eParam_t, int value, int)
{
    F().display->SetBrightness(value, false);
    F().staticLEDs->SetDisplayIntensity(value);
}
// Any nonzero value turns the LED on as 1.
void IdentifyLedRow(Active&, eParam_t, int value, int) { F().rearPanel->SetIdentifyLed(value != 0 ? 1 : 0); }

// ---- network and SNMP --------------------------------------------------------------------------

uint32_t U(int value) { return static_cast<uint32_t>(value); }

// Value 0 uses address and mask _1, value 1 hands over to DHCP, value 2 uses address and mask _3,
// and any other value does nothing. The gateway is read once for both static cases, and each
// static case stops DHCP, sets the address and then flags SNMP as changed.
void IPConfigRow(Active& c, eParam_t, int value, int)
{
    if (NetworkFrozen())
        return;
    const uint32_t gateway = U(c.GetParam(eParamID_DefaultGateway));
    switch (value) {
        case 0:
            F().dhcp->Stop();
            F().networking->SetAddress(U(c.GetParam(eParamID_IPAddress_1)), U(c.GetParam(eParamID_SubnetMask_1)),
                                       gateway);
            F().snmp->SetChanged();
            break;
        case 1: c.ApplyDHCPConfiguration(); break;
        case 2:
            F().dhcp->Stop();
            F().networking->SetAddress(U(c.GetParam(eParamID_IPAddress_3)), U(c.GetParam(eParamID_SubnetMask_3)),
                                       gateway);
            F().snmp->SetChanged();
            break;
        default: break;
    }
}

// arg: the IP Config value (0 Default Addr, 2 Static Addr) under which the address applies.
void IPAddressRow(Active& c, eParam_t, int value, int arg)
{
    // The log line is written before the checks, so it appears even when the write is ignored.
    fprintf(stderr, "SetHardwareFeature: eParamID_IPAddress_%d\n", arg == 0 ? 1 : 3);
    // The address is applied only when IP Config equals arg; for example, with IP Config 2 a write
    // of IPAddress_1 leaves the interface alone.
    if (NetworkFrozen() || c.GetParam(eParamID_IPConfig) != arg)
        return;
    const eParam_t mask = arg == 0 ? eParamID_SubnetMask_1 : eParamID_SubnetMask_3;
    F().networking->SetAddress(U(value), U(c.GetParam(mask)), U(c.GetParam(eParamID_DefaultGateway)));
    F().snmp->SetChanged();
}

// IPAddress_2 never sets the interface; its write only flags SNMP as changed.
void DHCPAddressRow(Active&, eParam_t, int, int) { F().snmp->SetChanged(); }

// Same gate as IPAddressRow, pairing the new mask with the stored address that belongs to the same
// arg.
void SubnetMaskRow(Active& c, eParam_t, int value, int arg)
{
    if (NetworkFrozen() || c.GetParam(eParamID_IPConfig) != arg)
        return;
    const eParam_t address = arg == 0 ? eParamID_IPAddress_1 : eParamID_IPAddress_3;
    F().networking->SetNetmask(U(c.GetParam(address)), U(value), U(c.GetParam(eParamID_DefaultGateway)));
    F().snmp->SetChanged();
}

// Unlike address and mask, the gateway applies under every IP Config value.
void GatewayRow(Active&, eParam_t, int value, int)
{
    if (NetworkFrozen())
        return;
    F().networking->SetDefaultGateway(U(value));
    F().snmp->SetChanged();
}

// The integer value is not used; the name is read as text from the configuration.
void SysNameRow(Active& c, eParam_t, int, int)
{
    std::string name;
    c.GetParam(eParamID_SysName, name);
    CFeature_KX9_Networking::SetSysName(name);
}

// Any nonzero value enables SNMP as 1.
void SNMPEnableRow(Active&, eParam_t, int value, int) { F().snmp->SetEnable(value != 0 ? 1 : 0); }
// n equal to 1 selects trap target 1, and any other value selects target 2; the port row below
// follows the same rule.
void SNMPTrapIPRow(Active&, eParam_t, int value, int n)
{
    if (n == 1)
        F().snmp->SetTrapIP1(U(value));
    else
        F().snmp->SetTrapIP2(U(value));
}
void SNMPPortRow(Active&, eParam_t, int value, int n)
{
    if (n == 1)
        F().snmp->SetTrapPort1(value);
    else
        F().snmp->SetTrapPort2(value);
}

// ---- alarms ------------------------------------------------------------------------------------

// arg: the alarm bits the setting suppresses.
void SuppressRow(Active& c, eParam_t id, int value, int bits)
{
    // Turning suppression on (value 1) first clears the suppressed bits from the alarm word; for
    // example, alarm 0x1005 with the format bit 0x4 becomes 0x1001. Other values leave the word as
    // it is.
    if (value == 1)
        c.SetParam(eParamID_Alarm, static_cast<int>(U(c.GetParam(eParamID_Alarm)) & ~U(bits)));
    CFeature_KX9_Switcher_Alarms* alarms = F().alarms;
    // Any ID other than the PS and format ones sets the reference suppression.
    if (id == eParamID_SuppressPSAlarm)
        alarms->SetSuppressPSAlarm(value);
    else if (id == eParamID_SuppressFormatAlarm)
        alarms->SetSuppressFormatAlarm(value);
    else
        alarms->SetSuppressReferenceAlarm(value);
}

// Used for rows that must exist but act on nothing, including the audio per-input copies.
void Nothing(Active&, eParam_t, int, int) {}

// ---- the table ---------------------------------------------------------------------------------

struct Row {
    // The sort key; it must be unique and nonzero, which StrictlySorted checks.
    uint32_t id;
    // Called with the configuration, the ID that was written, its value and this row's arg.
    Handler handler;
    // A constant for each row, read as a channel, pair, direction, IP Config value or alarm bits,
    // depending on the handler.
    int arg;
};

constexpr uint32_t kStoredInputCopies = 5;  // audio per-input copies 01..05

// Built at compile time: rows are added in any order, counted, then sorted by ID. addCopies adds
// count + 1 rows (10 copies give 11) and addAudio adds 7, which together with the single rows come
// to exactly kDispatchRows.
constexpr std::array<Row, kDispatchRows> BuildTable()
{
    std::array<Row, kDispatchRows> t{};
    size_t n = 0;
    // n indexes the next free row. t starts zero-filled, so an unfilled row would keep ID 0 and a
    // null handler.
    auto add = [&](uint32_t id, Handler h, int arg = 0) { t[n++] = Row{id, h, arg}; };
    // A setting, its copies 1..count with the same action.
    auto addCopies = [&](uint32_t id, uint32_t count, Handler h, int arg = 0) {
        add(id, h, arg);
        for (uint32_t copy = 1; copy <= count; ++copy)
            add(ParamCopy(id, copy), h, arg);
    };
    // An audio setting: generic and working copy act, the per-input copies do nothing.
    auto addAudio = [&](uint32_t id, Handler h, int arg = 0) {
        // The generic ID and the working copy share the handler and arg; the five per-input copies
        // get Nothing with arg 0.
        add(id, h, arg);
        add(ParamCopy(id, kParamSubIndexWorking), h, arg);
        for (uint32_t copy = 1; copy <= kStoredInputCopies; ++copy)
            add(ParamCopy(id, copy), Nothing);
    };

    // Video input, output format and conversion.
    addCopies(eParamID_OutputFormat, 3, OutputFormatRow);
    // The unary + turns each captureless lambda into a plain function pointer, the Handler type
    // that a Row holds.
    add(
        eParamID_SDI2OutBypass, +[](Active&, eParam_t, int v, int) { Output::SetSDI2OutBypass(v); });
    add(
        eParamID_AnalogOutBypass, +[](Active&, eParam_t, int v, int) { Output::SetAnalogOutBypass(v); });
    add(eParamID_VideoInputSelect, VideoInputRow);
    add(eParamID_ComponentInputMode, ComponentInputModeRow);
    add(
        eParamID_ComponentOutputFormat, +[](Active&, eParam_t, int v, int) { Output::SetComponentOutputFormat(v); });
    add(eParamID_FrameRateMode, FrameRateModeRow);
    add(eParamID_SDCompositeFormat, SDCompositeFormatRow);
    add(eParamID_UpconvertMode, UpconvertModeRow);
    add(eParamID_DownconvertMode, DownconvertModeRow);
    add(eParamID_SDAspectRatioMode, SDAspectRatioRow);
    add(
        eParamID_AFDDefaultDownconvert, +[](Active&, eParam_t, int v, int) { Convert::SetAFDDefaultDownconvert(v); });
    add(
        eParamID_AFDInsertSDI1, +[](Active&, eParam_t, int v, int) { Convert::SetAFDInsertSDI1(v); });
    add(
        eParamID_AFDInsertSDI2, +[](Active&, eParam_t, int v, int) { Convert::SetAFDInsertSDI2(v); });
    add(eParamID_OutputTimingMode, OutputTimingModeRow);
    addCopies(eParamID_OutputTimingHorizontal, 10, OutputTimingRow, 0);
    addCopies(eParamID_OutputTimingVertical, 10, OutputTimingRow, 1);
    addCopies(eParamID_ProcAmpEnable, 6, ProcAmpRow, 0);
    addCopies(eParamID_ProcAmpBlackYCGain, 6, ProcAmpRow, 1);
    addCopies(eParamID_ProcAmpBlackYCOffset, 6, ProcAmpRow, 2);
    addCopies(eParamID_ProcAmpHue, 6, ProcAmpRow, 3);
    addCopies(eParamID_ProcAmpSat, 6, ProcAmpRow, 4);
    add(
        eParamID_ClosedCaptionOptions,
        +[](Active&, eParam_t, int v, int) { CFeature_KX9_External::SetCaptionXlator(v != 0 ? 1 : 0); });
    add(
        eParamID_PassVITCAndCC, +[](Active&, eParam_t, int v, int) { Xilinx::SetPassVITCAndCC(v); });
    add(eParamID_FreezeOutput, FreezeOutputRow);
    add(
        eParamID_BarsAndTone, +[](Active&, eParam_t, int v, int) { Xilinx::SetBarsAndTone(v); });
    add(
        eParamID_TestPatternSelect, +[](Active&, eParam_t, int v, int) { Xilinx::SetTestPatternSelect(v); });
    add(
        eParamID_ToneSelect, +[](Active&, eParam_t, int v, int) { Xilinx::SetToneSelect(v); });

    // Audio.
    addAudio(eParamID_AudioInputSelect, AudioInputRow);
    // ch << 16 steps to the next channel ID, and arg carries the channel as 1..8; the pair loop
    // below works the same way with pairs 1..4.
    for (uint32_t ch = 0; ch < 8; ++ch)
        addAudio(eParamID_AudioMapChannel1 + (ch << 16), AudioMapRow, int(ch) + 1);
    for (uint32_t p = 0; p < 4; ++p)
        addAudio(eParamID_AudioMapStereoCh1_2 + (p << 16), AudioStereoRow, int(p) + 1);
    add(
        eParamID_AudioGain, +[](Active&, eParam_t, int v, int) { Xilinx::SetAudioGain(v); });
    addAudio(eParamID_AudioDelay, AudioDelayRow);
    add(
        eParamID_EmbeddedAudioOut, +[](Active&, eParam_t, int v, int) { Xilinx::SetEmbeddedAudioOut(v); });
    addAudio(eParamID_AudioSRCBypass, AudioSRCRow);
    add(eParamID_AudioFollowVideo, AudioFollowVideoRow);
    addAudio(eParamID_AudioLevelAdjustEnable, AudioAdjustEnableRow, 0);
    for (uint32_t ch = 0; ch < 8; ++ch)
        addAudio(eParamID_AudioLevelChannel1 + (ch << 16), AudioLevelRow, int(ch) + 1);
    addAudio(eParamID_AudioPhaseAdjustEnable, AudioAdjustEnableRow, 1);
    for (uint32_t ch = 0; ch < 8; ++ch)
        addAudio(eParamID_AudioPhaseChannel1 + (ch << 16), AudioPhaseRow, int(ch) + 1);
    add(0x04060000u, Nothing);  // the AFV Memory menu item

    // Front and rear panel.
    add(eParamID_Remote, RemoteRow);
    add(eParamID_GPIIn, GPIInRow);
    add(eParamID_GPI2In, GPIInRow);
    add(eParamID_GPIOut, GPIOutRow, 1);
    add(eParamID_GPI2Out, GPIOutRow, 2);
    add(eParamID_DisplayIntensity, DisplayIntensityRow);
    add(eParamID_IdentifyLed, IdentifyLedRow);

    // Network and SNMP.
    add(eParamID_IPConfig, IPConfigRow);
    add(eParamID_IPAddress_1, IPAddressRow, 0);
    add(eParamID_IPAddress_2, DHCPAddressRow);
    add(eParamID_IPAddress_3, IPAddressRow, 2);
    add(eParamID_SubnetMask_1, SubnetMaskRow, 0);
    add(eParamID_SubnetMask_2, Nothing);
    add(eParamID_SubnetMask_3, SubnetMaskRow, 2);
    add(eParamID_DefaultGateway, GatewayRow);
    add(eParamID_SysName, SysNameRow);
    add(eParamID_SNMPEnable, SNMPEnableRow);
    add(eParamID_SNMPTrapIP1, SNMPTrapIPRow, 1);
    add(eParamID_SNMPPort1, SNMPPortRow, 1);
    add(eParamID_SNMPTrapIP2, SNMPTrapIPRow, 2);
    add(eParamID_SNMPPort2, SNMPPortRow, 2);

    // Alarms.
    add(eParamID_SuppressPSAlarm, SuppressRow, 0x60);
    add(eParamID_SuppressFormatAlarm, SuppressRow, 0x4);
    add(eParamID_SuppressReferenceAlarm, SuppressRow, 0x1000);

    // Entries without action: the software version, the alarm word (the suppress rows' writes
    // end here) and the menu items without a stored value.
    add(eParamID_SWVersion, Nothing);
    add(eParamID_Alarm, Nothing);
    for (uint32_t id : {0x5A000000u, 0x5B000000u, 0x5C000000u, 0x5D000000u, 0x63000000u})
        add(id, Nothing);

    // Because this runs in constant evaluation, the throw turns a wrong row count into a compile
    // error rather than a run-time one.
    if (n != kDispatchRows)
        throw "dispatch table: wrong row count";
    // Sorting makes the halving search in FindRow valid whatever the order of the adds.
    std::sort(t.begin(), t.end(), [](const Row& a, const Row& b) { return a.id < b.id; });
    return t;
}

constexpr std::array<Row, kDispatchRows> kTable = BuildTable();

// Strict order also proves that no ID appears twice, and checking the first row rules out ID 0,
// the smallest possible ID.
constexpr bool StrictlySorted()
{
    for (size_t i = 1; i < kTable.size(); ++i)
        if (kTable[i - 1].id >= kTable[i].id)
            return false;
    return kTable[0].id != 0;
}
static_assert(StrictlySorted(), "dispatch table: every ID once, none 0");

const Row* FindRow(uint32_t id)
{
    // lower_bound finds the first row whose ID is not below id, and only an equal ID counts as a
    // hit. For example, an ID that falls between two rows lands on the larger one and gives
    // nullptr.
    const auto it =
        std::lower_bound(kTable.begin(), kTable.end(), id, [](const Row& r, uint32_t v) { return r.id < v; });
    return it != kTable.end() && it->id == id ? &*it : nullptr;
}

}  // namespace

bool HasDispatchRow(eParam_t paramID) { return FindRow(paramID) != nullptr; }
size_t DispatchRowCount() { return kTable.size(); }

void CConfig_KX9_Active::SetHardwareFeature(eParam_t paramID, int value)
{
    // Writes made before any instance is counted are ignored, and so are IDs that have no row.
    if (s_instanceCount == 0)
        return;
    if (const Row* row = FindRow(paramID))
        row->handler(*this, paramID, value, row->arg);
}

// ---- operations of the table -------------------------------------------------------------------

void CConfig_KX9_Active::SetOutputFormatCopy(eParam_t paramID, int value)
{
    // m 0 selects _1, m 2 selects _2 and m 1 selects _3, while the generic ID always applies. For
    // example, with m 1 a write of OutputFormat_3 reaches the hardware, but OutputFormat_1 does
    // not.
    const int m = GetParam(eParamID_FrameRateMode);
    // _1 holds the 59.94 / 23.98 family, _2 the 60 / 24 family, _3 the 50 / 25 family.
    const bool applies = paramID == eParamID_OutputFormat || (paramID == eParamID_OutputFormat_1 && m == 0) ||
                         (paramID == eParamID_OutputFormat_2 && m == 2) ||
                         (paramID == eParamID_OutputFormat_3 && m == 1);
    if (applies)
        Output::SetOutputFormat(value);
}

void CConfig_KX9_Active::RefreshOutputTiming()
{
    // Both map to the copies of the output format in force.
    const int h = GetParam(eParamID_OutputTimingHorizontal);
    // Both values are read before either is written, then horizontal is pushed before vertical.
    const int v = GetParam(eParamID_OutputTimingVertical);
    Output::SetOutputTimingHorizontal(h);
    Output::SetOutputTimingVertical(v);
}

void CConfig_KX9_Active::SetOutputTimingMode(int genlockMode, int videoInput)
{
    // Inputs 2 to 4 count as analog.
    const bool analog = videoInput >= 2 && videoInput <= 4;
    // Genlock to an analog input runs the FPGA in reference mode with the analog sync selected.
    const int fpgaMode = (genlockMode == 2 && analog) ? 1 : genlockMode;
    Xilinx::SetOutputTimingMode(fpgaMode, videoInput);
    // The reference mask is 1 unless the genlock mode is neither 1 nor 3 and the input is analog,
    // in which case input 2 gives 8, input 3 gives 4 and input 4 gives 2. For example, genlock 2
    // with input 3 sends FPGA mode 1 and mask 4, while genlock 1 with input 3 sends mode 1 and
    // mask 1.
    ULWord mask = 1;
    if (genlockMode != 1 && genlockMode != 3) {
        if (videoInput == 2)
            mask = 8;
        else if (videoInput == 3)
            mask = 4;
        else if (videoInput == 4)
            mask = 2;
    }
    s_features.inputFormat->SetReferenceSourceMask(mask);
}

void CConfig_KX9_Active::RefreshProcAmp()
{
    // The five generic proc-amp IDs are read through GetParam, as the output timing is, and then
    // sent in the fixed order enable, gain, offset, hue and saturation.
    CFeature_KX9_Switcher_InputFormat* in = s_features.inputFormat;
    const int enable = GetParam(eParamID_ProcAmpEnable);
    const int gain = GetParam(eParamID_ProcAmpBlackYCGain);
    const int offset = GetParam(eParamID_ProcAmpBlackYCOffset);
    const int hue = GetParam(eParamID_ProcAmpHue);
    const int sat = GetParam(eParamID_ProcAmpSat);
    in->SetProcAmpEnable(enable);
    in->SetProcAmpBlackYCGain(gain);
    in->SetProcAmpBlackYCOffset(offset);
    in->SetProcAmpHue(hue);
    in->SetProcAmpSat(sat);
}

void CConfig_KX9_Active::ReapplyAudio()
{
    // Only working copies are pushed: the input select first, then the channel map for input 4
    // alone or the stereo map for input 5 alone, then delay, SRC bypass and the two adjust
    // enables. Each map is read whole before any of it is written.
    CFeature_KX9_Switcher_Audio* audio = s_features.audio;
    const int a = GetParam(ParamCopy(eParamID_AudioInputSelect, kParamSubIndexWorking));
    audio->ApplyAudioInputSelect(a);
    if (a == 4) {
        int map[8];
        for (int n = 0; n < 8; ++n)
            map[n] = GetParam(
                ParamCopy(eParamID_AudioMapChannel1 + (static_cast<uint32_t>(n) << 16), kParamSubIndexWorking));
        for (int n = 0; n < 8; ++n)
            audio->SetAudioMapChannel(n + 1, map[n]);
    } else if (a == 5) {
        int map[4];
        for (int p = 0; p < 4; ++p)
            map[p] = GetParam(
                ParamCopy(eParamID_AudioMapStereoCh1_2 + (static_cast<uint32_t>(p) << 16), kParamSubIndexWorking));
        for (int p = 0; p < 4; ++p)
            audio->SetAudioMapStereo(p + 1, map[p]);
    }
    audio->SetAudioDelay(GetParam(ParamCopy(eParamID_AudioDelay, kParamSubIndexWorking)));
    audio->SetAudioSRCBypass(GetParam(ParamCopy(eParamID_AudioSRCBypass, kParamSubIndexWorking)));
    audio->SetAudioLevelAdjustEnable(GetParam(ParamCopy(eParamID_AudioLevelAdjustEnable, kParamSubIndexWorking)));
    audio->SetAudioPhaseAdjustEnable(GetParam(ParamCopy(eParamID_AudioPhaseAdjustEnable, kParamSubIndexWorking)));
}
