// The value store of one configuration: its configuration ID and one value object per
// configuration index (1 to 327). A value is created on first access as a clone of the factory
// value of the index's parameter, stamped with this configuration's ID; construction touches every
// index, so a new ConfigData holds the factory configuration. The values are owned here; others
// get borrowed pointers and may change their contents but never free or replace them.
#pragma once

#include <map>

#include "pantry/config/config_value.h"
#include "params/param_ids.h"

class ConfigData {
public:
    explicit ConfigData(int configID);
    virtual ~ConfigData();

    ConfigData(const ConfigData&) = delete;
    ConfigData& operator=(const ConfigData&) = delete;

    // Creates every value (logging each) and resets the flagged ones to factory.
    virtual void InitToFactory();
    // Resets the value of paramID (unmapped) to its factory value: 1, or 0 when it has none.
    virtual int ResetToFactory(eParam_t paramID);
    virtual int GetConfigID();
    // The value at the paramID's own index, or null.
    virtual ConfigValue* GetConfigValue(eParam_t paramID);
    virtual ConfigValue* GetConfigValue(int configIndex);
    // The value, created from the factory value when missing; null in *value on failure.
    virtual void GetFactoryConfigValue(int configIndex, ConfigValue** value);
    virtual int GetParamValue(eParam_t paramID);
    virtual int GetIndexValue(int configIndex);
    virtual int GetIntValueByParamID(eParam_t paramID);
    // The integer of the value; 0 (with a trace) when there is none or it is a text.
    virtual int GetIntValueByConfigIndex(int configIndex);

    // 0 is invalid silently; above 327 with a message.
    static bool IsValid(int configIndex);

private:
    int _configID;
    std::map<int, ConfigValue*> _values;
};

// Prints "<location>: <message>" on standard error; location names the source file and line.
// The value store, the flash persistence, the sector utilities and the active configuration use it.
void PrintTrace(const char* location, const char* message);
