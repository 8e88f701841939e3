/*
 * Keeps the configuration values in a ConfigData that the object owns and deletes. It reads and
 * writes them by configuration index, as integers or as texts. The parameter-ID variants first map
 * the ID through MapParamID and then turn it into an index. Each successful write or factory reset
 * stamps the time of day and then calls RefreshFeature with the value's parameter ID, which does
 * nothing at this level. With no ConfigData, or with a value of the wrong kind, the calls return 0
 * or leave the caller's output unchanged.
 */
#include "child/kx9/config/config_kx9v2.h"

#include <cstdio>

#include "params/config_index.h"
#include "platform/clock.h"

// With no data the base gets configuration ID 0, and _lastChange stays zero until the first
// change.
CConfig_KX9V2::CConfig_KX9V2(ConfigData* configData)
    : CConfig_KX9(configData != nullptr ? configData->GetConfigID() : 0), _configData(configData), _lastChange{0, 0}
{
    fprintf(stderr, "In CConfig_KX9V2 constructor\n");
}

CConfig_KX9V2::~CConfig_KX9V2()
{
    // The data has been owned since construction, so it is deleted here.
    delete _configData;
    _configData = nullptr;
}

ConfigData* CConfig_KX9V2::GetConfigData() { return _configData; }

void CConfig_KX9V2::MarkChanged() { plat::GetTimeOfDay(&_lastChange); }

struct timeval CConfig_KX9V2::GetLastChangeTime() { return _lastChange; }

void CConfig_KX9V2::RefreshFeature(eParam_t) {}

int CConfig_KX9V2::GetConfigValue(int configIndex)
{
    if (_configData == nullptr)
        return 0;
    // dynamic_cast yields null for a text or any other non-integer value, which then reads as 0.
    const IntegerValue* value = dynamic_cast<const IntegerValue*>(_configData->GetConfigValue(configIndex));
    if (value == nullptr)
        return 0;
    int32_t v = 0;
    value->GetValue(v);
    return v;
}

int CConfig_KX9V2::SetConfigValue(int configIndex, int value)
{
    if (_configData == nullptr)
        return 0;
    IntegerValue* integer = dynamic_cast<IntegerValue*>(_configData->GetConfigValue(configIndex));
    if (integer == nullptr)
        return 0;
    // The order is value set, time stamped, then RefreshFeature, so an override that reads the
    // parameter sees the new value.
    integer->SetValue(value);
    MarkChanged();
    RefreshFeature(integer->GetParamID());
    return 1;
}

void CConfig_KX9V2::GetConfigParam(int configIndex, std::string& value)
{
    // The lookup goes through GetFactoryConfigValue; when nothing is found the message is logged
    // and value keeps whatever the caller passed in.
    ConfigValue* configValue = nullptr;
    if (_configData != nullptr)
        _configData->GetFactoryConfigValue(configIndex, &configValue);
    if (configValue == nullptr) {
        fprintf(stderr, "CConfig_KX9V2::GetConfigParam() - configValue == NULL for configIndex = %d", configIndex);
        return;
    }
    // A value that is not text also leaves value untouched.
    if (const StringValue* text = dynamic_cast<const StringValue*>(configValue))
        text->GetValue(value);
}

void CConfig_KX9V2::SetConfigParam(int configIndex, const std::string& value)
{
    ConfigValue* configValue = nullptr;
    if (_configData != nullptr)
        _configData->GetFactoryConfigValue(configIndex, &configValue);
    if (configValue == nullptr) {
        fprintf(stderr, "CConfig_KX9V2::SetConfigParam() - configValue == NULL for configIndex = %d", configIndex);
        return;
    }
    StringValue* text = dynamic_cast<StringValue*>(configValue);
    if (text == nullptr)
        return;
    // Same order as SetConfigValue: set, stamp, then refresh with the value's own parameter ID.
    text->SetValue(value);
    MarkChanged();
    RefreshFeature(text->GetParamID());
}

int CConfig_KX9V2::GetConfigParamType(int configIndex)
{
    ConfigValue* configValue = nullptr;
    if (_configData != nullptr)
        _configData->GetFactoryConfigValue(configIndex, &configValue);
    if (configValue == nullptr) {
        // A whole line, so the next line of the log begins with its own time.
        fprintf(stderr, "CConfig_KX9V2::GetConfigParamType() - configValue == NULL for configIndex = %d\n",
                configIndex);
        return 0;
    }
    return configValue->GetParamType();
}

void CConfig_KX9V2::GetParam(eParam_t paramID, std::string& value)
{
    // The ID is mapped to the copy in use before it is turned into a configuration index.
    GetConfigParam(ParamIDToConfigIndex(MapParamID(paramID)), value);
}

void CConfig_KX9V2::SetParam(eParam_t paramID, const std::string& value)
{
    SetConfigParam(ParamIDToConfigIndex(MapParamID(paramID)), std::string(value));
}

int CConfig_KX9V2::SetConfigValueByParamID(eParam_t paramID, int value)
{
    return SetConfigValue(ParamIDToConfigIndex(MapParamID(paramID)), value);
}

int CConfig_KX9V2::ResetParamToFactory(eParam_t paramID)
{
    const eParam_t m = MapParamID(paramID);
    // Only a nonzero answer from ResetToFactory triggers the stamp and the refresh; with no data
    // the answer is 0.
    const int r = _configData != nullptr ? _configData->ResetToFactory(m) : 0;
    if (r != 0) {
        MarkChanged();
        RefreshFeature(m);
    }
    return r;
}

bool CConfig_KX9V2::GetDirtyBit(eParam_t paramID)
{
    const eParam_t m = MapParamID(paramID);
    const int configIndex = ParamIDToConfigIndex(m);
    const ConfigValue* value = _configData != nullptr ? _configData->GetConfigValue(configIndex) : nullptr;
    // A missing value is logged and reported as not modified.
    if (value == nullptr) {
        fprintf(stderr, "Unable to get dirty bit for paramID %d, configIndex %d\n", static_cast<int>(m), configIndex);
        return false;
    }
    return value->IsModified();
}
