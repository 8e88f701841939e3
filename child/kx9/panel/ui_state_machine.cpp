/*
 * Runs the front panel: it owns one state per table row, the feels that turn events into state
 * changes, and one look slot per value kind, with _pCurrentLook naming the look last created. Both
 * constructors build and link the states, which enters state 0, and attach the feels; the lifeboat
 * constructor also creates and owns its config manager and access and may apply the stored network
 * settings. Each frame, ProcessInput collects events and passes each to HandleEvent, which asks
 * the feel of the current kind for the next state, leaves and enters states and redraws. It then
 * serves remote requests and GPIs, blinks the edited field and animates status pages.
 */
#include "child/kx9/panel/ui_state_machine.h"

#include "child/kx9/config/cfgmgr_kx9.h"
#include "child/kx9/config/config_kx9_active.h"
#include "child/kx9/features/networking/feature_kx9_networking.h"
#include "child/kx9/features/networking/startup_flags.h"
#include "child/kx9/panel/look_status.h"
#include "child/kx9/panel/look_string.h"
#include "child/kx9/panel/look_values.h"
#include "params/config_access_kx9.h"
#include "params/param_numeric.h"

#include "platform/clock.h"

#include <cstdio>
#include <string>

// The panel drives frontd's own manager, the one the access was given.
CUIStateMachine::CUIStateMachine(CConfigAccess_KX9* access)
    : _pConfigMgr(access != nullptr ? dynamic_cast<CCfgMgr_KX9*>(access->GetConfigManager()) : nullptr),
      _pConfigAccess(access)
{
    // LinkStates enters state 0 before AttachFeels runs, so the home state is entered before any
    // feel is attached.
    CreateStates();
    LinkStates();
    AttachFeels();
}

// Lifeboat mode passes 0 instead of 1 as the manager's second argument; the manager and access are
// owned and freed in the destructor. An exception from Init is only reported, leaving the machine
// part-built, which ProcessInput and PeriodicHardwareUpdate check for.
CUIStateMachine::CUIStateMachine(bool lifeboatMode)
    : _pConfigMgr(new CCfgMgr_KX9_FlashV2(0, lifeboatMode ? 0 : 1)), _pConfigAccess(nullptr), _ownsConfig(true)
{
    _pConfigAccess = new CConfigAccess_KX9(_pConfigMgr);
    try {
        Init(lifeboatMode);
    } catch (...) {
        std::printf("Exception during Init.\n");
    }
}

void CUIStateMachine::Init(bool lifeboatMode)
{
    _currentState = nullptr;
    _nextState = nullptr;
    // The manager is initialised before the states are made, since LinkStates enters state 0,
    // which reads settings through the access.
    _pConfigMgr->Init();
    CreateStates();
    LinkStates();
    if (CConfig_KX9_Active* active = _pConfigMgr->GetActiveConfig()) {
        // Network settings are applied only when gNotChangingIPAddress is 0. IP configuration 1
        // applies DHCP, 2 refreshes copy 3 of address and mask, and any other value copy 1, the
        // same copies ResolveConfigID shows.
        if (gNotChangingIPAddress == 0) {
            const int ipConfig = _pConfigAccess->GetConfigParam(eParamID_IPConfig);
            if (ipConfig == 1) {
                active->ApplyDHCPConfiguration();
            } else if (ipConfig == 2) {
                active->RefreshFeature(eParamID_IPAddress_3);
                active->RefreshFeature(eParamID_SubnetMask_3);
            } else {
                active->RefreshFeature(eParamID_IPAddress_1);
                active->RefreshFeature(eParamID_SubnetMask_1);
            }
            active->RefreshFeature(eParamID_DefaultGateway);
            std::string name;
            _pConfigAccess->GetConfigParam(eParamID_SysName, name);
            CFeature_KX9_Networking::SetSysName(name);
            active->ApplySNMPSettings();
        }
        // Lifeboat mode sets the alarm parameter to 0x2000; otherwise it is set to 0.
        active->SetParam(eParamID_Alarm, lifeboatMode ? 0x2000 : 0);
    }
    AttachFeels();
    if (CConfig_KX9_Active* active = _pConfigMgr->GetActiveConfig())
        active->RefreshFeature(eParamID_Remote);
    // The manager's dirty state is cleared after all the startup writes above.
    _pConfigMgr->ClearDirty();
}

