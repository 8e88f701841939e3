// Configuration objects by parameter ID. A configuration stores one value per configuration index;
// CConfig_KX9 turns the IDs that the menus, the web pages and the message queues name into the ID
// of the copy in use (MapParamID) or into the stored copy of the selected video input
// (MapParamIDForInput), and reads and writes by parameter ID on top of three storage operations by
// index that a subclass supplies.
#pragma once

#include <string>

#include "params/param_ids.h"

class CConfig {
public:
    // configID: 0 the active configuration, other numbers the stored configurations.
    explicit CConfig(int configID);
    virtual ~CConfig();

    virtual int GetConfigID();
    virtual int SetParam(eParam_t paramID, int value) = 0;
    virtual int GetParam(eParam_t paramID) = 0;
    virtual void SetParam(eParam_t paramID, const std::string& value) = 0;
    virtual void GetParam(eParam_t paramID, std::string& value) = 0;

protected:
    int _configID;
};

class CConfig_KX9 : public CConfig {
public:
    explicit CConfig_KX9(int configID);
    ~CConfig_KX9() override;

    using CConfig::GetParam;
    using CConfig::SetParam;
    // Writes the copy in use; answers SetConfigValue's answer.
    int SetParam(eParam_t paramID, int value) override;
    // The copy in use; the serial number and the software version always answer their defaults.
    int GetParam(eParam_t paramID) override;

    virtual eParam_t MapParamID(eParam_t paramID);
    virtual int SetParamForInput(eParam_t paramID, int value);
    virtual int GetParamForInput(eParam_t paramID);
    virtual eParam_t MapParamIDForInput(eParam_t paramID);
    virtual int SetConfigValue(int configIndex, int value) = 0;
    virtual int GetConfigValue(int configIndex) = 0;
    virtual int GetConfigParamType(int configIndex) = 0;

    // Kind of the value stored under the paramID's own index (no mapping); 0 without an index.
    int GetConfigParamTypeByParamID(eParam_t paramID);
    int GetParamMin(eParam_t paramID);
    int GetParamMax(eParam_t paramID);
};

// The 33 audio settings that have a working copy (sub-index 0xFF) and one stored copy per video
// input (01 to 05): audio input, eight channel maps, four stereo maps, delay, sample-rate
// converter bypass, level enable and eight levels, phase enable and eight phases.
bool IsAudioCopyFamily(eParam_t paramID);
// The five proc-amp settings with one stored copy per video input (01 to 06).
bool IsProcAmpCopyFamily(eParam_t paramID);
// The generic IDs of the 33 audio settings, in the order above.
extern const eParam_t kAudioCopyFamilies[33];
