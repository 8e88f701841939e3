/*
 * Maps generic parameter IDs to the copy actually stored, and reads or writes integers through
 * index-based storage that a subclass supplies. The third byte of an ID selects a copy: WithCopy
 * rewrites it, and the family tests only match IDs whose copy byte is zero, so an ID that is
 * already mapped passes through unchanged. MapParamID picks the copy in use (frame-rate family,
 * working audio copy, the selected input for proc amp); MapParamIDForInput picks the selected
 * input's stored copy for audio and proc amp. The serial number and software version are answered
 * from factory defaults rather than from the store.
 */
#include "child/kx9/config/config_kx9.h"

#include <cstdint>

#include "params/config_index.h"
#include "params/param_descriptor.h"

namespace {

constexpr uint32_t kOutputFormat = 0x01010000u;
constexpr uint32_t kVideoInput = 0x02010000u;
constexpr uint32_t kFrameRateMode = 0x03030000u;
constexpr uint32_t kSerialNumber = 0x50010000u;
constexpr uint32_t kSWVersion = 0x50020000u;

// Replaces bits 8-15 and keeps the rest: 0x01010000 with copy 0x03 becomes 0x01010300.
eParam_t WithCopy(eParam_t paramID, uint32_t copy)
{
    return static_cast<eParam_t>((static_cast<uint32_t>(paramID) & 0xFFFF00FFu) | (copy << 8));
}

}  // namespace

const eParam_t kAudioCopyFamilies[33] = {
    static_cast<eParam_t>(0x02020000u), static_cast<eParam_t>(0x020B0000u), static_cast<eParam_t>(0x020C0000u),
    static_cast<eParam_t>(0x020D0000u), static_cast<eParam_t>(0x020E0000u), static_cast<eParam_t>(0x020F0000u),
    static_cast<eParam_t>(0x02100000u), static_cast<eParam_t>(0x02110000u), static_cast<eParam_t>(0x02120000u),
    static_cast<eParam_t>(0x02150000u), static_cast<eParam_t>(0x02160000u), static_cast<eParam_t>(0x02170000u),
    static_cast<eParam_t>(0x02180000u), static_cast<eParam_t>(0x04020000u), static_cast<eParam_t>(0x04040000u),
    static_cast<eParam_t>(0x14000000u), static_cast<eParam_t>(0x14010000u), static_cast<eParam_t>(0x14020000u),
    static_cast<eParam_t>(0x14030000u), static_cast<eParam_t>(0x14040000u), static_cast<eParam_t>(0x14050000u),
    static_cast<eParam_t>(0x14060000u), static_cast<eParam_t>(0x14070000u), static_cast<eParam_t>(0x14080000u),
    static_cast<eParam_t>(0x15000000u), static_cast<eParam_t>(0x15010000u), static_cast<eParam_t>(0x15020000u),
    static_cast<eParam_t>(0x15030000u), static_cast<eParam_t>(0x15040000u), static_cast<eParam_t>(0x15050000u),
    static_cast<eParam_t>(0x15060000u), static_cast<eParam_t>(0x15070000u), static_cast<eParam_t>(0x15080000u),
};

// An exact-match linear search, so an ID whose copy byte is set never matches.
bool IsAudioCopyFamily(eParam_t paramID)
{
    for (eParam_t family : kAudioCopyFamilies)
        if (family == paramID)
            return true;
    return false;
}

// True only for 0x0A010000, 0x0A020000, 0x0A030000, 0x0A040000 and 0x0A050000, the ones with both
// low bytes zero.
bool IsProcAmpCopyFamily(eParam_t paramID)
{
    const uint32_t id = static_cast<uint32_t>(paramID);
    return id >= 0x0A010000u && id <= 0x0A050000u && (id & 0x0000FFFFu) == 0;
}

CConfig::CConfig(int configID) : _configID(configID) {}
CConfig::~CConfig() = default;
int CConfig::GetConfigID() { return _configID; }

CConfig_KX9::CConfig_KX9(int configID) : CConfig(configID) {}
CConfig_KX9::~CConfig_KX9() = default;

