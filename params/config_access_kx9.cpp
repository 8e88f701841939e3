/*
 * Forwards frontd's configuration calls to the active configuration of a manager, and answers 0,
 * false or an unchanged output when there is no manager or no active configuration. Writes mark
 * the manager dirty so its deferred save picks them up, each write by its own rule. The factory
 * check and the factory reset walk configuration indexes 1 to lastParamIndex through
 * ConfigIndexToParamID and skip the same fixed indexes, with network indexes optional. The manager
 * is set by the constructor through Init and may be null.
 */
#include "params/config_access_kx9.h"

#include "params/config_index.h"
#include "params/param_descriptor.h"

namespace {

constexpr uint32_t kOutputFormat = 0x01010000u;
constexpr uint32_t kGenlockSource = 0x06010000u;
// A string set of this parameter is the only one that leaves the manager clean.
constexpr uint32_t kLastSelectedParam = 0x80000000u;

// Indexes that neither the factory check nor the factory reset walk: 87 and 91 (no parameter),
// the software version (88) and the last selected menu item (92).
bool SkippedByWalk(int configIndex)
{
    // Both factory walks skip these four; the factory check skips index 64 as well.
    return configIndex == 87 || configIndex == 88 || configIndex == 91 || configIndex == 92;
}

// IP configuration, addresses, masks, gateway, SNMP trap destinations, ports and enable.
bool IsNetworkIndex(int configIndex) { return configIndex >= 70 && configIndex <= 83; }

}  // namespace

// The stamp starts at zero seconds and microseconds; Init then stores the manager, which may be
// null.
CConfigAccess_KX9::CConfigAccess_KX9(CAccessibleConfigMgr_KX9* configManager)
    : _lastChangeStamp{0, 0}, _configManager(nullptr)
{
    Init(configManager);
}

CConfigAccess_KX9::~CConfigAccess_KX9() = default;

void CConfigAccess_KX9::Init(CAccessibleConfigMgr_KX9* configManager) { _configManager = configManager; }

CAccessibleConfigMgr_KX9* CConfigAccess_KX9::GetConfigManager() { return _configManager; }

CAccessibleConfig_KX9* CConfigAccess_KX9::GetActiveConfig()
{
    // A null manager gives a null configuration, so every forwarder below answers its default.
    return _configManager != nullptr ? _configManager->GetAccessibleConfig() : nullptr;
}

int CConfigAccess_KX9::GetConfigParam(eParam_t paramID)
{
    CAccessibleConfig_KX9* config = GetActiveConfig();
    return config != nullptr ? config->GetParam(paramID) : 0;
}

int CConfigAccess_KX9::SetConfigParam(eParam_t paramID, int value)
{
    CAccessibleConfig_KX9* config = GetActiveConfig();
    if (config == nullptr)
        return 0;
    // The value is written whatever its persistence; only a stored one marks the manager dirty.
    const int written = config->SetParam(paramID, value);
    // Persistence is looked up on the mapped ID, the copy the parameter maps to, not on the ID
    // passed in. The manager is non-null here, since the configuration came from it.
    if (GetParamPersistenceClass(config->MapParamID(paramID)) == kPersistStored)
        _configManager->MarkDirty();
    return written;
}

void CConfigAccess_KX9::GetConfigParam(eParam_t paramID, std::string& value)
{
    CAccessibleConfig_KX9* config = GetActiveConfig();
    if (config != nullptr)
        config->GetParam(paramID, value);
}

void CConfigAccess_KX9::SetConfigParam(eParam_t paramID, const std::string& value)
{
    CAccessibleConfig_KX9* config = GetActiveConfig();
    if (config != nullptr)
        config->SetParam(paramID, std::string(value));
    // Here the dirty mark does not depend on an active configuration: any manager is marked,
    // except for the last selected parameter.
    if (static_cast<uint32_t>(paramID) != kLastSelectedParam && _configManager != nullptr)
        _configManager->MarkDirty();
}

bool CConfigAccess_KX9::GetDirtyBit(eParam_t paramID)
{
    CAccessibleConfig_KX9* config = GetActiveConfig();
    return config != nullptr && config->GetDirtyBit(paramID);
}

struct timeval CConfigAccess_KX9::GetLastChangeStamp() { return _lastChangeStamp; }

int CConfigAccess_KX9::GetFactoryDefault(eParam_t paramID) { return static_cast<int>(GetParamFactoryDefault(paramID)); }

int CConfigAccess_KX9::DetectInputFormat()
{
    CAccessibleConfig_KX9* config = GetActiveConfig();
    return config != nullptr ? config->DetectInputFormat() : 0;
}

int CConfigAccess_KX9::GetDetectedInputFormat()
{
    CAccessibleConfig_KX9* config = GetActiveConfig();
    return config != nullptr ? config->GetDetectedInputFormat() : 0;
}

int CConfigAccess_KX9::DetectReferenceFormat()
{
    CAccessibleConfig_KX9* config = GetActiveConfig();
    return config != nullptr ? config->DetectReferenceFormat() : 0;
}

int CConfigAccess_KX9::GetCaptioningPresent()
{
    CAccessibleConfig_KX9* config = GetActiveConfig();
    return config != nullptr ? config->GetCaptioningPresent() : 0;
}

int CConfigAccess_KX9::GetHWOutputFormat()
{
    CAccessibleConfig_KX9* config = GetActiveConfig();
    return config != nullptr ? config->GetHWOutputFormat() : 0;
}

int CConfigAccess_KX9::IsAlarmActive()
{
    CAccessibleConfig_KX9* config = GetActiveConfig();
    if (config == nullptr)
        return 0;
    // Each alarm query passes the current output format and genlock source as read from the same
    // configuration.
    return config->IsAlarmActive(config->GetParam(kOutputFormat), config->GetParam(kGenlockSource));
}

