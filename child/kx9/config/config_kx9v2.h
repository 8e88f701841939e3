// The configuration object: CConfig_KX9 with its values kept in one ConfigData, read and changed
// by parameter ID (mapped to the copy in use) and by configuration index, as integers or texts,
// reset parameter by parameter to factory, and asked for modified flags, kinds and the time of its
// last change. Every change ends with RefreshFeature, which the active configuration overrides to
// push the value to the hardware.
#pragma once

#include <sys/time.h>
#include <string>

#include "child/kx9/config/config_data.h"
#include "child/kx9/config/config_kx9.h"

class CConfig_KX9V2 : public CConfig_KX9 {
public:
    // Takes ownership of the ConfigData; the configuration ID is the data's.
    explicit CConfig_KX9V2(ConfigData* configData);
    ~CConfig_KX9V2() override;

    CConfig_KX9V2(const CConfig_KX9V2&) = delete;
    CConfig_KX9V2& operator=(const CConfig_KX9V2&) = delete;

    using CConfig_KX9::GetParam;
    using CConfig_KX9::SetParam;
    void SetParam(eParam_t paramID, const std::string& value) override;
    void GetParam(eParam_t paramID, std::string& value) override;

    // Only an integer value is changed: answers 1 after setting it, stamping the change time and
    // refreshing the parameter; 0 (nothing done) for a text or a missing value.
    int SetConfigValue(int configIndex, int value) override;
    // The integer at the index; 0 for a missing value or a text.
    int GetConfigValue(int configIndex) override;
    // The kind recorded in the value; 0 with a message when there is none.
    int GetConfigParamType(int configIndex) override;

    virtual int ResetParamToFactory(eParam_t paramID);
    virtual bool GetDirtyBit(eParam_t paramID);
    virtual struct timeval GetLastChangeTime();
    virtual void GetConfigParam(int configIndex, std::string& value);
    virtual void SetConfigParam(int configIndex, const std::string& value);
    // Does nothing here; the active configuration pushes the value to the hardware.
    virtual void RefreshFeature(eParam_t paramID);

    ConfigData* GetConfigData();
    int SetConfigValueByParamID(eParam_t paramID, int value);

protected:
    // Stamps the last change with the current time of day.
    void MarkChanged();

private:
    ConfigData* _configData;
    struct timeval _lastChange;
};