CUIStateMachine::~CUIStateMachine()
{
    // The looks draw their state's parameter: they go first.
    DeleteStatusLook();
    DeleteEnumLook();
    DeleteSignedLook();
    DeletePercentageLook();
    DeleteOctetsLook();
    Delete32CharStringLook();
    DeleteSignedDoubleLook();
    DeleteStringLook();
    // Each state deletes its own parameter and display.
    for (CUIState_KX9*& s : _states) {
        delete s;
        s = nullptr;
    }
    // A manager reached through an access passed in from outside is not freed.
    if (_ownsConfig) {
        delete _pConfigAccess;
        delete _pConfigMgr;
    }
}

// Empty rows get states too, with ID 0; FindState(0) still returns row 0's state, being the first
// match.
void CUIStateMachine::CreateStates()
{
    for (int row = 0; row < CUIState_KX9::kRows; ++row) {
        _states[row] = new CUIState_KX9(CUIState_KX9::GetStateIDForRow(row), _pConfigAccess);
        _states[row]->Attach(this);
    }
}

// Attaches each listed feel to this machine and the config manager.
void CUIStateMachine::AttachFeels()
{
    CFeel_KX9* feels[] = {&_statusFeel,  &_enumFeel,           &_signedFeel,       &_signedReadonlyFeel, &_octetsFeel,
                          &_netmaskFeel, &_octetsReadonlyFeel, &_signedDoubleFeel, &_stringFeel};
    for (CFeel_KX9* f : feels)
        f->Attach(this, _pConfigMgr);
}

// Linear search, first match; null when no state has the ID.
CUIState_KX9* CUIStateMachine::FindState(int32_t stateID)
{
    for (CUIState_KX9* s : _states)
        if (s != nullptr && s->GetStateID() == stateID)
            return s;
    return nullptr;
}

// Same as FindState, but reports a miss on stdout.
CUIState_KX9* CUIStateMachine::GetState(int32_t stateID)
{
    CUIState_KX9* s = FindState(stateID);
    if (s == nullptr)
        std::printf("GetState returning NULL.\n");
    return s;
}

// Asks state 0 for the stored last item; when that names no state, state 31 is used.
CUIState_KX9* CUIStateMachine::GetLastMenuState()
{
    CUIState_KX9* last = _states[0] != nullptr ? _states[0]->GetLastMenuState() : nullptr;
    return last != nullptr ? last : GetState(31);
}

// Kinds 3 and 4 and any unknown kind use the signed feel.
CFeel_KX9* CUIStateMachine::GetFeelForKind(int kind)
{
    switch (kind) {
        case 1: return &_statusFeel;
        case 2: return &_enumFeel;
        case 5: return &_signedReadonlyFeel;
        case 6: return &_octetsFeel;
        case 7: return &_netmaskFeel;
        case 8: return &_32CharStringFeel;
        case 9: return &_octetsReadonlyFeel;
        case 10: return &_signedDoubleFeel;
        case 11: return &_stringFeel;
        default: return &_signedFeel;
    }
}

// With this table the last populated row is 89 (state 97), so rows 90 to 97 are never linked.
// Links follow row order, so state 24 comes before 23. States 4 and below get 97 as previous and
// 97 gets 4 as next, closing the menu ring; the status pages link forward 0, 1, 2, 3, 4, but no
// menu state leads back to them. Every state gets state 0 as home, which is then entered.
void CUIStateMachine::LinkStates()
{
    // The last populated row: rows after row 0 whose state ID is 0 are empty.
    int last = 0;
    for (int row = 1; row < CUIState_KX9::kRows; ++row)
        if (CUIState_KX9::GetStateIDForRow(row) != 0)
            last = row;
    CUIState_KX9* home = FindState(0);
    for (int row = 0; row <= last; ++row) {
        const int32_t id = CUIState_KX9::GetStateIDForRow(row);
        if (row > 0 && id == 0)
            continue;
        CUIState_KX9* state = FindState(id);
        CUIState_KX9* prev = id <= 4 ? FindState(97) : FindState(CUIState_KX9::GetStateIDForRow(row - 1));
        CUIState_KX9* next = id >= 97 ? FindState(4) : FindState(CUIState_KX9::GetStateIDForRow(row + 1));
        state->SetLinks(next, prev, home);
    }
    _currentState = home;
    _nextState = FindState(4);
    if (_currentState != nullptr)
        _currentState->Enter();
}

