/*
 * Runs the unit's configuration manager through three layers: the base layer keeps the dirty flag
 * and the per-frame work, the V2 layer builds the value store, the active configuration and the
 * feature objects and caches one stored configuration, and the flash layer forwards persistence to
 * a CConfigFlashV2 over the active configuration. Init must run first: it creates the objects that
 * PeriodicUpdate, HandleGPIs and ProcessRemoteRequests then use each frame. A remote request calls
 * MarkDirty, and PeriodicUpdate calls SaveDeferred once IsSaveDue sees three quiet seconds. Each
 * forwarder to flash answers false until Init has created the flash object.
 */
#include "child/kx9/config/cfgmgr_kx9.h"

#include "child/kx9/config/cfgmgr_kx9_flashv2.h"
#include "child/kx9/config/cfgmgr_kx9_ipc.h"
#include "child/kx9/config/config_data.h"
#include "child/kx9/config/config_kx9_active.h"
#include "child/kx9/features/input_format.h"
#include "child/kx9/features/max7313.h"
#include "child/kx9/features/output_format.h"
#include "child/kx9/features/switcher_alarms.h"
#include "child/kx9/features/switcher_vertical.h"
#include "platform/clock.h"

#include <cstdio>

namespace {

constexpr eParam_t kParamDisplayIntensity = 0x46020000;
constexpr eParam_t kParamAlarm = 0xFE020000;
constexpr eParam_t kParamIdentifyLed = 0x78000000;
// Three seconds in nanoseconds: the quiet time IsSaveDue needs after the last MarkDirty.
constexpr uint64_t kQuietNs = 3000000000ull;

}  // namespace

// ---- CConfigMgr ----------------------------------------------------------------------------------

CConfigMgr::~CConfigMgr() = default;
// The base has no flash, so its save always reports failure.
bool CConfigMgr::WriteToConfigFlash() { return false; }
bool CConfigMgr::Reserved() { return true; }

// ---- CCfgMgr_KX9 ---------------------------------------------------------------------------------

CCfgMgr_KX9::CCfgMgr_KX9(int configID, int acceleratedLoad) : _configID(configID), _acceleratedLoad(acceleratedLoad) {}

// The running unit's manager lives as long as the program; the short-lived managers of the -config
// commands and the tests release what Init built.
CCfgMgr_KX9::~CCfgMgr_KX9()
{
    // Each pointer is null or owned, and deleting null does nothing, so a manager whose Init never
    // ran is destroyed without effect. The blinker goes before the rear panel it was given.
    delete _ipc;
    delete _identify;
    delete _rearPanel;
    delete _alarms;
    delete _inputFormat;
    delete _outputFormat;
    delete _vertical;
    delete _storedConfig;
    delete _activeConfig;
}

CAccessibleConfig_KX9* CCfgMgr_KX9::GetAccessibleConfig() { return _activeConfig; }

void CCfgMgr_KX9::MarkDirty()
{
    // The wall-clock stamp is only kept for GetLastChangeTime; the monotonic stamp drives the
    // timer.
    plat::GetTimeOfDay(&_lastChange);
    _lastChangeMonoNs = plat::MonotonicNs();
    _dirty = 1;
}

bool CCfgMgr_KX9::IsSaveDue()
{
    if (!_dirty)
        return false;
    const uint64_t now = plat::MonotonicNs();
    // Each MarkDirty restarts the wait: a change at 10.0e9 ns is not due at 12.9e9 but is due at
    // 13.0e9. The first test keeps the unsigned difference from wrapping.
    return now >= _lastChangeMonoNs && now - _lastChangeMonoNs >= kQuietNs;
}

uint8_t CCfgMgr_KX9::BrightnessCode(int intensity)
{
    // Negative intensities become huge unsigned values and fall through to 0: -1 gives 0, 5 gives
    // 4.
    const unsigned level = static_cast<unsigned>(intensity);
    if (level <= 3)
        return 2;
    if (level <= 5)
        return 4;
    if (level <= 7)
        return 8;
    return 0;
}