// Reading the frame-rate mode calls back into this method, but that ID matches no case and maps to
// itself, so the call goes only one level deep.
eParam_t CConfig_KX9::MapParamID(eParam_t paramID)
{
    if (static_cast<uint32_t>(paramID) == kOutputFormat) {
        // The output format is stored per frame-rate family.
        switch (GetParam(static_cast<eParam_t>(kFrameRateMode))) {
            case 1: return WithCopy(paramID, 0x03);
            case 2: return WithCopy(paramID, 0x02);
            default: return WithCopy(paramID, 0x01);
        }
    }
    // Audio settings always use the working copy 0xFF here; the per-input copies are reached only
    // through MapParamIDForInput.
    if (IsAudioCopyFamily(paramID))
        return WithCopy(paramID, 0xFF);
    if (IsProcAmpCopyFamily(paramID)) {
        const int v = GetParam(static_cast<eParam_t>(kVideoInput));
        // Video input 1..5 selects copy 2..6, so input 3 maps 0x0A010000 to 0x0A010400; any other
        // input value falls back to copy 1.
        return WithCopy(paramID, (v >= 1 && v <= 5) ? static_cast<uint32_t>(v) + 1u : 0x01u);
    }
    return paramID;
}

eParam_t CConfig_KX9::MapParamIDForInput(eParam_t paramID)
{
    if (IsAudioCopyFamily(paramID)) {
        const int v = GetParam(static_cast<eParam_t>(kVideoInput));
        // Audio copies cover inputs 1..4 only (copies 2..5); input 5 or an out-of-range value uses
        // copy 1, whereas proc amp also maps input 5.
        return WithCopy(paramID, (v >= 1 && v <= 4) ? static_cast<uint32_t>(v) + 1u : 0x01u);
    }
    if (IsProcAmpCopyFamily(paramID)) {
        const int v = GetParam(static_cast<eParam_t>(kVideoInput));
        return WithCopy(paramID, (v >= 1 && v <= 5) ? static_cast<uint32_t>(v) + 1u : 0x01u);
    }
    return paramID;
}

// Maps first, so the shortcut also catches IDs that map onto the serial number or version;
// everything else is read from the subclass store at the mapped ID's index.
int CConfig_KX9::GetParam(eParam_t paramID)
{
    const eParam_t m = MapParamID(paramID);
    if (static_cast<uint32_t>(m) == kSerialNumber || static_cast<uint32_t>(m) == kSWVersion)
        return static_cast<int>(GetParamFactoryDefault(m));
    return GetConfigValue(ParamIDToConfigIndex(m));
}

int CConfig_KX9::GetParamForInput(eParam_t paramID)
{
    const eParam_t m = MapParamIDForInput(paramID);
    if (static_cast<uint32_t>(m) == kSerialNumber || static_cast<uint32_t>(m) == kSWVersion)
        return static_cast<int>(GetParamFactoryDefault(m));
    return GetConfigValue(ParamIDToConfigIndex(m));
}

// No serial-number or version case here: the write goes to whatever index the mapped ID has, and
// the caller gets SetConfigValue's answer.
int CConfig_KX9::SetParam(eParam_t paramID, int value)
{
    return SetConfigValue(ParamIDToConfigIndex(MapParamID(paramID)), value);
}

int CConfig_KX9::SetParamForInput(eParam_t paramID, int value)
{
    return SetConfigValue(ParamIDToConfigIndex(MapParamIDForInput(paramID)), value);
}

// Uses the unmapped ID; a negative index from the lookup answers 0.
int CConfig_KX9::GetConfigParamTypeByParamID(eParam_t paramID)
{
    const int index = ConfigIndexOfLastRow(paramID);
    return index < 0 ? 0 : GetConfigParamType(index);
}

// For the serial number and version, minimum and maximum both answer the factory default, so the
// range is a single value.
int CConfig_KX9::GetParamMin(eParam_t paramID)
{
    const eParam_t m = MapParamID(paramID);
    if (static_cast<uint32_t>(m) == kSerialNumber || static_cast<uint32_t>(m) == kSWVersion)
        return static_cast<int>(GetParamFactoryDefault(m));
    return static_cast<int>(GetParamMinimum(m));
}

int CConfig_KX9::GetParamMax(eParam_t paramID)
{
    const eParam_t m = MapParamID(paramID);
    if (static_cast<uint32_t>(m) == kSerialNumber || static_cast<uint32_t>(m) == kSWVersion)
        return static_cast<int>(GetParamFactoryDefault(m));
    return static_cast<int>(GetParamMaximum(m));
}
