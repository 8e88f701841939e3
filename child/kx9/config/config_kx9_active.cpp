/*
 * Connects the active configuration to the hardware. The first instance creates one process-wide
 * FeatureSet, the last one deletes it, and s_instanceCount tracks how many instances are alive.
 * Every integer write goes through SetConfigValue, which stores the value, marks the change and
 * calls RefreshFeature, so SetHardwareFeature sees the value right after it is stored. The
 * audio-follows-video memory copies the 33 audio families between their working copy and the
 * selected input's stored copy. Queries forward to the shared feature objects and answer 0 when
 * none exist; DHCP application stores the leased address and mask and a gateway parsed from a
 * file.
 */
#include "child/kx9/config/config_kx9_active.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "child/kx9/display/feature_kx9_uidisplay.h"
#include "child/kx9/features/analog_video_io.h"
#include "child/kx9/features/audio.h"
#include "child/kx9/features/dhcp_control.h"
#include "child/kx9/features/feature_kx9_external.h"
#include "child/kx9/features/feature_kx9_xilinx.h"
#include "child/kx9/features/input_format.h"
#include "child/kx9/features/max7313.h"
#include "child/kx9/features/networking/feature_kx9_networking.h"
#include "child/kx9/features/output_format.h"
#include "child/kx9/features/proc_amp.h"
#include "child/kx9/features/snmp_control.h"
#include "child/kx9/features/switcher_alarms.h"
#include "child/kx9/features/switcher_vertical.h"
#include "params/config_index.h"
#include "params/param_descriptor.h"
#include "platform/paths.h"

namespace {

// Configuration indexes of Video Input and Audio Follow Vid, which SetConfigValue checks against.
constexpr int kIndexVideoInput = 6;
constexpr int kIndexAudioFollowVideo = 127;

// A fixed path prefix plus the caller's line, used by the InitToFactory traces.
std::string TraceLocation(int line) { return "child/kx9/config/config_kx9_active:" + std::to_string(line); }

}  // namespace

CConfig_KX9_Active::FeatureSet CConfig_KX9_Active::s_features;
int CConfig_KX9_Active::s_instanceCount = 0;

CConfig_KX9_Active::CConfig_KX9_Active(ConfigData* data, int acceleratedLoad)
    : CConfig_KX9V2(data), _acceleratedLoad(acceleratedLoad)
{
    CreateFeatures();
}

CConfig_KX9_Active::~CConfig_KX9_Active() { DeleteFeatures(); }

// Only the instance that finds the count at 0 builds the features; later instances share them and
// only raise the count. The Xilinx feature is built before the vertical switcher, the blinker
// after the panel it is handed, and the three init calls run once every object exists.
void CConfig_KX9_Active::CreateFeatures()
{
    if (s_instanceCount == 0) {
        FeatureSet& f = s_features;
        f.xilinx = new CFeature_KX9_Xilinx();
        // Its private feature set's bitfile feature loads the FPGA.
        f.vertical = new CFeature_KX9_Switcher_Vertical(0, _acceleratedLoad);
        f.outputFormat = new CFeature_KX9_Switcher_OutputFormat(0, _acceleratedLoad != 0);
        f.inputFormat = new CFeature_KX9_Switcher_InputFormat();
        f.audio = new CFeature_KX9_Switcher_Audio();
        f.alarms = new CFeature_KX9_Switcher_Alarms();
        f.external = new CFeature_KX9_External(0);
        f.networking = new CFeature_KX9_Networking();
        f.display = new CFeature_KX9_UIDisplay();
        f.rearPanel = new CMAX7313();
        f.staticLEDs = new CStaticLEDs();
        f.pwmLEDs = new CPWMLEDs();
        f.analogVideo = new CAnalogVideoIO();
        f.procAmp = new CProcAmp();
        f.snmp = new CSNMPControl();
        f.dhcp = new CDHCPControl();
        f.identifyPanel = new CMAX7313();
        f.identifyBlinker = new CIdentifyLedBlinker(f.identifyPanel);

        f.pwmLEDs->SetAllDim();
        f.snmp->InitFifo();
        f.dhcp->Init();
    }
    ++s_instanceCount;
}

