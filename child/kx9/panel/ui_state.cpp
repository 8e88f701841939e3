/*
 * Builds the front-panel menu states from a fixed table that pairs state IDs with parameter IDs,
 * and runs each state's life on the panel. Enter makes a parameter object of the kind the
 * parameter ID calls for, has the state machine create the matching look, reads the value and
 * keeps it as the entry value. Leave deletes the look, compares the value with the entry value to
 * decide whether to write flash, and frees the parameter. ResolveConfigID picks which stored copy
 * of a per-input, per-format or per-IP-configuration parameter a state shows. GetNext and GetPrev
 * follow the ring links but jump over items that current settings make meaningless, and NextGroup
 * and PrevGroup walk those steps by the top byte of the parameter ID.
 */
#include "child/kx9/panel/ui_state.h"

#include "child/kx9/config/cfgmgr_kx9.h"
#include "child/kx9/config/config_kx9_active.h"
#include "child/kx9/display/feature_kx9_uidisplay.h"
#include "child/kx9/panel/feels_kx9.h"
#include "child/kx9/panel/ui_state_machine.h"
#include "params/config_access_kx9.h"
#include "params/config_index.h"
#include "params/param_descriptor.h"
#include "params/param_enum.h"
#include "params/param_numeric.h"
#include "params/param_octets.h"
#include "params/param_string.h"

#include <cstdio>

namespace {

// Binds a state ID to the parameter ID its screen shows; the status pages carry parameter 0.
struct StateRow {
    int32_t stateID;
    eParam_t paramID;
};

// One row per state in menu order; states 23 and 24 are swapped against their rows, rows 90-97
// are empty.
constexpr StateRow kStateTable[CUIState_KX9::kRows] = {
    {0, 0x00000000},  {1, 0x00000000},  {2, 0x00000000},  {3, 0x00000000},  {4, 0x01010000},  {5, 0x01020000},
    {6, 0x01030000},  {7, 0x02010000},  {8, 0x02020000},  {9, 0x020B0000},  {10, 0x020C0000}, {11, 0x020D0000},
    {12, 0x020E0000}, {13, 0x020F0000}, {14, 0x02100000}, {15, 0x02110000}, {16, 0x02120000}, {17, 0x02150000},
    {18, 0x02160000}, {19, 0x02170000}, {20, 0x02180000}, {21, 0x03010000}, {22, 0x03020000}, {24, 0x03030000},
    {23, 0x03040000}, {25, 0x04010000}, {26, 0x04020000}, {27, 0x04030000}, {28, 0x04040000}, {29, 0x04050000},
    {30, 0x04060000}, {31, 0x05010000}, {32, 0x05020000}, {33, 0x05030000}, {34, 0x05050000}, {35, 0x05060000},
    {36, 0x05070000}, {37, 0x06010000}, {38, 0x06020000}, {39, 0x06030000}, {40, 0x0A010000}, {41, 0x0A020000},
    {42, 0x0A030000}, {43, 0x0A040000}, {44, 0x0A050000}, {45, 0x14000000}, {46, 0x14010000}, {47, 0x14020000},
    {48, 0x14030000}, {49, 0x14040000}, {50, 0x14050000}, {51, 0x14060000}, {52, 0x14070000}, {53, 0x14080000},
    {54, 0x15000000}, {55, 0x15010000}, {56, 0x15020000}, {57, 0x15030000}, {58, 0x15040000}, {59, 0x15050000},
    {60, 0x15060000}, {61, 0x15070000}, {62, 0x15080000}, {63, 0x1E010000}, {64, 0x1F010000}, {65, 0x23010000},
    {66, 0x24010000}, {67, 0x24020000}, {68, 0x25010000}, {69, 0x25020000}, {70, 0x28010000}, {74, 0x32010000},
    {75, 0x32020000}, {76, 0x32030000}, {77, 0x32040000}, {78, 0x32050000}, {79, 0x32060000}, {80, 0x33010000},
    {81, 0x33020000}, {82, 0x33030000}, {83, 0x33040000}, {84, 0x33050000}, {86, 0x3C010000}, {87, 0x3C020000},
    {88, 0x3C030000}, {89, 0x46010000}, {90, 0x46020000}, {91, 0x50010000}, {92, 0x50020000}, {97, 0x63000000},
    {0, 0x00000000},  {0, 0x00000000},  {0, 0x00000000},  {0, 0x00000000},  {0, 0x00000000},  {0, 0x00000000},
    {0, 0x00000000},  {0, 0x00000000},
};

// Bounds every walk along the ring (skip rules never loop, but a walk must end regardless).
constexpr int kMaxWalk = CUIState_KX9::kRows + 2;

// True for the audio items of the table (groups 0x02, 0x04, 0x14 and 0x15 in the listed ranges),
// tested on the generic form of the ID; ResolveConfigID uses it to choose the audio copy.
bool IsAudioItem(eParam_t id)
{
    const eParam_t g = ParamGeneric(id);
    return g == 0x02020000 || (g >= 0x020B0000 && g <= 0x02120000) || (g >= 0x02150000 && g <= 0x02180000) ||
           g == 0x04020000 || g == 0x04040000 || (g >= 0x14000000 && g <= 0x14080000) ||
           (g >= 0x15000000 && g <= 0x15080000);
}

}  // namespace