void CCfgMgr_KX9::PeriodicUpdate(int videoInput, int outputTimingMode, int gpo1Mode, int gpo2Mode, int remoteChanged,
                                 int gpiFreeze)
{
    // Nothing runs before BuildObjects; each later step checks its own object, so a partly built
    // manager still does the other steps.
    if (_activeConfig == nullptr)
        return;
    // 1. The vertical switcher; every setting again after an FPGA reload.
    if (_vertical != nullptr) {
        int reloaded = 0;
        _vertical->Update(videoInput, outputTimingMode, remoteChanged, gpiFreeze, &reloaded);
        if (reloaded)
            _activeConfig->RefreshAllXilinxFeatures();
    }

    // 2. Output format and brightness code.
    const int outputFormat = CFeature_KX9_Switcher_OutputFormat::GetOutputFormat();
    const uint8_t brightness = BrightnessCode(_activeConfig->GetParam(kParamDisplayIntensity));

    // 3. Alarm output byte.
    bool alarm = false;
    if (_alarms != nullptr) {
        alarm = _alarms->IsAlarm(outputFormat, outputTimingMode);
        _alarms->WriteAlarmOutput(alarm, brightness);

        // 4. The alarm word: sent and stored only when it changed.
        const uint32_t word =
            _activeConfig->MaskSuppressedAlarms(_alarms->GetAlarmWord(outputFormat, outputTimingMode));
        // A steady alarm word is sent only once: storing it makes the next frame compare equal.
        if (word != static_cast<uint32_t>(_activeConfig->GetParam(kParamAlarm))) {
            _activeConfig->SendSNMPAlarm(word);
            _activeConfig->SetParam(kParamAlarm, static_cast<int>(word));
        }
    }

    // 5. GPOs.
    if (_rearPanel != nullptr && _inputFormat != nullptr)
        _rearPanel->SetGPOs(gpo1Mode, gpo2Mode, _inputFormat->DetectInputFormat(),
                            _inputFormat->DetectReferenceFormat(), alarm);

    // 6. Deferred save.
    if (IsSaveDue())
        SaveDeferred();

    // 7. Identify LED.
    if (_identify != nullptr)
        _identify->Update(_activeConfig->GetParam(kParamIdentifyLed));
}

bool CCfgMgr_KX9::SaveChanges() { return WriteToConfigFlash(); }

bool CCfgMgr_KX9::SaveDeferred()
{
    // Through the virtual call the flash manager uses its save with fallback.
    const bool saved = SaveChanges();
    // A failed save is not retried until the next change (a retry against a dead sector would
    // stall every frame); the values keep their modified flags for that save.
    ClearDirty();
    // The SNMP settings are applied whether or not the save succeeded.
    if (_activeConfig != nullptr)
        _activeConfig->ApplySNMPSettings();
    if (!saved)
        std::printf("The deferred save failed: the changes are not in flash\n");
    return saved;
}

void CCfgMgr_KX9::HandleGPIs(int gpi1Response, int gpi2Response, int freezeOutput, int* anyGPIActive, int* active)
{
    bool any = false, on = false;
    CFeature_KX9_Switcher_OutputFormat::ApplyGPIFreeze(gpi1Response, gpi2Response, freezeOutput, any, on);
    // Either output pointer may be null and is then skipped.
    if (anyGPIActive != nullptr)
        *anyGPIActive = any ? 1 : 0;
    if (active != nullptr)
        *active = on ? 1 : 0;
}

void CCfgMgr_KX9::ProcessRemoteRequests(int* changed)
{
    // When the server or configuration is missing, *changed is left untouched.
    if (_ipc == nullptr || _activeConfig == nullptr)
        return;
    int markDirty = 0, reinit = 0, sourceMemSave = 0, localChanged = 0;
    _ipc->GetRemoteRequests(&localChanged, &markDirty, &reinit, &sourceMemSave);
    if (changed != nullptr)
        *changed = localChanged;
    if (markDirty)
        MarkDirty();
    if (reinit)
        _activeConfig->InitToFactory(1);
    if (sourceMemSave)
        _activeConfig->SourceMemSave_AFV();
}

// ---- CCfgMgr_KX9V2 -------------------------------------------------------------------------------

CCfgMgr_KX9V2::CCfgMgr_KX9V2(int configID, int acceleratedLoad) : CCfgMgr_KX9(configID, acceleratedLoad) {}

CCfgMgr_KX9V2::~CCfgMgr_KX9V2() = default;

void CCfgMgr_KX9V2::BuildObjects()
{
    // A second call returns at once, so Init may run again without rebuilding.
    if (_activeConfig != nullptr)
        return;
    _configData = new ConfigData(_configID);
    _activeConfig = new CConfig_KX9_Active(_configData, _acceleratedLoad);
    _storedConfig = nullptr;
    _vertical = new CFeature_KX9_Switcher_Vertical(0, _acceleratedLoad);
    _outputFormat = new CFeature_KX9_Switcher_OutputFormat(0, _acceleratedLoad != 0);
    _inputFormat = new CFeature_KX9_Switcher_InputFormat();
    _alarms = new CFeature_KX9_Switcher_Alarms();
    _rearPanel = new CMAX7313();
    // The rear panel must exist before the blinker that uses it.
    _identify = new CIdentifyLedBlinker(_rearPanel);
}

