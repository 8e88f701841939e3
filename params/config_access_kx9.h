// frontd's in-process configuration access: the one door through which the front panel and its
// parameter objects read and change the active configuration, ask for factory state and read the
// unit's input, reference and alarm status. A write goes into the active configuration, reaches
// the hardware through it, and asks the manager for a deferred save when the parameter is stored.
//
// Every operation works on the manager's active configuration; with none, reads answer 0 and
// writes do nothing.
#pragma once

#include <sys/time.h>
#include <cstdint>
#include <string>

#include "params/accessible_config.h"
#include "params/config_param_record.h"
#include "params/param_ids.h"

class CConfigAccess_KX9 {
public:
    explicit CConfigAccess_KX9(CAccessibleConfigMgr_KX9* configManager);
    virtual ~CConfigAccess_KX9();

    CConfigAccess_KX9(const CConfigAccess_KX9&) = delete;
    CConfigAccess_KX9& operator=(const CConfigAccess_KX9&) = delete;

    virtual void Init(CAccessibleConfigMgr_KX9* configManager);
    // Every parameter back to factory (the network settings stay when keepNetwork is 1), then a
    // save is scheduled.
    virtual void InitToFactory(int keepNetwork);
    // One parameter back to factory, then a save is scheduled; answers 1.
    virtual int ResetParamToFactory(eParam_t paramID);
    // True when every parameter but the network settings is at its factory default.
    virtual bool IsConfigSetToFactory();
    virtual bool GetDirtyBit(eParam_t paramID);

    // The int value of the copy in use.
    int GetConfigParam(eParam_t paramID);
    // Writes the copy in use (which applies it to the hardware) and schedules a save when the
    // mapped parameter is stored (persistence class 0). Answers 1 when the value was written.
    int SetConfigParam(eParam_t paramID, int value);
    void GetConfigParam(eParam_t paramID, std::string& value);
    // Writes a text and schedules a save for every parameter but 0x80000000.
    void SetConfigParam(eParam_t paramID, const std::string& value);
    struct timeval GetLastChangeStamp();
    int GetFactoryDefault(eParam_t paramID);
    CAccessibleConfigMgr_KX9* GetConfigManager();
    CAccessibleConfig_KX9* GetActiveConfig();

    int DetectInputFormat();
    int GetDetectedInputFormat();
    int DetectReferenceFormat();
    int GetCaptioningPresent();
    int GetHWOutputFormat();
    int IsAlarmActive();
    int GetFormatAlarm();
    int GetReferenceAlarm();
    int GetPowerSupplyAlarm();

    bool AreAllParamsFactory(int skipNetwork);
    void SetAllParamsToFactory(int keepNetwork);
    int SourceMemSave_AFV();

    void PopulateConfigParam(eParam_t paramID, int configID, ConfigParamRecord* record);
    void PopulateAllParams(ConfigParamRecord* records, int count, int configID);

    // The captioning broadcasts (message types 15 and 16) never wait in process: answer 0.
    int PollCaptioningBroadcast15(int& value);
    int PollCaptioningBroadcast16(int& value);

private:
    struct timeval _lastChangeStamp;
    CAccessibleConfigMgr_KX9* _configManager;
};
