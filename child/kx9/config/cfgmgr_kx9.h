// The configuration manager: owner of the active configuration and of the pending flash save.
// This is the part that the in-process configuration access relies on: the active configuration
// and the call that schedules a deferred save.
#pragma once

#include <sys/time.h>

class CConfig_KX9_Active;

class CCfgMgr_KX9 {
public:
    explicit CCfgMgr_KX9(int configID = 0);
    virtual ~CCfgMgr_KX9();

    CCfgMgr_KX9(const CCfgMgr_KX9&) = delete;
    CCfgMgr_KX9& operator=(const CCfgMgr_KX9&) = delete;

    // Creates the active configuration at factory defaults; true on success.
    virtual bool Init();
    // The active configuration, or null until Init has created it. The manager keeps it.
    virtual CConfig_KX9_Active* GetActiveConfig();
    // Stamps the last change with the current time of day and sets the save pending.
    virtual void MarkDirty();
    // Writes the changed, stored values to flash at once (a menu item whose value changed is
    // left); true when they are in flash. This stand-in has no flash: it answers true.
    virtual bool WriteToConfigFlash();

    int GetConfigID() const { return _configID; }
    int IsSavePending() const { return _savePending; }
    void ClearSavePending() { _savePending = 0; }
    struct timeval GetLastChangeTime() const { return _lastChange; }

protected:
    int _configID;
    CConfig_KX9_Active* _activeConfig;
    int _savePending;
    struct timeval _lastChange;
};