// Does nothing when the count is already 0 or when other instances remain, so only the last
// destructor frees the set. Resetting to FeatureSet{} leaves null pointers, so the guarded queries
// answer 0 and a later CreateFeatures rebuilds from scratch.
void CConfig_KX9_Active::DeleteFeatures()
{
    if (s_instanceCount <= 0 || --s_instanceCount > 0)
        return;
    FeatureSet& f = s_features;
    // In creation order.
    delete f.xilinx;
    delete f.vertical;
    delete f.outputFormat;
    delete f.inputFormat;
    delete f.audio;
    delete f.alarms;
    delete f.external;
    delete f.networking;
    delete f.display;
    delete f.rearPanel;
    delete f.staticLEDs;
    delete f.pwmLEDs;
    delete f.analogVideo;
    delete f.procAmp;
    delete f.snmp;
    delete f.dhcp;
    delete f.identifyPanel;
    delete f.identifyBlinker;
    f = FeatureSet{};
}

// Output format 1..9 selects copy 2..10 of the timing parameters, so format 4 gives copy 5; 0 or
// anything above 9 falls back to copy 1. All other IDs take the base mapping.
eParam_t CConfig_KX9_Active::MapParamID(eParam_t paramID)
{
    if (paramID == eParamID_OutputTimingHorizontal || paramID == eParamID_OutputTimingVertical) {
        const int f = GetHWOutputFormat();
        return ParamCopy(paramID, (f >= 1 && f <= 9) ? static_cast<uint32_t>(f) + 1u : 1u);
    }
    return CConfig_KX9::MapParamID(paramID);
}

int CConfig_KX9_Active::SetConfigValue(int configIndex, int value)
{
    ConfigData* data = GetConfigData();
    // Only integer values can be written here; a string value, a missing value or a missing store
    // returns 0 and changes nothing.
    IntegerValue* integer = data != nullptr ? dynamic_cast<IntegerValue*>(data->GetConfigValue(configIndex)) : nullptr;
    if (integer == nullptr)
        return 0;

    // The previous value is kept to tell a real change from a rewrite of the same number.
    int32_t old = 0;
    integer->GetValue(old);
    integer->SetValue(value);
    // With Audio Follow Vid on, switching Video Input from 2 to 3 recalls input 3's audio copies,
    // while writing 3 again recalls nothing.
    if (configIndex == kIndexVideoInput || configIndex == kIndexAudioFollowVideo) {
        // Read after the store: turning Audio Follow Vid on recalls, turning it off does not.
        if (GetParam(eParamID_AudioFollowVideo) != 0 && old != value)
            RecallSourceMemAFV();
    }
    MarkChanged();
    // Refreshes by the stored value's own parameter ID, the mapped copy, not by the ID the caller
    // named.
    RefreshFeature(integer->GetParamID());
    return 1;
}

void CConfig_KX9_Active::RefreshFeature(eParam_t paramID)
{
    // String parameters are read as text and go down the string path; all others are read as
    // integers.
    if (GetParamType(paramID) == eParamType_String) {
        std::string text;
        GetParam(paramID, text);
        SetHardwareFeatureString(paramID, text);
    } else {
        SetHardwareFeature(paramID, GetParam(paramID));
    }
}

void CConfig_KX9_Active::SetHardwareFeatureString(eParam_t paramID, const std::string&)
{
    fprintf(stderr, "string version of set hardware feature not implemented\n");
    // The table reads the strings it needs itself (System Name).
    SetHardwareFeature(paramID, 0);
}