// Used when the idle event makes the screen saver the home of every state.
void CUIStateMachine::SetHomeForAll(CUIState_KX9* home)
{
    for (CUIState_KX9* s : _states)
        if (s != nullptr)
            s->SetHome(home);
}

// Ignores null and the current state; otherwise the old state is left before the new one is
// entered, so its look and parameter are freed first.
void CUIStateMachine::MoveTo(CUIState_KX9* next)
{
    if (next == nullptr || next == _currentState)
        return;
    if (_currentState != nullptr)
        _currentState->Leave();
    next->Enter();
    _currentState = next;
}

// ---- per-frame work ----

namespace {
constexpr int kEventNone = 35;
constexpr int kEventStatus = 23;
constexpr int kEventRemote = 27;
constexpr int kEventIdle = 36;
// The parameter kind of the status pages.
constexpr int kKindStatus = 1;
}  // namespace

// Events are handled in the order adjust, select, other. With the Remote setting at 2, adjust
// events are dropped unless the shown parameter's config ID is Remote itself, which keeps that
// item adjustable. remoteChanged is written only past the guard below; otherwise the caller's
// value stays.
void CUIStateMachine::ProcessInput(int& remoteChanged, int& gpiFreeze)
{
    // Every feel shares one event generator: any of them collects the frame's events.
    int select = kEventNone, adjust = kEventNone, other = kEventNone;
    _statusFeel.GetEvents(select, adjust, other);
    if (_pConfigAccess != nullptr && _pConfigMgr != nullptr && _pConfigMgr->GetActiveConfig() != nullptr) {
        CParam_KX9* param = _currentState != nullptr ? _currentState->GetParam() : nullptr;
        if (_pConfigAccess->GetConfigParam(eParamID_Remote) == 2 &&
            (param == nullptr || param->GetConfigParamID() != eParamID_Remote))
            adjust = kEventNone;
    }
    if (adjust != kEventNone)
        HandleEvent(adjust);
    if (select != kEventNone)
        HandleEvent(select);
    if (other != kEventNone)
        HandleEvent(other);

    // What Init did not build (after an exception in it) is skipped, never followed.
    if (_pConfigMgr == nullptr || _pConfigMgr->GetActiveConfig() == nullptr)
        return;
    // A remote change re-enters the current item so it shows the new stored value.
    int changed = 0;
    _pConfigMgr->ProcessRemoteRequests(&changed);
    if (changed != 0)
        RefreshCurrentItem();
    remoteChanged = changed;

    int anyActive = 0, frozen = 0;
    _pConfigMgr->HandleGPIs(_pConfigAccess->GetConfigParam(eParamID_GPIIn),
                            _pConfigAccess->GetConfigParam(eParamID_GPI2In),
                            _pConfigAccess->GetConfigParam(eParamID_FreezeOutput), &anyActive, &frozen);
    // gpiFreeze reports whether any GPI is active, as HandleGPIs returns it.
    gpiFreeze = anyActive;

    // Blinking runs every frame; status animation runs only while a status page with a parameter
    // is shown.
    BlinkTick();
    if (_currentState != nullptr && _currentState->GetParam() != nullptr &&
        _currentState->GetParamKind() == kKindStatus)
        HandlePeriodicStatusUpdate();
}

// The kind is taken before any transition: Dispatch picks the feel by it and UpdateStatusLook uses
// it. A remote event always counts as a change. When Dispatch gives null, the machine stays where
// it is and nothing is redrawn; on a real move the old state is left, the new one entered, and the
// redraw uses the new kind.
void CUIStateMachine::HandleEvent(int event)
{
    if (_currentState == nullptr)
        return;
    const int kindBefore = _currentState->GetParam() != nullptr ? _currentState->GetParamKind() : 0;
    int refresh = 0;
    int editingCode = 0;
    int changed = event == kEventRemote ? 1 : 0;
    _nextState = Dispatch(_currentState, event, kindBefore, refresh, editingCode);
    if (_nextState != _currentState) {
        if (_nextState == nullptr)
            return;
        _currentState->Leave();
        _nextState->Enter();
        changed = 1;
        _currentState = _nextState;
    }
    if (event == kEventStatus)
        UpdateStatusLook(_pStatusLook, _currentState->GetParam(), kindBefore);
    if (changed != 0 || refresh != 0) {
        const int kind = _currentState->GetParam() != nullptr ? _currentState->GetParamKind() : 0;
        RedrawCurrent(kind, changed, refresh, editingCode);
    }
}