int CConfigAccess_KX9::GetFormatAlarm()
{
    CAccessibleConfig_KX9* config = GetActiveConfig();
    if (config == nullptr)
        return 0;
    return config->GetFormatAlarm(config->GetParam(kOutputFormat), config->GetParam(kGenlockSource));
}

int CConfigAccess_KX9::GetReferenceAlarm()
{
    CAccessibleConfig_KX9* config = GetActiveConfig();
    if (config == nullptr)
        return 0;
    return config->GetReferenceAlarm(config->GetParam(kOutputFormat), config->GetParam(kGenlockSource));
}

int CConfigAccess_KX9::GetPowerSupplyAlarm()
{
    CAccessibleConfig_KX9* config = GetActiveConfig();
    return config != nullptr ? config->GetPowerSupplyAlarm() : 0;
}

void CConfigAccess_KX9::InitToFactory(int keepNetwork)
{
    SetAllParamsToFactory(keepNetwork);
    // Marked dirty whenever a manager exists, even when the reset found no configuration and wrote
    // nothing.
    if (_configManager != nullptr)
        _configManager->MarkDirty();
}

int CConfigAccess_KX9::ResetParamToFactory(eParam_t paramID)
{
    CAccessibleConfig_KX9* config = GetActiveConfig();
    if (config != nullptr)
        config->ResetParamToFactory(paramID);
    if (_configManager != nullptr)
        _configManager->MarkDirty();
    // Answers 1 whether or not anything was reset.
    return 1;
}

// The unit counts as factory-set when everything but the network settings matches.
bool CConfigAccess_KX9::IsConfigSetToFactory() { return AreAllParamsFactory(1); }

bool CConfigAccess_KX9::AreAllParamsFactory(int skipNetwork)
{
    CAccessibleConfig_KX9* config = GetActiveConfig();
    if (config == nullptr)
        return false;
    for (int configIndex = 1; configIndex <= lastParamIndex; ++configIndex) {
        // Index 64 is checked by neither walk here, but the reset still writes it.
        if (configIndex == 64 || SkippedByWalk(configIndex))
            continue;
        // With skipNetwork 1, indexes 70 to 83 are left out; any other value checks them too.
        if (skipNetwork == 1 && IsNetworkIndex(configIndex))
            continue;
        const eParam_t paramID = ConfigIndexToParamID(configIndex);
        // The integer value is compared with the catalogue's factory default; the first mismatch
        // ends the walk with false.
        if (config->GetParam(paramID) != GetFactoryDefault(paramID))
            return false;
    }
    return true;
}

void CConfigAccess_KX9::SetAllParamsToFactory(int keepNetwork)
{
    CAccessibleConfig_KX9* config = GetActiveConfig();
    if (config == nullptr)
        return;
    for (int configIndex = 1; configIndex <= lastParamIndex; ++configIndex) {
        if (SkippedByWalk(configIndex))
            continue;
        if (keepNetwork == 1 && IsNetworkIndex(configIndex))
            continue;
        const eParam_t paramID = ConfigIndexToParamID(configIndex);
        // Kind 11 values are written as text from their StringValue factory value; when the
        // factory value is not a StringValue, empty text is written.
        if (GetParamType(paramID) == 11) {
            std::string text;
            const StringValue* factory = dynamic_cast<const StringValue*>(GetParamFactoryValue(paramID));
            if (factory != nullptr)
                factory->GetValue(text);
            config->SetParam(paramID, text);
        } else {
            // Every other kind gets the catalogue's integer factory default.
            config->SetParam(paramID, static_cast<int>(GetParamFactoryDefault(paramID)));
        }
    }
}

int CConfigAccess_KX9::SourceMemSave_AFV()
{
    CAccessibleConfig_KX9* config = GetActiveConfig();
    if (config == nullptr)
        return 0;
    config->SourceMemSave_AFV();
    // The manager is non-null here, since the configuration came from it.
    _configManager->MarkDirty();
    return 1;
}

void CConfigAccess_KX9::PopulateConfigParam(eParam_t paramID, int configID, ConfigParamRecord* record)
{
    if (record == nullptr)
        return;
    *record = ConfigParamRecord{0, 0, 0, 0, 0, 0, 0};
    CAccessibleConfig_KX9* config = GetActiveConfig();
    if (config == nullptr)
        return;
    record->configID = configID;
    record->paramID = static_cast<uint32_t>(paramID);
    record->value = config->GetParam(paramID);
    record->paramType = config->GetConfigParamTypeByParamID(paramID);
    record->minimum = config->GetParamMin(paramID);
    record->maximum = config->GetParamMax(paramID);
}

void CConfigAccess_KX9::PopulateAllParams(ConfigParamRecord* records, int count, int configID)
{
    CAccessibleConfig_KX9* config = GetActiveConfig();
    if (records == nullptr || config == nullptr)
        return;
    for (int i = 0; i < count; ++i) {
        // This walk starts at index 0 and skips nothing, unlike the factory walks. Only four
        // fields of each record are written; the caller sizes `records` for `count`, for example
        // 328 entries.
        const eParam_t paramID = ConfigIndexToParamID(i);
        records[i].configID = configID;
        records[i].paramID = static_cast<uint32_t>(paramID);
        records[i].value = config->GetParam(paramID);
        records[i].paramType = config->GetConfigParamTypeByParamID(paramID);
    }
}

// Both polls answer 0 and leave their argument untouched.
int CConfigAccess_KX9::PollCaptioningBroadcast15(int&) { return 0; }
int CConfigAccess_KX9::PollCaptioningBroadcast16(int&) { return 0; }
