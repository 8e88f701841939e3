#include "child/kx9/config/config_kx9_active.h"

#include <cstdio>

#include "params/config_index.h"
#include "params/param_descriptor.h"

namespace {

constexpr int kIndexVideoInput = 6;
constexpr int kIndexAudioFollowVideo = 127;
constexpr uint32_t kVideoInput = 0x02010000u;
constexpr uint32_t kAudioFollowVideo = 0x04050000u;

eParam_t WithCopy(eParam_t paramID, uint32_t copy) {
    return static_cast<eParam_t>((static_cast<uint32_t>(paramID) & 0xFFFF00FFu) | (copy << 8));
}

// The stored copy of an audio setting for a video input (01 to 05; any other input 01).
eParam_t AudioCopyForInput(eParam_t family, int videoInput) {
    return WithCopy(family, (videoInput >= 1 && videoInput <= 4) ? videoInput + 1u : 0x01u);
}

}  // namespace

void PrintTrace(const char* location, const char* message) {
    fprintf(stderr, "%s: %s\n", location, message);
}

CConfig_KX9_Active::CConfig_KX9_Active(ConfigData* configData) : CConfig_KX9V2(configData) {}

CConfig_KX9_Active::~CConfig_KX9_Active() = default;

eParam_t CConfig_KX9_Active::MapParamID(eParam_t paramID) {
    const uint32_t id = static_cast<uint32_t>(paramID);
    if (id == 0x06020000u || id == 0x06030000u) {
        const int f = GetHWOutputFormat();
        return WithCopy(paramID, (f >= 1 && f <= 9) ? static_cast<uint32_t>(f) + 1u : 0x01u);
    }
    return CConfig_KX9::MapParamID(paramID);
}

int CConfig_KX9_Active::SetConfigValue(int configIndex, int value) {
    ConfigData* data = GetConfigData();
    IntegerValue* integer =
        data != nullptr ? dynamic_cast<IntegerValue*>(data->GetConfigValue(configIndex)) : nullptr;
    if (integer == nullptr) return 0;

    if (configIndex == kIndexVideoInput || configIndex == kIndexAudioFollowVideo) {
        int32_t old = 0;
        integer->GetValue(old);
        const int input = configIndex == kIndexVideoInput ? value : GetParam(kVideoInput);
        const int afv = configIndex == kIndexAudioFollowVideo ? value : GetParam(kAudioFollowVideo);
        if (old != value && afv != 0) {
            // Recall the newly selected input's audio memory into the working copies.
            for (eParam_t family : kAudioCopyFamilies) {
                const int stored = GetConfigValue(ParamIDToConfigIndex(AudioCopyForInput(family, input)));
                CConfig_KX9V2::SetConfigValue(ParamIDToConfigIndex(WithCopy(family, 0xFF)), stored);
            }
        }
    }
    return CConfig_KX9V2::SetConfigValue(configIndex, value);
}

void CConfig_KX9_Active::RefreshFeature(eParam_t paramID) {
    if (GetParamType(paramID) == 11) {
        std::string text;
        GetParam(paramID, text);
        SetHardwareFeature(paramID, text);
    } else {
        SetHardwareFeature(paramID, GetParam(paramID));
    }
}

void CConfig_KX9_Active::SetHardwareFeature(eParam_t, int) {}

void CConfig_KX9_Active::SetHardwareFeature(eParam_t, const std::string&) {
    printf("string version of set hardware feature not implemented\n");
}

void CConfig_KX9_Active::InitToFactory(int keepNetwork) {
    ConfigData* data = GetConfigData();
    if (data == nullptr) return;
    for (int configIndex = 1; configIndex <= lastParamIndex; ++configIndex) {
        if (keepNetwork == 1 && configIndex >= 70 && configIndex <= 83) continue;
        ConfigValue* value = data->GetConfigValue(configIndex);
        if (value == nullptr) continue;
        value->ResetToFactory();
        RefreshFeature(value->GetParamID());
    }
    MarkChanged();
}

int CConfig_KX9_Active::GetHWOutputFormat() { return 0; }
int CConfig_KX9_Active::DetectInputFormat() { return 0; }
int CConfig_KX9_Active::GetDetectedInputFormat() { return 0; }
int CConfig_KX9_Active::DetectReferenceFormat() { return 0; }
int CConfig_KX9_Active::GetCaptioningPresent() { return 0; }
int CConfig_KX9_Active::IsAlarmActive(int, int) { return 0; }
int CConfig_KX9_Active::GetFormatAlarm(int, int) { return 0; }
int CConfig_KX9_Active::GetReferenceAlarm(int, int) { return 0; }
int CConfig_KX9_Active::GetPowerSupplyAlarm() { return 0; }

void CConfig_KX9_Active::SourceMemSave_AFV() {
    for (eParam_t family : kAudioCopyFamilies) SetParamForInput(family, GetParam(family));
}