// Index 1 is skipped, so its value survives the reset. Indexes 70..83 get their factory default
// through SetParam unless keepNetwork is 1. Every other stored value is reset, then written back
// through SetParam with its reset contents. Index 0 has no value and only prints the "unable to
// find" message.
void CConfig_KX9_Active::InitToFactory(int keepNetwork)
{
    PrintTrace(TraceLocation(__LINE__).c_str(), "CCfgMgr_KX9V2::InitToFactory() - start");
    ConfigData* data = GetConfigData();
    for (int i = 0; i <= lastParamIndex; ++i) {
        if (i == 1)
            continue;
        const eParam_t pid = ConfigIndexToParamID(i);
        if (i >= 70 && i <= 83) {
            if (keepNetwork == 1)
                continue;
            SetParam(pid, static_cast<int>(GetParamFactoryDefault(pid)));
            continue;
        }
        ConfigValue* value = nullptr;
        if (data != nullptr)
            data->GetFactoryConfigValue(i, &value);
        if (value == nullptr) {
            fprintf(stderr, "InitToFactory: unable to find ConfigValue for configIndex = %d\n", i);
            continue;
        }
        value->ResetToFactory();
        // Class ID 0 is handled as an integer value and 1 as a string value; the static_casts rely
        // on that pairing.
        switch (value->GetClassID()) {
            case 0: {
                int32_t v = 0;
                static_cast<IntegerValue*>(value)->GetValue(v);
                SetParam(pid, static_cast<int>(v));
                break;
            }
            case 1: {
                std::string text;
                static_cast<StringValue*>(value)->GetValue(text);
                SetParam(pid, text);
                break;
            }
            default:
                fprintf(stderr, "CCfgMgr_KX9V2::InitToFactory() - unknown classID = %d\n",
                        static_cast<int>(value->GetClassID()));
        }
    }
    PrintTrace(TraceLocation(__LINE__).c_str(), "CCfgMgr_KX9V2::InitToFactory() - exit");
}

// For each of the 33 families, reads the selected input's stored copy (copies 2..5 for inputs
// 1..4, otherwise copy 1) and writes it into the working copy.
void CConfig_KX9_Active::RecallSourceMemAFV()
{
    for (eParam_t family : kAudioCopyFamilies) {
        const int stored = GetParamForInput(family);
        if (family == eParamID_AudioMapChannel1)
            fprintf(stderr, "Setting Audio Map Ch1 to %d\n", stored);
        if (family == eParamID_AudioMapChannel2)
            fprintf(stderr, "Setting Audio Map Ch2 to %d\n", stored);
        SetParam(ParamCopy(family, kParamSubIndexWorking), stored);
    }
}

// The reverse of RecallSourceMemAFV: GetParam maps each family to its working copy 0xFF, and
// SetParamForInput writes that value into the selected input's copy.
void CConfig_KX9_Active::SourceMemSave_AFV()
{
    for (eParam_t family : kAudioCopyFamilies)
        SetParamForInput(family, GetParam(family));
}

// A static call on the output-format feature class, made without going through s_features.
int CConfig_KX9_Active::GetHWOutputFormat() { return CFeature_KX9_Switcher_OutputFormat::GetHWOutputFormat(); }

// This and the other detection queries answer 0 while no feature set exists.
int CConfig_KX9_Active::DetectInputFormat()
{
    return s_features.inputFormat != nullptr ? s_features.inputFormat->DetectInputFormat() : 0;
}

int CConfig_KX9_Active::GetDetectedInputFormat(int)
{
    return s_features.inputFormat != nullptr ? s_features.inputFormat->GetDetectedInputFormat() : 0;
}

int CConfig_KX9_Active::DetectReferenceFormat()
{
    return s_features.inputFormat != nullptr ? s_features.inputFormat->DetectReferenceFormat() : 0;
}

int CConfig_KX9_Active::GetCaptioningPresent()
{
    return s_features.inputFormat != nullptr ? s_features.inputFormat->GetCaptioningPresent() : 0;
}

// ORs the three raw words without MaskAlarmWord, and any set bit gives 1.
int CConfig_KX9_Active::IsAlarmActive(int outputFormat, int outputTimingMode)
{
    CFeature_KX9_Switcher_Alarms* a = s_features.alarms;
    if (a == nullptr)
        return 0;
    const uint32_t word = a->GetFormatAlarm(outputFormat, outputTimingMode) |
                          a->GetReferenceAlarm(outputFormat, outputTimingMode) | a->GetPowerSupplyAlarm();
    return word != 0 ? 1 : 0;
}

int CConfig_KX9_Active::GetFormatAlarm(int outputFormat, int outputTimingMode)
{
    CFeature_KX9_Switcher_Alarms* a = s_features.alarms;
    return a != nullptr ? static_cast<int>(a->MaskAlarmWord(a->GetFormatAlarm(outputFormat, outputTimingMode))) : 0;
}

int CConfig_KX9_Active::GetReferenceAlarm(int outputFormat, int outputTimingMode)
{
    CFeature_KX9_Switcher_Alarms* a = s_features.alarms;
    return a != nullptr ? static_cast<int>(a->MaskAlarmWord(a->GetReferenceAlarm(outputFormat, outputTimingMode))) : 0;
}