// Remote events refresh the Remote feature and go to the remote-control state. The status event:
// from the screen saver (3) to the IO page, on other status pages to the status feel; from a menu
// item to the power-supply alarm page when that alarm is set, to the alarm page for other alarms,
// otherwise to the IO page. Idle makes the screen saver the home of all states. Other events go to
// the feel of the current kind.
CUIState_KX9* CUIStateMachine::Dispatch(CUIState_KX9* state, int event, int kind, int& refresh, int& editingCode)
{
    switch (event) {
        case kEventRemote:
            _enumFeel.HandleRemote(state, refresh);
            if (_pConfigMgr != nullptr && _pConfigMgr->GetActiveConfig() != nullptr)
                _pConfigMgr->GetActiveConfig()->RefreshFeature(eParamID_Remote);
            return GetRemoteControlState();
        case kEventStatus:
            if (kind == kKindStatus) {
                if (state->GetStateID() == 3)
                    return GetIOStatusState();
                return _statusFeel.HandleEvent(event, state, refresh, editingCode);
            }
            if (_pConfigAccess == nullptr || _pConfigMgr == nullptr || _pConfigMgr->GetActiveConfig() == nullptr ||
                _pConfigAccess->IsAlarmActive() == 0)
                return GetIOStatusState();
            return _pConfigAccess->GetPowerSupplyAlarm() != 0 ? GetPowerSupplyAlarmState() : GetAlarmState();
        case kEventIdle: SetHomeForAll(GetScreenSaverState()); return GetScreenSaverState();
        default: return GetFeelForKind(kind)->HandleEvent(event, state, refresh, editingCode);
    }
}

// Runs after the status event with the parameter of the state now current. Coming from a status
// page it only refreshes. Coming from a menu item, it sets the status mode to match the page
// Dispatch chose by the same tests (0 IO, 2 power-supply alarm, 1 alarm), then draws that page at
// the configured intensity.
void CUIStateMachine::UpdateStatusLook(CLook_Status* look, CParam* param, int kindBefore)
{
    if (look == nullptr)
        return;
    if (kindBefore == kKindStatus) {
        look->Refresh();
        return;
    }
    if (_pConfigAccess == nullptr || _pConfigMgr == nullptr || _pConfigMgr->GetActiveConfig() == nullptr)
        return;
    auto* status = dynamic_cast<CStatusModeParam*>(param);
    const int intensity = _pConfigAccess->GetConfigParam(eParamID_DisplayIntensity);
    if (_pConfigAccess->IsAlarmActive() == 0) {
        if (status != nullptr)
            status->SetValue(0);
        look->ShowIOStatus(intensity);
    } else if (_pConfigAccess->GetPowerSupplyAlarm() != 0) {
        if (status != nullptr)
            status->SetValue(2);
        look->ShowPowerSupplyAlarm(intensity);
    } else {
        if (status != nullptr)
            status->SetValue(1);
        look->ShowAlarm(intensity);
    }
}

// A change redraws in full: the screen saver with its configured mode, other status pages by
// refresh, any other kind through the current look. Without a change, a refresh only sets the
// editing code: kinds 6 and 11 pass the feel's code when it is 1 to 6, else 0; other kinds get 5
// while the item's config dirty bit is set, else 0.
void CUIStateMachine::RedrawCurrent(int kind, int changed, int refresh, int editingCode)
{
    if (changed != 0) {
        if (kind == kKindStatus) {
            if (_pStatusLook == nullptr)
                return;
            if (_currentState != nullptr && _currentState->GetStateID() == 3)
                _pStatusLook->ShowScreenSaver(_pConfigAccess->GetConfigParam(eParamID_ScreenSaverEnable));
            else
                _pStatusLook->Refresh();
        } else if (_pCurrentLook != nullptr) {
            _pCurrentLook->Refresh();
        }
        return;
    }
    if (refresh == 0 || _pCurrentLook == nullptr)
        return;
    int code = 0;
    if (kind == 6 || kind == 11) {
        code = editingCode >= 1 && editingCode <= 6 ? editingCode : 0;
    } else {
        CParam_KX9* param = _currentState != nullptr ? _currentState->GetParam() : nullptr;
        if (param != nullptr && _pConfigAccess->GetDirtyBit(param->GetConfigParamID()))
            code = 5;
    }
    _pCurrentLook->SetEditing(code);
}