// ---- CUIState ----

void CUIState::Init(CUIStateMachine* stateMachine, CParam_KX9* param)
{
    _pStateMachine = stateMachine;
    _param = param;
    _next = _prev = _home = nullptr;
}

void CUIState::SetLinks(CUIState* next, CUIState* previous, CUIState* home)
{
    _next = next;
    _prev = previous;
    _home = home;
}

// Joins the neighbours first, then clears both own links so the state keeps no pointer into the
// ring; the home link is kept. When one side is null only the other neighbour is patched.
void CUIState::Unlink()
{
    if (_prev != nullptr)
        _prev->_next = _next;
    if (_next != nullptr)
        _next->_prev = _prev;
    _next = _prev = nullptr;
}

// ---- CUIState_KX9: table lookups ----

int32_t CUIState_KX9::GetStateIDForRow(int row) { return row >= 0 && row < kRows ? kStateTable[row].stateID : 0; }

// As for the state ID above, a row outside 0 to kRows-1 gives 0, the same value as an empty row or
// a status row.
eParam_t CUIState_KX9::GetParamIDForRow(int row) { return row >= 0 && row < kRows ? kStateTable[row].paramID : 0; }

// Linear search returning the first row with this state ID; an ID that names no row gives 0, and
// so does state 0, whose first match is row 0.
eParam_t CUIState_KX9::GetParamIDForState(int32_t stateID)
{
    for (const StateRow& r : kStateTable)
        if (r.stateID == stateID)
            return r.paramID;
    return 0;
}

// Example: state 40 maps to 0x0A010000, group 0x0A. A null state gives 0xFFFFFFFF, which differs
// from every group in the table.
uint32_t CUIState_KX9::GroupOf(const CUIState_KX9* state)
{
    return state != nullptr ? GetParamIDForState(state->_stateID) >> 24 : 0xFFFFFFFFu;
}

bool CUIState_KX9::IsNetworkParam(eParam_t paramID)
{
    switch (paramID) {
        case eParamID_IPConfig:
        case eParamID_IPAddress_1:
        case eParamID_IPAddress_2:
        case eParamID_IPAddress_3:
        case eParamID_SubnetMask_1:
        case eParamID_SubnetMask_2:
        case eParamID_SubnetMask_3:
        case eParamID_DefaultGateway:
        case eParamID_SNMPEnable:
        case eParamID_SNMPTrapIP1:
        case eParamID_SNMPPort1:
        case eParamID_SNMPTrapIP2:
        case eParamID_SNMPPort2: return true;
        default: return false;
    }
}

// ---- CUIState_KX9 ----

CUIState_KX9::CUIState_KX9(int32_t stateID, CConfigAccess_KX9* access)
    : _stateID(stateID), _configAccess(access), _display(new CFeature_KX9_UIDisplay())
{}

// The state owns both its parameter and its display feature; a null _param is simply deleted as
// nothing.
CUIState_KX9::~CUIState_KX9()
{
    delete _param;
    delete _display;
}

// Clears the links, so it must run before LinkStates, as CreateStates arranges. The config manager
// is null when there is no access or its manager is not a CCfgMgr_KX9; Leave then writes no flash
// and String items get config ID 0.
void CUIState_KX9::Attach(CUIStateMachine* stateMachine)
{
    _pStateMachine = stateMachine;
    _configManager = _configAccess != nullptr ? dynamic_cast<CCfgMgr_KX9*>(_configAccess->GetConfigManager()) : nullptr;
    _next = _prev = _home = nullptr;
}