int CConfig_KX9_Active::GetPowerSupplyAlarm()
{
    CFeature_KX9_Switcher_Alarms* a = s_features.alarms;
    return a != nullptr ? static_cast<int>(a->MaskAlarmWord(a->GetPowerSupplyAlarm())) : 0;
}

// Clears 0x60 when power-supply alarms are suppressed, 0x4 for format and 0x1000 for reference;
// 0x1064 with only format suppression becomes 0x1060.
uint32_t CConfig_KX9_Active::MaskSuppressedAlarms(uint32_t alarmWord)
{
    if (GetParam(eParamID_SuppressPSAlarm) != 0)
        alarmWord &= ~0x60u;
    if (GetParam(eParamID_SuppressFormatAlarm) != 0)
        alarmWord &= ~0x4u;
    if (GetParam(eParamID_SuppressReferenceAlarm) != 0)
        alarmWord &= ~0x1000u;
    return alarmWord;
}

int CConfig_KX9_Active::GetParamDefault(eParam_t paramID) { return static_cast<int>(GetParamFactoryDefault(paramID)); }

uint32_t CConfig_KX9_Active::ParseGateway(const char* line)
{
    uint32_t gateway = 0;
    const char* p = line;
    for (int field = 0; field < 4; ++field) {
        uint32_t octet = 0;
        if (*p != '\0' && *p != '\n' && *p != '\r') {
            // One decimal field up to the next "." or the end of the line.
            int digits = 0;
            while (*p >= '0' && *p <= '9') {
                octet = octet * 10 + static_cast<uint32_t>(*p - '0');
                if (++digits > 3 || octet > 255)
                    return 0;
                ++p;
            }
            const bool end = *p == '\0' || *p == '\n' || *p == '\r' || *p == ' ' || *p == '\t';
            if (digits == 0 || (*p != '.' && !end))
                return 0;
            if (*p == '.')
                ++p;
            else
                while (*p != '\0')
                    ++p;  // trailing blanks end the line
        }
        gateway = (gateway << 8) | octet;
    }
    return gateway;
}

// Returns -1 when there is no DHCP feature. When Start fails, IP Config is set to 2 and the
// failure status is returned, leaving address and gateway untouched. On success, the leased
// address and mask are stored by index and the broadcast is set from them. The gateway comes from
// the first line of the gwset file and is 0 when the file or line is missing or does not parse.
int CConfig_KX9_Active::ApplyDHCPConfiguration()
{
    int status = -1;
    if (s_features.dhcp == nullptr)
        return status;
    status = s_features.dhcp->Start();
    if (status < 0) {
        SetConfigValue(ParamIDToConfigIndex(eParamID_IPConfig), 2);
        return status;
    }
    const uint32_t address = CFeature_KX9_Networking::GetIPAddress();
    const uint32_t mask = CFeature_KX9_Networking::GetNetmask();
    SetConfigValue(ParamIDToConfigIndex(eParamID_IPAddress_2), static_cast<int>(address));
    SetConfigValue(ParamIDToConfigIndex(eParamID_SubnetMask_2), static_cast<int>(mask));
    s_features.networking->SetBroadcast(address, mask);

    uint32_t gateway = 0;
    if (FILE* file = fopen(plat::HostPath("/usr/local/bin/gwset").c_str(), "r")) {
        // Zero-filled and bounded by fgets, so the parser always finds a terminator.
        char line[100] = {};
        if (fgets(line, sizeof line, file) != nullptr)
            gateway = ParseGateway(line);
        fclose(file);
    }
    SetParam(eParamID_DefaultGateway, static_cast<int>(gateway));
    s_features.networking->SetDefaultGateway(gateway);
    s_features.snmp->SetChanged();
    return status;
}

void CConfig_KX9_Active::SendSNMPAlarm(uint32_t alarmWord)
{
    if (s_features.snmp != nullptr)
        s_features.snmp->Notify(alarmWord);
}

void CConfig_KX9_Active::ApplySNMPSettings()
{
    if (s_features.snmp != nullptr)
        s_features.snmp->Apply();
}

void CConfig_KX9_Active::StopDHCP()
{
    if (s_features.dhcp != nullptr)
        s_features.dhcp->Stop();
}