void CUIStateMachine::RefreshCurrentItem()
{
    CUIState_KX9* state = _currentState;
    // The IO page (0) and the screen saver (3) are left alone.
    if (state == nullptr || state->GetStateID() == 0 || state->GetStateID() == 3)
        return;
    // An alarm page's mode was set when the status button led there and is not in the configuration:
    // the page entered again keeps it, or the alarm page would go on showing the IO page.
    // A network item is applied and saved only when the person leaves it: a half-edited address
    // must not reach the network because someone else changed another setting. Such an item stays
    // as it is and is drawn again; when the change was to the item itself, the remote value wins
    // and the edit is dropped.
    if (CParam_KX9* shown = state->GetParam(); shown != nullptr && CUIState_KX9::IsNetworkParam(shown->GetParamID())) {
        if (state->RemoteChangeSparesNetworkItem()) {
            if (_pCurrentLook != nullptr)
                _pCurrentLook->Refresh();
            return;
        }
        state->DropEdit();
    }
    // The status mode is taken before Leave deletes the parameter.
    auto* status = dynamic_cast<CStatusModeParam*>(state->GetParam());
    const int statusMode = status != nullptr ? status->GetValue() : -1;
    // Leave then Enter rebuilds the parameter and look; for a network item DropEdit above made
    // Leave save nothing.
    state->Leave();
    state->Enter();
    CParam_KX9* param = state->GetParam();
    if (param == nullptr)
        return;
    // The new parameter is read once more, and the status mode taken above is put back on it.
    param->ReadValueFromConfig();
    if (status = dynamic_cast<CStatusModeParam*>(param); status != nullptr && statusMode >= 0)
        status->SetValue(statusMode);
    if (state->GetParamKind() != kKindStatus && _pCurrentLook != nullptr)
        _pCurrentLook->Refresh();
}

void CUIStateMachine::HandlePeriodicStatusUpdate()
{
    // At most one refresh per 100 ms on the monotonic clock; the first call runs.
    const uint64_t now = plat::MonotonicNs();
    if (_statusUpdateRan && now - _lastStatusUpdateNs <= 100000000u)
        return;
    _statusUpdateRan = true;
    _lastStatusUpdateNs = now;
    // The status look is created on demand from the current state's parameter; a non-status
    // parameter makes the call give up.
    if (_pStatusLook == nullptr) {
        if (_currentState == nullptr) {
            std::printf("Error in HandlePeriodicStatusUpdate().  No '_currentState'!\n");
            return;
        }
        auto* status = dynamic_cast<CStatusModeParam*>(_currentState->GetParam());
        if (status == nullptr)
            return;
        CreateStatusLook(status);
    }
    if (_currentState == nullptr)
        return;
    // Screen saver: an unchanged mode animates (0 scrolls the logo, 2 steps the system name and
    // scrolls, any other value shows the IO page at brightness 1); a new mode clears the look and
    // starts that mode afresh.
    if (_currentState->GetStateID() == 3) {
        const int mode = _pConfigAccess->GetConfigParam(eParamID_ScreenSaverEnable);
        if (mode == _lastScreenSaverMode) {
            if (mode == 0) {
                _pStatusLook->ScrollLogo();
            } else if (mode == 2) {
                _pStatusLook->StepSystemName();
                _pStatusLook->ScrollLogo();
            } else {
                _pStatusLook->ShowIOStatus(1);
            }
        } else {
            _pStatusLook->Clear();
            _pStatusLook->ResetSubLooks();
            _pStatusLook->ShowScreenSaver(mode);
        }
        _lastScreenSaverMode = mode;
        return;
    }
    // Other status pages: mode 4 scrolls the logo, any other mode refreshes.
    auto* status = dynamic_cast<CStatusModeParam*>(_currentState->GetParam());
    const int mode = status != nullptr ? status->GetValue() : 0;
    if (mode == 4)
        _pStatusLook->ScrollLogo();
    else
        _pStatusLook->Refresh();
}