// 0 when no parameter is held.
int CUIState_KX9::GetParamKind() { return _param != nullptr ? _param->GetParamType() : 0; }

// Without access every setting reads as 0, so the skip rules in GetNext and GetPrev then act as if
// each setting were 0.
int CUIState_KX9::ReadSetting(eParam_t paramID)
{
    return _configAccess != nullptr ? _configAccess->GetConfigParam(paramID) : 0;
}

CUIState_KX9* CUIState_KX9::StateByID(int32_t stateID)
{
    return _pStateMachine != nullptr ? _pStateMachine->GetState(stateID) : nullptr;
}

// Maps a generic parameter ID to the stored copy current settings select. Output format:
// frame-rate mode 1 gives copy 3, mode 2 copy 2, any other copy 1. Output timing: hardware output
// format 1 to 9 gives copy format+1 (format 4, copy 5), else copy 1. IP address and mask: IP
// configuration 0, 1 or 2 gives copy 1, 2 or 3; any other value leaves the ID unchanged.
eParam_t CUIState_KX9::ResolveConfigID(eParam_t paramID)
{
    switch (paramID) {
        case eParamID_OutputFormat: {
            const int mode = ReadSetting(eParamID_FrameRateMode);
            return ParamCopy(paramID, mode == 1 ? 3 : mode == 2 ? 2 : 1);
        }
        case eParamID_OutputTimingHorizontal:
        case eParamID_OutputTimingVertical: {
            const int format = _configAccess != nullptr ? _configAccess->GetHWOutputFormat() : 0;
            return ParamCopy(paramID, format >= 1 && format <= 9 ? uint32_t(format) + 1 : 1);
        }
        case eParamID_IPAddress:
        case eParamID_SubnetMask: {
            const int config = ReadSetting(eParamID_IPConfig);
            return config >= 0 && config <= 2 ? ParamCopy(paramID, uint32_t(config) + 1) : paramID;
        }
        default: break;
    }
    // Video items 0x0A01 to 0x0A05, only when given in generic form so an ID already naming a copy
    // passes through: input 1 to 5 gives copy input+1 (input 3, copy 4), any other value copy 1.
    if (paramID >= 0x0A010000 && paramID <= 0x0A050000 && ParamGeneric(paramID) == paramID) {
        const int input = ReadSetting(eParamID_VideoInputSelect);
        return ParamCopy(paramID, input >= 1 && input <= 5 ? uint32_t(input) + 1 : 1);
    }
    // Audio items: with audio-follow-video off the working copy is used; with it on, input 1 to 4
    // gives copy input+1 and any other input, 5 included, copy 1.
    if (IsAudioItem(paramID) && ParamGeneric(paramID) == paramID) {
        if (ReadSetting(eParamID_AudioFollowVideo) == 0)
            return ParamCopy(paramID, kParamSubIndexWorking);
        const int input = ReadSetting(eParamID_VideoInputSelect);
        return ParamCopy(paramID, input >= 1 && input <= 4 ? uint32_t(input) + 1 : 1);
    }
    return paramID;
}

// The caller owns the result, and an object is always returned: any unlisted type becomes
// CParam_Signed. Only some states resolve their copy here: 4 for enums, 75 for addresses, 76 for
// masks, 38 and 39 for the default kind, plus every SignedDouble and String item; a SignedDouble
// takes divisor and step from the resolved ID.
CParam_KX9* CUIState_KX9::CreateParam(int32_t stateID)
{
    eParam_t id = GetParamIDForState(stateID);
    switch (GetParamType(id)) {
        case eParamType_Status: return new CStatusModeParam(id, _configAccess);
        case eParamType_Enum: return new CParam_Enum(stateID == 4 ? ResolveConfigID(id) : id, _configAccess);
        case eParamType_Percentage: return new CParam_Percentage(id, _configAccess);
        case eParamType_SignedReadonly: return new CParam_Signed_Readonly(id, _configAccess);
        case eParamType_Octets: return new CParam_Octets(stateID == 75 ? ResolveConfigID(id) : id, _configAccess);
        case eParamType_OctetsMask:
            return new CParam_Octets_Mask(stateID == 76 ? ResolveConfigID(id) : id, _configAccess);
        case eParamType_32CharString: return new CParam_32CharString(id, _configAccess);
        case eParamType_OctetsReadonly: return new CParam_Octets_Readonly(id, _configAccess);
        case eParamType_SignedDouble:
            id = ResolveConfigID(id);
            return new CParam_Signed_Double(id, eParamType_SignedDouble, _configAccess, GetParamDivisor(id),
                                            GetParamStep(id));
        case eParamType_String:
            return new CParam_String(ResolveConfigID(id), _configAccess,
                                     _configManager != nullptr ? _configManager->GetConfigID() : 0);
        default: return new CParam_Signed(stateID == 38 || stateID == 39 ? ResolveConfigID(id) : id, _configAccess);
    }
}

