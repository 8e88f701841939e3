// The root of frontd's front panel: the 98 menu states, one feel per parameter kind and one look
// slot per kind. This part builds the states, links them into the navigation ring and serves what
// the states and the feels ask of the machine (states by ID, the fixed states, the last menu item,
// the look slots).
#pragma once

#include "child/kx9/panel/feels_kx9.h"
#include "child/kx9/panel/ui_state.h"

class CCfgMgr_KX9;
class CConfigAccess_KX9;
class CLook_Editing;
class CLook_Enum;
class CLook_Signed;
class CLook_Percentage;
class CLook_Octets;
class CLook_32CharString;
class CLook_Signed_Double;
class CLook_String;
class CLook_Status;
class CParam;
class CStatusModeParam;

class CEventHandler {
public:
    virtual ~CEventHandler() = default;
};

class CUIStateMachine : public CEventHandler {
public:
    // The panel over a configuration manager and its access object, both kept by the caller:
    // creates the 98 states, links them (entering state 0) and attaches the feels.
    explicit CUIStateMachine(CConfigAccess_KX9* access);
    // frontd's panel: the feels, its own configuration manager (the active configuration; the FPGA
    // loaded through the CPLD accelerator unless in safe boot) and access object, then Init in a
    // catch-all ("Exception during Init.").
    explicit CUIStateMachine(bool lifeboatMode);
    ~CUIStateMachine() override;

    // Start-up: the manager's Init, the states and their ring (entering state 0), network settings,
    // system name, SNMP, the alarm word, the feels, Remote Control; then nothing is left to save.
    void Init(bool lifeboatMode);
    // Once per frame: button events, one queue poll, GPIs, blinking, the status refresh.
    // remoteChanged: a remote request changed the configuration; gpiFreeze: a GPI with the Freeze
    // response is active.
    void ProcessInput(int& remoteChanged, int& gpiFreeze);
    void HandleEvent(int event);
    CUIState_KX9* Dispatch(CUIState_KX9* state, int event, int kind, int& refresh, int& editingCode);
    void UpdateStatusLook(CLook_Status* look, CParam* param, int kindBefore);
    void RedrawCurrent(int kind, int changed, int refresh, int editingCode);
    void RefreshCurrentItem();
    void HandlePeriodicStatusUpdate();
    void BlinkTick();
    // Once per frame after ProcessInput, with its two results.
    void PeriodicHardwareUpdate(int remoteChanged, int gpiFreeze);
    CUIStateMachine(const CUIStateMachine&) = delete;
    CUIStateMachine& operator=(const CUIStateMachine&) = delete;

    // The state of the first row with this ID; null after "GetState returning NULL.\n".
    CUIState_KX9* GetState(int32_t stateID);
    // The same without the message.
    CUIState_KX9* FindState(int32_t stateID);
    CUIState_KX9* GetIOStatusState() { return GetState(0); }
    CUIState_KX9* GetAlarmState() { return GetState(1); }
    CUIState_KX9* GetPowerSupplyAlarmState() { return GetState(2); }
    CUIState_KX9* GetScreenSaverState() { return GetState(3); }
    CUIState_KX9* GetRemoteControlState() { return GetState(65); }
    // The menu item last entered, or Upconvert Mode (31) when the stored ID names no state.
    CUIState_KX9* GetLastMenuState();
    CFeel_KX9_Octets* GetOctetsFeel() { return &_octetsFeel; }
    CFeel_KX9_String* GetStringFeel() { return &_stringFeel; }
    // The feel of a parameter kind (any other kind: the signed feel).
    CFeel_KX9* GetFeelForKind(int kind);
    CFeel_KX9_Enum* GetEnumFeel() { return &_enumFeel; }
    CFeel_KX9_Status* GetStatusFeel() { return &_statusFeel; }

    // States 4-97 form a ring in table order; the status pages lead forward into it.
    void LinkStates();
    void SetHomeForAll(CUIState_KX9* home);

    CUIState_KX9* GetCurrentState() { return _currentState; }
    // Leaves the current state and enters another (what a move of the panel does).
    void MoveTo(CUIState_KX9* next);

    CConfigAccess_KX9* GetConfigAccess() { return _pConfigAccess; }
    CCfgMgr_KX9* GetConfigManager() { return _pConfigMgr; }

    // Look slots: a create makes the look only when its slot is empty and (every kind but status)
    // makes it the current look; a delete deletes it and clears the slot (and the current look).
    CLook_Status* CreateStatusLook(CStatusModeParam* param);
    CLook_Enum* CreateEnumLook(CParam* param);
    CLook_Signed* CreateSignedLook(CParam* param);
    CLook_Percentage* CreatePercentageLook(CParam* param);
    CLook_Octets* CreateOctetsLook(CParam* param);
    CLook_32CharString* Create32CharStringLook(CParam* param);
    CLook_Signed_Double* CreateSignedDoubleLook(CParam* param);
    CLook_String* CreateStringLook(CParam* param);
    void DeleteStatusLook();
    void DeleteEnumLook();
    void DeleteSignedLook();
    void DeletePercentageLook();
    void DeleteOctetsLook();
    void Delete32CharStringLook();
    void DeleteSignedDoubleLook();
    void DeleteStringLook();
    CLook_Status* GetStatusLook() { return _pStatusLook; }
    CLook_Editing* GetCurrentLook() { return _pCurrentLook; }

protected:
    void CreateStates();
    void AttachFeels();

    CCfgMgr_KX9* _pConfigMgr;
    CConfigAccess_KX9* _pConfigAccess;
    bool _ownsConfig = false;  // the manager and access object are this machine's own

    CLook_Status* _pStatusLook = nullptr;
    CLook_Enum* _pEnumLook = nullptr;
    CLook_Signed* _pSignedLook = nullptr;
    CLook_Percentage* _pPercentageLook = nullptr;
    CLook_Octets* _pOctetsLook = nullptr;
    CLook_32CharString* _p32CharStringLook = nullptr;
    CLook_Editing* _pCurrentLook = nullptr;
    CLook_Signed_Double* _pSignedDoubleLook = nullptr;
    CLook_String* _pStringLook = nullptr;

    CFeel_KX9_Status _statusFeel;
    CFeel_KX9_Enum _enumFeel;
    CFeel_KX9_Signed _signedFeel;
    CFeel_KX9_Signed_Readonly _signedReadonlyFeel;
    CFeel_KX9_Octets _octetsFeel;
    CFeel_KX9_Octets_Mask _netmaskFeel;
    CFeel_KX9_Octets_Readonly _octetsReadonlyFeel;
    CFeel_KX9_32CharString _32CharStringFeel;
    CFeel_KX9_Signed_Double _signedDoubleFeel;
    CFeel_KX9_String _stringFeel;

    CUIState_KX9* _currentState = nullptr;
    CUIState_KX9* _nextState = nullptr;
    CUIState_KX9* _states[CUIState_KX9::kRows] = {};
    int _lastScreenSaverMode = 0;
    uint64_t _lastStatusUpdateNs = 0;
    bool _statusUpdateRan = false;
};
