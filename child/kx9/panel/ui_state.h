// Menu states: every screen of the front panel is a state bound to one row of the state table (a
// state ID and the parameter ID it shows). States 0-3 are the status pages (0 the IO status page,
// 1 the alarm page, 2 the power-supply alarm page, 3 the screen saver); 4-97 the menu items, linked
// by the state machine into a ring in table order. A state holds its parameter object only while it
// is current (Enter to Leave); leaving a changed item saves the configuration to flash at once.
#pragma once

#include "params/param_ids.h"

#include <cstdint>

class CCfgMgr_KX9;
class CConfigAccess_KX9;
class CFeature_KX9_UIDisplay;
class CParam_KX9;
class CUIStateMachine;

class CUIState {
public:
    CUIState() = default;
    virtual CParam_KX9* GetParam() = 0;
    virtual void Enter() = 0;
    virtual void Leave() = 0;
    // Stores the state machine and a parameter and clears the links.
    virtual void Init(CUIStateMachine* stateMachine, CParam_KX9* param);
    virtual void SetLinks(CUIState* next, CUIState* previous, CUIState* home);
    // Takes the state out of the ring by joining its neighbours.
    virtual void Unlink();
    virtual void SetParam(CParam_KX9* param) = 0;
    virtual CUIState* GetNext() { return _next; }
    virtual CUIState* GetPrev() { return _prev; }
    virtual ~CUIState() = default;
    CUIState(const CUIState&) = delete;
    CUIState& operator=(const CUIState&) = delete;

    void SetHome(CUIState* home) { _home = home; }
    CUIState* GetHome() const { return _home; }

protected:
    CUIStateMachine* _pStateMachine = nullptr;
    CUIState* _next = nullptr;
    CUIState* _prev = nullptr;
    CUIState* _home = nullptr;
    CParam_KX9* _param = nullptr;  // owned; present from Enter to Leave
};

class CUIState_KX9 : public CUIState {
public:
    static constexpr int kRows = 98;

    CUIState_KX9(int32_t stateID, CConfigAccess_KX9* access);
    ~CUIState_KX9() override;

    CParam_KX9* GetParam() override { return _param; }
    void Enter() override;
    void Leave() override;
    // Stores the parameter and, unless it is the serial number, reads it from the configuration
    // and applies it to the hardware.
    void SetParam(CParam_KX9* param) override;
    // The next and previous items, skipping those a setting makes meaningless.
    CUIState_KX9* GetNext() override;
    CUIState_KX9* GetPrev() override;
    virtual void Attach(CUIStateMachine* stateMachine);

    int GetParamKind();
    int32_t GetStateID() const { return _stateID; }
    int32_t GetEntryValue() const { return _entryValue; }

    CParam_KX9* CreateParam(int32_t stateID);
    eParam_t ResolveConfigID(eParam_t paramID);
    // The first state of the next menu group, and of this group (or the previous one when this is
    // the first state of its group).
    CUIState_KX9* NextGroup();
    CUIState_KX9* PrevGroup();
    // The menu item last entered (stored values 0-3 count as 4); null when the ID names no state.
    CUIState_KX9* GetLastMenuState();
    void SaveLastMenuState();
    // For a network item that is shown (address, mask, gateway, IP configuration, SNMP items),
    // after a remote change: true when the change left the item itself alone (its stored value is
    // still the one it was entered with, and it still shows the same copy), so an edit in progress
    // may go on; leaving will apply it as usual.
    bool RemoteChangeSparesNetworkItem();
    // Forgets the edit in progress: leaving the item then applies and saves nothing.
    void DropEdit();

    static int32_t GetStateIDForRow(int row);
    static eParam_t GetParamIDForRow(int row);
    static eParam_t GetParamIDForState(int32_t stateID);
    static bool IsNetworkParam(eParam_t paramID);
    // The menu group of a state: the top byte of its table parameter ID.
    static uint32_t GroupOf(const CUIState_KX9* state);

private:
    CUIState_KX9* StateByID(int32_t stateID);
    int ReadSetting(eParam_t paramID);
    void DeleteLook();

    int32_t _stateID;
    int32_t _entryValue = 0;
    CConfigAccess_KX9* _configAccess;
    CCfgMgr_KX9* _configManager = nullptr;
    CFeature_KX9_UIDisplay* _display;
};
