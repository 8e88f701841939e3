/*
 * Keeps the values of one configuration in a map from configuration index to an owned value
 * object, and creates each entry on first read by cloning the parameter's factory value.
 * GetFactoryConfigValue is the only place entries are created; GetConfigValue and the integer
 * getters all go through it. The constructor walks every index once, so the entries exist from
 * construction on, and the destructor frees them. Integer reads answer 0 with a trace when the
 * index holds no integer value.
 */
#include "child/kx9/config/config_data.h"

#include <cstdio>
#include <string>

#include "params/config_index.h"
#include "params/param_descriptor.h"

// Expands to the caller's own file and line, so the trace points at the call site rather than at
// this helper.
#define CONFIG_DATA_TRACE(text) PrintTrace(TraceLocation(__FILE__, __LINE__).c_str(), text)

namespace {

// Strips the directory and appends the line: "a/b/config_data.cpp" with 120 gives
// "config_data.cpp:120"; a path without '/' is kept whole.
std::string TraceLocation(const char* file, int line)
{
    std::string name(file);
    const size_t slash = name.find_last_of('/');
    if (slash != std::string::npos)
        name.erase(0, slash + 1);
    return name + ":" + std::to_string(line);
}

}  // namespace

void PrintTrace(const char* location, const char* message) { fprintf(stderr, "%s: %s\n", location, message); }

ConfigData::ConfigData(int configID) : _configID(configID) { InitToFactory(); }

// Every map entry was created by Clone in GetFactoryConfigValue and is owned here, so pointers
// handed out by the getters must not be used after this runs.
ConfigData::~ConfigData()
{
    for (auto& entry : _values)
        delete entry.second;
    _values.clear();
}

// Index 0 is rejected without a message and indexes above eLastConfigIndex with one, which leaves
// 1..eLastConfigIndex as the valid range.
bool ConfigData::IsValid(int configIndex)
{
    if (configIndex == 0)
        return false;
    if (configIndex > eLastConfigIndex) {
        fprintf(stderr,
                "ConfigData::IsValid(configIndex): error - configIndex = %d is greater than "
                "eLastConfigIndex = %d\n",
                configIndex, eLastConfigIndex);
        return false;
    }
    // A negative index names no value either; it never comes from the table.
    return configIndex > 0;
}

int ConfigData::GetConfigID() { return _configID; }

// Sets *value to null first, so every early return reports failure; a null out-pointer is ignored.
// On a miss the factory value of the index's parameter is cloned, stamped with this
// configuration's ID and inserted, so later calls return that same object.
void ConfigData::GetFactoryConfigValue(int configIndex, ConfigValue** value)
{
    if (value == nullptr)
        return;
    *value = nullptr;
    if (!IsValid(configIndex))
        return;

    auto it = _values.find(configIndex);
    if (it == _values.end()) {
        const eParam_t paramID = ConfigIndexToParamID(configIndex);
        const ConfigValue* factoryValue = GetParamFactoryValue(paramID);
        if (factoryValue == nullptr) {
            fprintf(stderr,
                    "CParam_KX9::GetFactoryConfigValue - factoryValue == NULL, paramID = 0x%0X, "
                    "configIndex = %d\n",
                    static_cast<unsigned>(paramID), configIndex);
            return;
        }
        ConfigValue* copy = factoryValue->Clone();
        if (copy == nullptr) {
            fprintf(stderr,
                    "CParam_KX9::GetFactoryConfigValue - Clone() returned defaultValue == NULL, "
                    "paramID = 0x%0X, configIndex = %d\n",
                    static_cast<unsigned>(paramID), configIndex);
            return;
        }
        copy->SetConfigID(GetConfigID());
        // The clone of a factory value starts clean, whatever configuration it now belongs to.
        copy->SetModified(false);
        // The insert cannot collide because find just missed, and its iterator lets the shared
        // assignment below serve both the found and the created case.
        it = _values.emplace(configIndex, copy).first;
    }
    *value = it->second;
}

// Same lookup as GetFactoryConfigValue, with an added message when nothing could be found or
// created.
ConfigValue* ConfigData::GetConfigValue(int configIndex)
{
    if (!IsValid(configIndex))
        return nullptr;
    ConfigValue* value = nullptr;
    GetFactoryConfigValue(configIndex, &value);
    if (value == nullptr)
        fprintf(stderr, "ConfigData::GetConfigValue() - Unable to find configIndex %d\n", configIndex);
    return value;
}

// Converts without any copy mapping; an ID with no index (0) returns null without a message.
ConfigValue* ConfigData::GetConfigValue(eParam_t paramID)
{
    const int configIndex = ParamIDToConfigIndex(paramID);
    if (configIndex == 0)
        return nullptr;
    return GetConfigValue(configIndex);
}

// The loop starts at 0, which IsValid rejects, so index 0 always yields null and emits the trace
// once. Only values whose parameter is flagged are reset; the others stay as cloned from the
// factory value.
void ConfigData::InitToFactory()
{
    fprintf(stderr, "ConfigData::InitToFactory() - start\n");
    fprintf(stderr, "lastConfigIndex = %d, lastParamIndex %d\n", eLastConfigIndex, lastParamIndex);
    for (int configIndex = 0; configIndex <= eLastConfigIndex; ++configIndex) {
        ConfigValue* value = nullptr;
        GetFactoryConfigValue(configIndex, &value);
        if (value != nullptr) {
            fprintf(stderr, "ConfigData::InitToFactory() - configIndex = %d, %s\n", configIndex,
                    value->ToString().c_str());
            if (IsParamFlagged(value->GetParamID()))
                value->ResetToFactory();
        } else {
            CONFIG_DATA_TRACE("configValue == NULL");
        }
    }
    fprintf(stderr, "ConfigData::InitToFactory() - end\n");
}

// 1 when the value exists and was reset, 0 when the ID has no index or no value could be created.
int ConfigData::ResetToFactory(eParam_t paramID)
{
    ConfigValue* value = GetConfigValue(paramID);
    if (value == nullptr)
        return 0;
    value->ResetToFactory();
    return 1;
}

int ConfigData::GetParamValue(eParam_t paramID) { return GetIntValueByParamID(paramID); }

int ConfigData::GetIndexValue(int configIndex) { return GetIntValueByConfigIndex(configIndex); }

int ConfigData::GetIntValueByParamID(eParam_t paramID)
{
    return GetIntValueByConfigIndex(ParamIDToConfigIndex(paramID));
}

// dynamic_cast makes a non-integer value look like a missing one. Both answer 0 after a trace, so
// a returned 0 cannot be told apart from a stored zero.
int ConfigData::GetIntValueByConfigIndex(int configIndex)
{
    const IntegerValue* value = dynamic_cast<const IntegerValue*>(GetConfigValue(configIndex));
    if (value == nullptr) {
        CONFIG_DATA_TRACE("configValue == NULL");
        return 0;
    }
    int32_t v = 0;
    value->GetValue(v);
    return v;
}