bool CCfgMgr_KX9V2::Init()
{
    BuildObjects();
    if (_ipc == nullptr)
        _ipc = new CCfgMgr_KX9_IPC(this);
    return true;
}

CConfig_KX9V2* CCfgMgr_KX9V2::GetConfig(int configID)
{
    // The active configuration is never cached or freed here.
    if (configID == 0)
        return _activeConfig;
    // One stored configuration is cached: GetConfig(2) then GetConfig(3) writes 2 back, frees it
    // and reads 3, so the pointer returned for 2 is no longer valid.
    if (_storedConfig != nullptr) {
        if (_storedConfig->GetConfigID() == configID)
            return _storedConfig;
        WriteConfig(_storedConfig);
        delete _storedConfig;
        _storedConfig = nullptr;
    }
    auto* config = new CConfig_KX9V2(new ConfigData(configID));
    // On a failed read the new configuration is freed and the cache stays empty.
    if (!ReadConfig(config)) {
        delete config;
        std::printf("GetConfig() error - ReadFromFlash returned false\n");
        return nullptr;
    }
    _storedConfig = config;
    return config;
}

// ---- CCfgMgr_KX9_FlashV2 -------------------------------------------------------------------------

CCfgMgr_KX9_FlashV2::CCfgMgr_KX9_FlashV2(int configID, int acceleratedLoad) : CCfgMgr_KX9V2(configID, acceleratedLoad)
{}

// This runs before the base destructor, so the flash object goes before the active configuration
// it refers to.
CCfgMgr_KX9_FlashV2::~CCfgMgr_KX9_FlashV2() { delete _flash; }

bool CCfgMgr_KX9_FlashV2::Init()
{
    // 1. The objects, the message-queue server last.
    CCfgMgr_KX9V2::Init();
    // Created once, over the active configuration, so it must follow the base Init.
    if (_flash == nullptr)
        _flash = new CConfigFlashV2(_activeConfig);

    // 2 to 4. Detect, load (factory values when nothing can be read), current file and writer.
    if (!_flash->LoadAtStart())
        _activeConfig->InitToFactory(0);

    // 5. Away from a zero odometer.
    _flash->SettleAfterLoad();

    // 6. Every value to the hardware.
    std::printf("CCfgMgr_KX9_FlashV2::Init - Refresh all xilinx features\n");
    // The Xilinx features are refreshed before the others.
    _activeConfig->RefreshAllXilinxFeatures();
    std::printf("CCfgMgr_KX9_FlashV2::Init - Done with xilinx features\n");
    std::printf("CCfgMgr_KX9_FlashV2::Init - Refresh all non-xilinx features\n");
    _activeConfig->RefreshNonXilinxFeatures();
    std::printf("CCfgMgr_KX9_FlashV2::Init - done refreshing all xilinx and non-xilinx features\n");
    return true;
}

// These forwarders answer false until Init has created the flash object.
bool CCfgMgr_KX9_FlashV2::WriteToConfigFlash() { return _flash != nullptr && _flash->WriteToConfigFlash(); }

bool CCfgMgr_KX9_FlashV2::PingPong() { return _flash != nullptr && _flash->PingPong(); }

bool CCfgMgr_KX9_FlashV2::SaveChanges() { return _flash != nullptr && _flash->SaveWithFallback(); }

bool CCfgMgr_KX9_FlashV2::ReadFileFromFlash(CConfig_KX9V2* config, int fileID, char** endPos)
{
    return _flash != nullptr && _flash->ReadFileFromFlash(config, fileID, endPos);
}

bool CCfgMgr_KX9_FlashV2::WriteToFlash(CConfig_KX9V2* config, int fileID)
{
    return _flash != nullptr && _flash->WriteToFlash(config, fileID);
}

bool CCfgMgr_KX9_FlashV2::WriteConfig(CConfig_KX9V2* config)
{
    if (_flash == nullptr) {
        // Unlike the other forwarders, this one prints the failure.
        std::printf("GetConfig() error - WriteToFlash returned false\n");
        return false;
    }
    return _flash->WriteConfig(config);
}

bool CCfgMgr_KX9_FlashV2::ReadConfig(CConfig_KX9V2* config) { return _flash != nullptr && _flash->ReadConfig(config); }