void CUIState_KX9::Enter()
{
    // Deletes any parameter left from an earlier entry; CreateParam never returns null, so the
    // kind can be read at once.
    delete _param;
    _param = CreateParam(_stateID);
    const int kind = _param->GetParamType();
    CUIStateMachine* sm = _pStateMachine;
    auto read = [this]() {
        if (_param->ReadValueFromConfig() == 0)
            std::fprintf(stderr, "ReadValueFromConfig() failed.\n");
    };
    switch (kind) {
        case eParamType_Status:
            if (sm != nullptr)
                sm->CreateStatusLook(static_cast<CStatusModeParam*>(_param));
            // The screen saver (state 3) sets the display to brightness 1 and locks it; Leave
            // unlocks it and restores the configured intensity.
            if (_stateID == 3) {
                _display->SetBrightness(1, false);
                _display->SetLocked(true);
            } else {
                _display->SetBrightness(ReadSetting(eParamID_DisplayIntensity), false);
            }
            break;
        case eParamType_Enum:
            if (sm != nullptr)
                sm->CreateEnumLook(_param);
            // State 97's parameter (0x63000000) takes its value from the factory state instead of
            // the configuration.
            if (_param->GetParamID() == 0x63000000)
                static_cast<CParam_Enum*>(_param)->ReadFactoryState();
            else
                read();
            _entryValue = _param->GetIntValue();
            break;
        case eParamType_Percentage:
            if (sm != nullptr)
                sm->CreatePercentageLook(_param);
            read();
            _entryValue = _param->GetIntValue();
            break;
        case eParamType_SignedReadonly:
            if (sm != nullptr)
                sm->CreateSignedLook(_param);
            // The serial number is reset to its default rather than read; no entry value is kept,
            // since Leave never saves this kind.
            if (_param->GetParamID() == eParamID_SerialNumber)
                static_cast<CParam_Signed_Readonly*>(_param)->ResetToDefault();
            else
                read();
            break;
        case eParamType_Octets:
        case eParamType_OctetsMask:
            if (sm != nullptr) {
                // The octet selection restarts at 0 on every entry, before the look is made.
                sm->GetOctetsFeel()->SetSelectedOctet(0);
                sm->CreateOctetsLook(_param);
            }
            read();
            _entryValue = _param->GetIntValue();
            break;
        case eParamType_32CharString:
            if (sm != nullptr)
                sm->Create32CharStringLook(_param);
            // Unlike the other kinds, a failed read is not reported here.
            _param->ReadValueFromConfig();
            _entryValue = _param->GetIntValue();
            break;
        case eParamType_OctetsReadonly:
            // Read-only octets share the octets look and take their default instead of a
            // configuration read.
            if (sm != nullptr)
                sm->CreateOctetsLook(_param);
            static_cast<CParam_Octets_Readonly*>(_param)->ResetToDefault();
            _entryValue = _param->GetIntValue();
            break;
        case eParamType_SignedDouble:
            if (sm != nullptr)
                sm->CreateSignedDoubleLook(_param);
            read();
            _entryValue = _param->GetIntValue();
            break;
        case eParamType_String:
            if (sm != nullptr)
                sm->CreateStringLook(_param);
            read();
            // The string feel gets the parameter only after its value has been read; no entry
            // value is kept, since Leave saves no strings.
            if (sm != nullptr)
                sm->GetStringFeel()->EnterItem(static_cast<CParam_String*>(_param));
            break;
        default:
            if (sm != nullptr)
                sm->CreateSignedLook(_param);
            read();
            _entryValue = _param->GetIntValue();
            break;
    }
    // Status pages are never stored as the last menu state.
    if (kind != eParamType_Status)
        SaveLastMenuState();
}

