// What frontd's in-process configuration access (config_access_kx9.h) works on: the active
// configuration and the manager that owns it, as the access sees them. The parameter model owns
// these interfaces; the unit's configuration (child/kx9/config) implements them, so the access
// and the parameter objects never reach up into the configuration's own classes.
#pragma once

#include "params/param_ids.h"

#include <string>

// The active configuration: its values, the copy a parameter maps to, factory state and the
// unit's input, reference and alarm status.
class CAccessibleConfig_KX9 {
public:
    virtual ~CAccessibleConfig_KX9() = default;

    virtual int GetParam(eParam_t paramID) = 0;
    virtual int SetParam(eParam_t paramID, int value) = 0;
    virtual void GetParam(eParam_t paramID, std::string& value) = 0;
    virtual void SetParam(eParam_t paramID, const std::string& value) = 0;
    virtual eParam_t MapParamID(eParam_t paramID) = 0;
    virtual bool GetDirtyBit(eParam_t paramID) = 0;
    virtual int ResetParamToFactory(eParam_t paramID) = 0;
    virtual int GetConfigParamTypeByParamID(eParam_t paramID) = 0;
    virtual int GetParamMin(eParam_t paramID) = 0;
    virtual int GetParamMax(eParam_t paramID) = 0;

    virtual int GetHWOutputFormat() = 0;
    virtual int DetectInputFormat() = 0;
    virtual int GetDetectedInputFormat(int videoInput = 0) = 0;
    virtual int DetectReferenceFormat() = 0;
    virtual int GetCaptioningPresent() = 0;
    virtual int IsAlarmActive(int outputFormat, int outputTimingMode) = 0;
    virtual int GetFormatAlarm(int outputFormat, int outputTimingMode) = 0;
    virtual int GetReferenceAlarm(int outputFormat, int outputTimingMode) = 0;
    virtual int GetPowerSupplyAlarm() = 0;
    virtual void SourceMemSave_AFV() = 0;
};

// The configuration manager: its active configuration (null when it has none) and the deferred
// save of a stored change.
class CAccessibleConfigMgr_KX9 {
public:
    virtual ~CAccessibleConfigMgr_KX9() = default;

    virtual CAccessibleConfig_KX9* GetAccessibleConfig() = 0;
    virtual void MarkDirty() = 0;
};
