// The configuration manager: the one object of frontd that owns the unit's configuration. It builds
// the active configuration and the feature objects of the per-frame work, loads the stored
// configuration at start and applies it, keeps the hardware in step once per output frame, lets the
// message-queue server poll its queue, and saves changed values to flash on demand and by a
// deferred save once a change has been left alone for three whole seconds.
//
//   CConfigMgr -> CCfgMgr_KX9 -> CCfgMgr_KX9V2 -> CCfgMgr_KX9_FlashV2
//
// The persistence itself (entry log, ping-pong, legacy sector) lives in CConfigFlashV2; the flash
// manager owns one over its active configuration and forwards to it.
#pragma once

#include "params/accessible_config.h"

#include <sys/time.h>
#include <cstdint>
#include <memory>

class CConfig_KX9_Active;
class CConfig_KX9V2;
class CConfigFlashV2;
class ConfigData;
class CCfgMgr_KX9_IPC;
class CFeature_KX9_Switcher_InputFormat;
class CFeature_KX9_Switcher_OutputFormat;
class CFeature_KX9_Switcher_Vertical;
class CFeature_KX9_Switcher_Alarms;
class CMAX7313;
class CIdentifyLedBlinker;

class CConfigMgr {
public:
    CConfigMgr() = default;
    virtual ~CConfigMgr();
    CConfigMgr(const CConfigMgr&) = delete;
    CConfigMgr& operator=(const CConfigMgr&) = delete;

    // Saves the changed values; true on success.
    virtual bool WriteToConfigFlash();
    // Reserved operation without a caller.
    virtual bool Reserved();
};

class CCfgMgr_KX9 : public CConfigMgr, public CAccessibleConfigMgr_KX9 {
public:
    // configID: 0 for the running unit, else the configuration of a -config command.
    // acceleratedLoad: FPGA images through the CPLD accelerator.
    explicit CCfgMgr_KX9(int configID = 0, int acceleratedLoad = 0);
    ~CCfgMgr_KX9() override;

    bool WriteToConfigFlash() override = 0;
    bool Reserved() override = 0;
    virtual bool Init() = 0;
    virtual bool PingPong() = 0;

    // The active configuration, or null before Init. The manager keeps it.
    CConfig_KX9_Active* GetActiveConfig() { return _activeConfig; }
    CAccessibleConfig_KX9* GetAccessibleConfig() override;
    int GetConfigID() const { return _configID; }
    int GetAcceleratedLoad() const { return _acceleratedLoad; }

    // Stamps the last change (wall clock, kept for callers, and monotonic, for the save timer)
    // and sets the dirty flag: the deferred save comes three whole seconds after the last call.
    void MarkDirty() override;
    void ClearDirty() { _dirty = 0; }
    // Dirty, and at least three whole seconds since the last MarkDirty on the monotonic clock:
    // setting the wall clock neither delays nor hastens a pending save.
    bool IsSaveDue();
    int IsSavePending() const { return _dirty; }
    struct timeval GetLastChangeTime() const { return _lastChange; }

    // Once per frame: vertical switcher, alarm byte, alarm word, GPOs, deferred save, identify LED.
    void PeriodicUpdate(int videoInput, int outputTimingMode, int gpo1Mode, int gpo2Mode, int remoteChanged,
                        int gpiFreeze);
    // Once per frame: the GPI responses and Freeze Output for the output-format feature, which
    // reports whether a GPI with the Freeze response is active and whether the output is frozen.
    void HandleGPIs(int gpi1Response, int gpi2Response, int freezeOutput, int* anyGPIActive, int* active);
    // Once per frame: one poll of the message-queue server, then the work it asks for.
    void ProcessRemoteRequests(int* changed);

    // The brightness code of the alarm/brightness byte for a display intensity: 0 to 3 give 2,
    // 4 and 5 give 4, 6 and 7 give 8, 8 or more (compared unsigned) give 0.
    static uint8_t BrightnessCode(int intensity);

    // The deferred save: the changes to flash, then the dirty flag cleared and the SNMP settings
    // applied whatever the outcome; true when the changes reached flash.
    bool SaveDeferred();

protected:
    // The save of the deferred save: an append here; the flash manager falls back to ping-pongs.
    virtual bool SaveChanges();

    // The output-format setting the alarms are judged against.
    int CurrentOutputFormat();

    struct timeval _lastChange = {0, 0};
    uint64_t _lastChangeMonoNs = 0;
    int _dirty = 0;
    int _configID;
    CConfig_KX9_Active* _activeConfig = nullptr;
    CConfig_KX9V2* _storedConfig = nullptr;
    CCfgMgr_KX9_IPC* _ipc = nullptr;
    CFeature_KX9_Switcher_Vertical* _vertical = nullptr;
    CFeature_KX9_Switcher_OutputFormat* _outputFormat = nullptr;
    CFeature_KX9_Switcher_InputFormat* _inputFormat = nullptr;
    CFeature_KX9_Switcher_Alarms* _alarms = nullptr;
    CMAX7313* _rearPanel = nullptr;
    CIdentifyLedBlinker* _identify = nullptr;
    int _acceleratedLoad;
    ConfigData* _configData = nullptr;
};

class CCfgMgr_KX9V2 : public CCfgMgr_KX9 {
public:
    explicit CCfgMgr_KX9V2(int configID = 0, int acceleratedLoad = 0);
    ~CCfgMgr_KX9V2() override;

    bool WriteToConfigFlash() override { return false; }
    bool Reserved() override { return false; }
    // Builds the value store, the active configuration, the per-frame features and last the
    // message-queue server.
    bool Init() override;
    bool PingPong() override { return false; }
    virtual bool ReadFileFromFlash(CConfig_KX9V2* config, int fileID, char** endPos) = 0;
    virtual bool WriteToFlash(CConfig_KX9V2* config, int fileID) = 0;
    virtual bool WriteConfig(CConfig_KX9V2* config) = 0;
    virtual bool ReadConfig(CConfig_KX9V2* config) = 0;

    // Configuration 0: the active configuration. Any other: the one cached stored configuration,
    // read from flash on first use (the one cached before is written back first); null when it
    // cannot be read.
    CConfig_KX9V2* GetConfig(int configID);
    CCfgMgr_KX9_IPC* GetIPC() { return _ipc; }

protected:
    // The parts of Init before the server, so a test may build a manager without queues.
    void BuildObjects();
};

class CCfgMgr_KX9_FlashV2 : public CCfgMgr_KX9V2 {
public:
    explicit CCfgMgr_KX9_FlashV2(int configID = 0, int acceleratedLoad = 0);
    ~CCfgMgr_KX9_FlashV2() override;

    bool WriteToConfigFlash() override;
    bool SaveChanges() override;
    // Builds everything, loads the configuration from flash (factory values when nothing can be
    // read), opens the current file for appending, moves the configuration away from a zero
    // odometer, and pushes every value to the hardware.
    bool Init() override;
    bool PingPong() override;
    bool ReadFileFromFlash(CConfig_KX9V2* config, int fileID, char** endPos) override;
    bool WriteToFlash(CConfig_KX9V2* config, int fileID) override;
    bool WriteConfig(CConfig_KX9V2* config) override;
    bool ReadConfig(CConfig_KX9V2* config) override;

    // The flash persistence of the active configuration (null before Init).
    CConfigFlashV2* Flash() { return _flash; }

private:
    CConfigFlashV2* _flash = nullptr;
};