// Deletes the look slot Enter filled for this kind: read-only octets share the octets slot and
// read-only signed items fall to the signed slot, as in Enter.
void CUIState_KX9::DeleteLook()
{
    CUIStateMachine* sm = _pStateMachine;
    if (sm == nullptr || _param == nullptr)
        return;
    switch (_param->GetParamType()) {
        case eParamType_Status: sm->DeleteStatusLook(); break;
        case eParamType_Enum: sm->DeleteEnumLook(); break;
        case eParamType_Percentage: sm->DeletePercentageLook(); break;
        case eParamType_Octets:
        case eParamType_OctetsMask:
        case eParamType_OctetsReadonly: sm->DeleteOctetsLook(); break;
        case eParamType_32CharString: sm->Delete32CharStringLook(); break;
        case eParamType_SignedDouble: sm->DeleteSignedDoubleLook(); break;
        case eParamType_String: sm->DeleteStringLook(); break;
        default: sm->DeleteSignedLook(); break;
    }
}

void CUIState_KX9::Leave()
{
    if (_param == nullptr)
        return;
    // DeleteLook needs _param to pick the slot, so it runs before the parameter is freed at the
    // end.
    DeleteLook();
    const int kind = _param->GetParamType();
    const eParam_t id = _param->GetParamID();
    // Status pages, the serial number and texts take no entry value: their saves happen elsewhere.
    const bool hasEntryValue =
        kind != eParamType_Status && kind != eParamType_SignedReadonly && kind != eParamType_String;
    // Per-input and per-format items are stored as the copy in use: its class decides.
    CConfig_KX9_Active* active = _configManager != nullptr ? _configManager->GetActiveConfig() : nullptr;
    const eParam_t storedID = active != nullptr ? active->MapParamID(id) : id;
    // Only persistence class 0 of the stored ID is saved here. Example: an IP address entered with
    // one value and left with another is written to the configuration, then flash is written; a
    // changed non-network item only triggers the flash write. After DropEdit the value equals
    // _entryValue and both are skipped.
    if (hasEntryValue && GetParamPersistenceClass(storedID) == 0) {
        const int value = _param->GetIntValue();
        if (value != _entryValue) {
            if (IsNetworkParam(id) && _configAccess != nullptr)
                _configAccess->SetConfigParam(id, value);
            if (_configManager != nullptr)
                _configManager->WriteToConfigFlash();
        }
    }
    if (_stateID == 3) {
        _display->SetLocked(false);
        _display->SetBrightness(ReadSetting(eParamID_DisplayIntensity), false);
    }
    // Clearing the pointer makes a second Leave return at once.
    delete _param;
    _param = nullptr;
}

// Example: on state 75, when the IP configuration is changed remotely from 0 to 2, the shown copy
// becomes copy 3 while the held parameter is copy 1, so the result is false and the edit is
// dropped.
bool CUIState_KX9::RemoteChangeSparesNetworkItem()
{
    if (_param == nullptr || _configAccess == nullptr || !IsNetworkParam(_param->GetParamID()))
        return false;
    // The IP address and mask items show the copy of the IP configuration in force.
    eParam_t shown = GetParamIDForState(_stateID);
    if (_stateID == 75 || _stateID == 76)
        shown = ResolveConfigID(shown);
    // Also false when the item's stored value no longer equals its entry value, that is, when the
    // remote change hit the item itself.
    return shown == _param->GetParamID() && _configAccess->GetConfigParam(_param->GetConfigParamID()) == _entryValue;
}

void CUIState_KX9::DropEdit()
{
    if (_param != nullptr)
        _entryValue = _param->GetIntValue();
}

// Takes ownership; the previous parameter is deleted unless it is the same object, and a null
// param only clears the state.
void CUIState_KX9::SetParam(CParam_KX9* param)
{
    if (param != _param)
        delete _param;
    _param = param;
    if (_param == nullptr || _param->GetParamID() == eParamID_SerialNumber)
        return;
    _param->ReadValueFromConfig();
    if (_configManager != nullptr)
        if (CConfig_KX9_Active* active = _configManager->GetActiveConfig())
            active->SetHardwareFeature(_param->GetParamID(), _param->GetIntValue());
}