void CUIStateMachine::BlinkTick()
{
    if (_currentState == nullptr || _pCurrentLook == nullptr || _currentState->GetParam() == nullptr)
        return;
    // Kinds 6 and 11 blink while shown; kind 7 blinks only once its value differs from the entry
    // value. The look decides when a toggle is due.
    const int kind = _currentState->GetParamKind();
    if (kind == 7) {
        if (_currentState->GetParam()->GetIntValue() == _currentState->GetEntryValue())
            return;
    } else if (kind != 6 && kind != 11) {
        return;
    }
    if (_pCurrentLook->IsBlinkDue())
        _pCurrentLook->BlinkToggle();
}

void CUIStateMachine::PeriodicHardwareUpdate(int remoteChanged, int gpiFreeze)
{
    if (_pConfigMgr == nullptr || _pConfigMgr->GetActiveConfig() == nullptr || _pConfigAccess == nullptr)
        return;
    // Pushes the selected input, output timing mode and both GPI outputs, plus this frame's remote
    // and freeze results, to the manager; skipped when the manager, its active configuration or
    // the access is absent.
    _pConfigMgr->PeriodicUpdate(_pConfigAccess->GetConfigParam(eParamID_VideoInputSelect),
                                _pConfigAccess->GetConfigParam(eParamID_OutputTimingMode),
                                _pConfigAccess->GetConfigParam(eParamID_GPIOut),
                                _pConfigAccess->GetConfigParam(eParamID_GPI2Out), remoteChanged, gpiFreeze);
}

// ---- look slots ----

namespace {

// A slot's look is made once and then reused: a later call keeps the existing look and ignores the
// new arguments. Either way it becomes the current look.
template <typename Look, typename... Args>
Look* CreateIn(Look*& slot, CLook_Editing*& current, Args... args)
{
    if (slot == nullptr)
        slot = new Look(args...);
    current = slot;
    return slot;
}

// Clears the current look too, even when it named a different slot.
template <typename Look>
void DeleteIn(Look*& slot, CLook_Editing*& current)
{
    delete slot;
    slot = nullptr;
    current = nullptr;
}

}  // namespace

// The status look is kept apart from _pCurrentLook, so status pages never count as the current
// look; an existing one keeps its first parameter.
CLook_Status* CUIStateMachine::CreateStatusLook(CStatusModeParam* param)
{
    if (_pStatusLook == nullptr)
        _pStatusLook = new CLook_Status(param);
    return _pStatusLook;
}

void CUIStateMachine::DeleteStatusLook()
{
    delete _pStatusLook;
    _pStatusLook = nullptr;
}

CLook_Enum* CUIStateMachine::CreateEnumLook(CParam* p) { return CreateIn(_pEnumLook, _pCurrentLook, p); }
CLook_Signed* CUIStateMachine::CreateSignedLook(CParam* p) { return CreateIn(_pSignedLook, _pCurrentLook, p); }
CLook_Percentage* CUIStateMachine::CreatePercentageLook(CParam* p)
{
    return CreateIn(_pPercentageLook, _pCurrentLook, p);
}
CLook_Octets* CUIStateMachine::CreateOctetsLook(CParam* p) { return CreateIn(_pOctetsLook, _pCurrentLook, p); }
CLook_32CharString* CUIStateMachine::Create32CharStringLook(CParam* p)
{
    return CreateIn(_p32CharStringLook, _pCurrentLook, p);
}
CLook_Signed_Double* CUIStateMachine::CreateSignedDoubleLook(CParam* p)
{
    // The unit text is looked up from the parameter ID.
    return CreateIn(_pSignedDoubleLook, _pCurrentLook, p, GetParamUnit(p->GetParamID()));
}
CLook_String* CUIStateMachine::CreateStringLook(CParam* p) { return CreateIn(_pStringLook, _pCurrentLook, p); }

void CUIStateMachine::DeleteEnumLook() { DeleteIn(_pEnumLook, _pCurrentLook); }
void CUIStateMachine::DeleteSignedLook() { DeleteIn(_pSignedLook, _pCurrentLook); }
void CUIStateMachine::DeletePercentageLook() { DeleteIn(_pPercentageLook, _pCurrentLook); }
void CUIStateMachine::DeleteOctetsLook() { DeleteIn(_pOctetsLook, _pCurrentLook); }
void CUIStateMachine::Delete32CharStringLook() { DeleteIn(_p32CharStringLook, _pCurrentLook); }
void CUIStateMachine::DeleteSignedDoubleLook() { DeleteIn(_pSignedDoubleLook, _pCurrentLook); }
void CUIStateMachine::DeleteStringLook() { DeleteIn(_pStringLook, _pCurrentLook); }
