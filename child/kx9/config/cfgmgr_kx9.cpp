#include "child/kx9/config/cfgmgr_kx9.h"

#include "child/kx9/config/config_data.h"
#include "child/kx9/config/config_kx9_active.h"
#include "platform/clock.h"

CCfgMgr_KX9::CCfgMgr_KX9(int configID)
    : _configID(configID), _activeConfig(nullptr), _savePending(0), _lastChange{0, 0} {}

CCfgMgr_KX9::~CCfgMgr_KX9() {
    delete _activeConfig;
    _activeConfig = nullptr;
}

bool CCfgMgr_KX9::Init() {
    if (_activeConfig == nullptr) _activeConfig = new CConfig_KX9_Active(new ConfigData(_configID), 1);
    return true;
}

CConfig_KX9_Active* CCfgMgr_KX9::GetActiveConfig() { return _activeConfig; }

bool CCfgMgr_KX9::WriteToConfigFlash() { return true; }

void CCfgMgr_KX9::MarkDirty() {
    plat::GetTimeOfDay(&_lastChange);
    _savePending = 1;
}