// Skip rules keyed on settings read now. State 8: audio input 4 goes on to the linked item, 5
// jumps to 17, any other value to 21. State 16 goes on only with input 5, else to 21. ProcAmp off
// at 40 jumps to 45, level adjust off at 45 to 54, phase adjust off at 54 to 63.
CUIState_KX9* CUIState_KX9::GetNext()
{
    auto link = [this]() { return static_cast<CUIState_KX9*>(_next); };
    switch (_stateID) {
        case 8: {
            const int audio = ReadSetting(eParamID_AudioInputSelect);
            return audio == 4 ? link() : StateByID(audio == 5 ? 17 : 21);
        }
        case 16: return ReadSetting(eParamID_AudioInputSelect) == 5 ? link() : StateByID(21);
        case 40: return ReadSetting(eParamID_ProcAmpEnable) == 1 ? link() : StateByID(45);
        case 45: return ReadSetting(eParamID_AudioLevelAdjustEnable) != 0 ? link() : StateByID(54);
        case 54: return ReadSetting(eParamID_AudioPhaseAdjustEnable) != 0 ? link() : StateByID(63);
        case 80: {
            // The value being edited: SNMP Enable reaches the configuration only when it is left.
            const int enable = _param != nullptr ? _param->GetIntValue() : ReadSetting(eParamID_SNMPEnable);
            return enable == 1 ? link() : StateByID(86);
        }
        default: return link();
    }
}

// Steps back over the same skipped items: from 21, audio input 4 goes back to 16, 5 to the linked
// item, any other value to 8. State 86 checks the stored SNMP enable, not the value being edited.
CUIState_KX9* CUIState_KX9::GetPrev()
{
    auto link = [this]() { return static_cast<CUIState_KX9*>(_prev); };
    switch (_stateID) {
        case 17: return ReadSetting(eParamID_AudioInputSelect) == 4 ? link() : StateByID(8);
        case 21: {
            const int audio = ReadSetting(eParamID_AudioInputSelect);
            return audio == 4 ? StateByID(16) : audio == 5 ? link() : StateByID(8);
        }
        case 45: return ReadSetting(eParamID_ProcAmpEnable) == 1 ? link() : StateByID(40);
        case 54: return ReadSetting(eParamID_AudioLevelAdjustEnable) == 1 ? link() : StateByID(45);
        case 63: return ReadSetting(eParamID_AudioPhaseAdjustEnable) == 1 ? link() : StateByID(54);
        case 86: return ReadSetting(eParamID_SNMPEnable) == 1 ? link() : StateByID(80);
        default: return link();
    }
}

// Walks with GetNext, so skipped items are never stopped on, until the group changes; kMaxWalk
// bounds the walk and a null link ends it with null. Example: from 40 with ProcAmp on it passes 41
// to 44 and returns 45, the first state of group 0x14.
CUIState_KX9* CUIState_KX9::NextGroup()
{
    const uint32_t group = GroupOf(this);
    CUIState_KX9* candidate = static_cast<CUIState_KX9*>(_next);
    for (int i = 0; candidate != nullptr && GroupOf(candidate) == group && i < kMaxWalk; ++i)
        candidate = candidate->GetNext();
    return candidate;
}

// Steps back once, then keeps stepping back while the earlier state is in the candidate's group
// (the expression below yields GroupOf(candidate) either way). Example: from 42 it returns 40;
// from 40 the first step reaches 39 in group 0x06 and the walk ends at 37.
CUIState_KX9* CUIState_KX9::PrevGroup()
{
    CUIState_KX9* candidate = GetPrev();
    if (candidate == nullptr)
        return nullptr;
    // Within this group: back to its first state; from the first state: the previous group's first.
    const uint32_t group = GroupOf(candidate) == GroupOf(this) ? GroupOf(this) : GroupOf(candidate);
    for (int i = 0; i < kMaxWalk; ++i) {
        CUIState_KX9* before = candidate->GetPrev();
        if (before == nullptr || GroupOf(before) != group)
            break;
        candidate = before;
    }
    return candidate;
}

CUIState_KX9* CUIState_KX9::GetLastMenuState()
{
    // FindState rather than GetState: an unknown ID gives null without a message, and the state
    // machine then falls back to state 31.
    int32_t id = ReadSetting(eParamID_LastSelectedParam);
    if (id >= 0 && id <= 3)
        id = 4;
    return _pStateMachine != nullptr ? _pStateMachine->FindState(id) : nullptr;
}

// A temporary enum parameter writes this state's ID to the configuration, where GetLastMenuState
// reads it back.
void CUIState_KX9::SaveLastMenuState()
{
    CParam_Enum last(eParamID_LastSelectedParam, _configAccess);
    last.SetValue(_stateID);
    last.WriteValueToConfig();
}
