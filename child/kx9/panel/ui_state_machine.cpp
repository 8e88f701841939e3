#include "child/kx9/panel/ui_state_machine.h"

#include "child/kx9/panel/look_status.h"
#include "child/kx9/panel/look_string.h"
#include "child/kx9/panel/look_values.h"
#include "params/config_access_kx9.h"
#include "params/param_numeric.h"

#include <cstdio>

CUIStateMachine::CUIStateMachine(CConfigAccess_KX9* access)
    : _pConfigMgr(access != nullptr ? access->GetConfigManager() : nullptr), _pConfigAccess(access)
{
    CreateStates();
    LinkStates();
    AttachFeels();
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
    for (CUIState_KX9*& s : _states) {
        delete s;
        s = nullptr;
    }
}

void CUIStateMachine::CreateStates()
{
    for (int row = 0; row < CUIState_KX9::kRows; ++row) {
        _states[row] = new CUIState_KX9(CUIState_KX9::GetStateIDForRow(row), _pConfigAccess);
        _states[row]->Attach(this);
    }
}

void CUIStateMachine::AttachFeels()
{
    CFeel_KX9* feels[] = {&_statusFeel,  &_enumFeel,    &_signedFeel,         &_signedReadonlyFeel, &_octetsFeel,
                          &_netmaskFeel, &_octetsReadonlyFeel, &_signedDoubleFeel, &_stringFeel};
    for (CFeel_KX9* f : feels)
        f->Attach(this, _pConfigMgr);
}

CUIState_KX9* CUIStateMachine::FindState(int32_t stateID)
{
    for (CUIState_KX9* s : _states)
        if (s != nullptr && s->GetStateID() == stateID)
            return s;
    return nullptr;
}

CUIState_KX9* CUIStateMachine::GetState(int32_t stateID)
{
    CUIState_KX9* s = FindState(stateID);
    if (s == nullptr)
        std::printf("GetState returning NULL.\n");
    return s;
}

CUIState_KX9* CUIStateMachine::GetLastMenuState()
{
    CUIState_KX9* last = _states[0] != nullptr ? _states[0]->GetLastMenuState() : nullptr;
    return last != nullptr ? last : GetState(31);
}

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

void CUIStateMachine::SetHomeForAll(CUIState_KX9* home)
{
    for (CUIState_KX9* s : _states)
        if (s != nullptr)
            s->SetHome(home);
}

void CUIStateMachine::MoveTo(CUIState_KX9* next)
{
    if (next == nullptr || next == _currentState)
        return;
    if (_currentState != nullptr)
        _currentState->Leave();
    next->Enter();
    _currentState = next;
}

// ---- look slots ----

namespace {

template <typename Look, typename... Args>
Look* CreateIn(Look*& slot, CLook_Editing*& current, Args... args)
{
    if (slot == nullptr)
        slot = new Look(args...);
    current = slot;
    return slot;
}

template <typename Look>
void DeleteIn(Look*& slot, CLook_Editing*& current)
{
    delete slot;
    slot = nullptr;
    current = nullptr;
}

}  // namespace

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
CLook_Percentage* CUIStateMachine::CreatePercentageLook(CParam* p) { return CreateIn(_pPercentageLook, _pCurrentLook, p); }
CLook_Octets* CUIStateMachine::CreateOctetsLook(CParam* p) { return CreateIn(_pOctetsLook, _pCurrentLook, p); }
CLook_32CharString* CUIStateMachine::Create32CharStringLook(CParam* p)
{
    return CreateIn(_p32CharStringLook, _pCurrentLook, p);
}
CLook_Signed_Double* CUIStateMachine::CreateSignedDoubleLook(CParam* p)
{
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
