/*
 * Implements HandleEvent for each parameter kind's feel. Every handler clears refresh and
 * editingCode, lets select events move between states (mostly through Navigate) and turns adjust
 * events into edits of the shown state's parameter. ApplyUnlessNetwork then pushes each edit to
 * hardware and configuration, except for network parameters. Status pages instead hand over to the
 * state machine's menu and I/O status states. The octet and text feels keep an editing cursor
 * across events; the text feel's held-repeat counters are static and shared by every text feel.
 */
#include "child/kx9/panel/feels_kx9.h"

#include "child/kx9/panel/ui_state.h"
#include "child/kx9/panel/ui_state_machine.h"
#include "params/param_enum.h"
#include "params/param_numeric.h"
#include "params/param_octets.h"
#include "params/param_string.h"

namespace {

// A missing state yields no parameter, and each feel then skips its edit.
CParam_KX9* ParamOf(CUIState_KX9* state) { return state != nullptr ? state->GetParam() : nullptr; }

// These moves are null-safe: a missing state stays missing instead of being dereferenced.
CUIState_KX9* Next(CUIState_KX9* state) { return state != nullptr ? state->GetNext() : nullptr; }
CUIState_KX9* Prev(CUIState_KX9* state) { return state != nullptr ? state->GetPrev() : nullptr; }
CUIState_KX9* NextGroup(CUIState_KX9* state) { return state != nullptr ? state->NextGroup() : nullptr; }
CUIState_KX9* PrevGroup(CUIState_KX9* state) { return state != nullptr ? state->PrevGroup() : nullptr; }

// The select events every navigating feel shares: presses move one item, repeats one group (one
// item where `groups` is false). Answers false for any other event.
bool Navigate(int event, CUIState_KX9* state, bool groups, CUIState_KX9*& next)
{
    // next is written only when true is returned, so callers preset it to state. Held and release
    // select events return false.
    switch (event) {
        case kEvSelectNextPress: next = Next(state); return true;
        case kEvSelectNextRepeat: next = groups ? NextGroup(state) : Next(state); return true;
        case kEvSelectPrevPress: next = Prev(state); return true;
        case kEvSelectPrevRepeat: next = groups ? PrevGroup(state) : Prev(state); return true;
        default: return false;
    }
}

// Read-only items: select presses and repeats move one item; nothing else happens, nothing redraws.
CUIState_KX9* ReadOnlyItem(int event, CUIState_KX9* state, int& refresh, int& editingCode)
{
    // Because groups is false, a select repeat moves one item, not a group.
    refresh = editingCode = 0;
    CUIState_KX9* next = state;
    Navigate(event, state, false, next);
    return next;
}

// Tries each resettable numeric kind in turn and returns its ResetToDefault result; for any other
// kind it resets nothing and returns 0.
int ResetToDefault(CParam_KX9* p)
{
    if (auto* e = dynamic_cast<CParam_Enum*>(p))
        return e->ResetToDefault();
    if (auto* s = dynamic_cast<CParam_Signed*>(p))
        return s->ResetToDefault();
    if (auto* d = dynamic_cast<CParam_Signed_Double*>(p))
        return d->ResetToDefault();
    if (auto* o = dynamic_cast<CParam_Octets*>(p))
        return o->ResetToDefault();
    return 0;
}

}  // namespace

// A null parameter is skipped, and network parameters are left unapplied here.
void CFeel_KX9::ApplyUnlessNetwork(CParam_KX9* param)
{
    if (param != nullptr && !CUIState_KX9::IsNetworkParam(param->GetParamID()))
        Apply(param);
}

// ---- status pages ----

CUIState_KX9* CFeel_KX9_Status::HandleEvent(int event, CUIState_KX9* state, int& refresh, int& editingCode)
{
    // Any select or adjust press leaves the status page for the last menu state. Without a state
    // machine the page stays but still redraws.
    refresh = editingCode = 0;
    switch (event) {
        case kEvSelectNextPress:
        case kEvSelectPrevPress:
        case kEvAdjustUpPress:
        case kEvAdjustDownPress:
            refresh = 1;
            return _pStateMachine != nullptr ? _pStateMachine->GetLastMenuState() : state;
        case kEvStatusPress:
            // The status key steps the status mode, applies it at once and shows the I/O status
            // page. A shown item that is not a status mode skips the step.
            if (auto* status = dynamic_cast<CStatusModeParam*>(ParamOf(state))) {
                status->Increment();
                Apply(status);
            }
            refresh = 1;
            return _pStateMachine != nullptr ? _pStateMachine->GetIOStatusState() : state;
        default: return state;
    }
}

// ---- enumerations ----

CUIState_KX9* CFeel_KX9_Enum::HandleEvent(int event, CUIState_KX9* state, int& refresh, int& editingCode)
{
    refresh = editingCode = 0;
    CUIState_KX9* next = state;
    // Navigation is tried first, so select events never edit, and select repeats jump a whole
    // group.
    if (Navigate(event, state, true, next))
        return next;
    auto* param = dynamic_cast<CParam_Enum*>(ParamOf(state));
    if (param == nullptr)
        return state;
    const eParam_t id = param->GetParamID();
    // Two items act instead of holding values. Up saves the AFV memory or recalls factory settings
    // with 1, down does nothing, and a both-press on the factory item recalls with 0. None of
    // these go through ApplyUnlessNetwork.
    const bool afvMemory = id == 0x04060000, factory = id == 0x63000000;
    switch (event) {
        case kEvAdjustUpPress:
            if (afvMemory)
                param->SaveAFVMemory();
            else if (factory)
                param->RecallFactorySettings(1);
            else {
                param->Increment();
                ApplyUnlessNetwork(param);
            }
            refresh = 1;
            break;
        case kEvAdjustDownPress:
            if (afvMemory || factory)
                break;
            param->Decrement();
            ApplyUnlessNetwork(param);
            refresh = 1;
            break;
        case kEvBothAdjustPress:
            if (factory) {
                param->RecallFactorySettings(0);
            } else {
                param->ResetToDefault();
                ApplyUnlessNetwork(param);
            }
            refresh = 1;
            break;
        // Held events reach the default case, so a value changes only on press and repeat.
        case kEvAdjustUpRepeat:
        case kEvAdjustDownRepeat:
            if (event == kEvAdjustUpRepeat)
                param->Increment();
            else
                param->Decrement();
            ApplyUnlessNetwork(param);
            refresh = 1;
            break;
        default: break;
    }
    return state;
}

// Only the remote item is stepped. Any other shown parameter still redraws; a missing one does
// not.
void CFeel_KX9_Enum::HandleRemote(CUIState_KX9* state, int& refresh)
{
    CParam_KX9* param = ParamOf(state);
    if (param == nullptr)
        return;
    if (param->GetParamID() == eParamID_Remote) {
        if (auto* e = dynamic_cast<CParam_Enum*>(param)) {
            e->Increment();
            ApplyUnlessNetwork(e);
        }
    }
    refresh = 1;
}

// ---- signed values ----

int CFeel_KX9_Signed::StepUp(CParam_KX9* param, int stepLevel)
{
    // Level 0 steps by 1, level 1 by 10 and level 2 by 100. Kinds other than the two signed ones
    // stay unchanged, and the result is 1 either way.
    const int step = stepLevel == 1 ? 10 : stepLevel == 2 ? 100 : 1;
    if (auto* s = dynamic_cast<CParam_Signed*>(param))
        s->StepBy(step);
    else if (auto* d = dynamic_cast<CParam_Signed_Double*>(param))
        d->StepBy(step);
    return 1;
}

int CFeel_KX9_Signed::StepDown(CParam_KX9* param, int stepLevel)
{
    const int step = stepLevel == 1 ? 10 : stepLevel == 2 ? 100 : 1;
    if (auto* s = dynamic_cast<CParam_Signed*>(param))
        s->StepBy(-step);
    else if (auto* d = dynamic_cast<CParam_Signed_Double*>(param))
        d->StepBy(-step);
    return 1;
}

CUIState_KX9* CFeel_KX9_Signed::HandleEvent(int event, CUIState_KX9* state, int& refresh, int& editingCode)
{
    refresh = editingCode = 0;
    CUIState_KX9* next = state;
    if (Navigate(event, state, true, next))
        return next;
    // Releasing adjust clears the repeat count and step level, so the next hold starts again at
    // single steps.
    if (event == kEvAdjustUpRelease || event == kEvAdjustDownRelease) {
        ClearRepeat();
        return state;
    }
    auto* param = dynamic_cast<CEditableParam*>(ParamOf(state));
    if (param == nullptr)
        return state;
    // Presses use the parameter's own Increment and Decrement. On a fresh hold, repeats 1 to 9
    // step 1, repeat 10 raises the level and steps 10, and repeat 20 onward steps 100.
    switch (event) {
        case kEvAdjustUpPress: param->Increment(); break;
        case kEvAdjustDownPress: param->Decrement(); break;
        case kEvAdjustUpRepeat:
            CountRepeat();
            StepUp(param, _stepLevel);
            break;
        case kEvAdjustDownRepeat:
            CountRepeat();
            StepDown(param, _stepLevel);
            break;
        // A kind that ResetToDefault does not know stays as it is, yet is still applied and
        // redrawn.
        case kEvBothAdjustPress: ResetToDefault(param); break;
        // Held and other events return before anything is applied.
        default: return state;
    }
    ApplyUnlessNetwork(param);
    refresh = 1;
    return state;
}

CUIState_KX9* CFeel_KX9_Signed_Readonly::HandleEvent(int event, CUIState_KX9* state, int& refresh, int& editingCode)
{
    return ReadOnlyItem(event, state, refresh, editingCode);
}

CUIState_KX9* CFeel_KX9_Signed_Double::HandleEvent(int event, CUIState_KX9* state, int& refresh, int& editingCode)
{
    // The signed rules; every change is applied at once (the fixed-point values are never network
    // parameters).
    return CFeel_KX9_Signed::HandleEvent(event, state, refresh, editingCode);
}

// ---- octets ----

void CFeel_KX9_Octets::Attach(CUIStateMachine* stateMachine, CCfgMgr_KX9* configManager)
{
    CFeel_KX9::Attach(stateMachine, configManager);
    _selectedOctet = 0;
}

namespace {

// The adjust events that the locked copies (default and DHCP addresses, default mask) ignore.
bool IsAdjustEdit(int event)
{
    return (event >= kEvAdjustUpPress && event <= kEvAdjustUpRelease) ||
           (event >= kEvAdjustDownPress && event <= kEvAdjustDownRelease);
}

}  // namespace

// _selectedOctet is the cursor. At 0 the item is only shown, 1 to 4 pick an octet, and 5 is a
// position past the last octet from which select or adjust leaves editing.
CUIState_KX9* CFeel_KX9_Octets::HandleEvent(int event, CUIState_KX9* state, int& refresh, int& editingCode)
{
    refresh = editingCode = 0;
    auto* param = dynamic_cast<CParam_Octets*>(ParamOf(state));
    const eParam_t id = param != nullptr ? param->GetParamID() : 0;
    CUIState_KX9* next = state;
    // The two IP address items take no adjust edits but still report the cursor.
    if ((id == eParamID_IPAddress_1 || id == eParamID_IPAddress_2) && IsAdjustEdit(event)) {
        editingCode = _selectedOctet;
        return state;
    }
    const int cursor = _selectedOctet;
    switch (event) {
        case kEvSelectNextPress:
        case kEvSelectNextRepeat:
            // At 0, select moves to the next item; at 5 it moves on and resets the cursor;
            // otherwise the cursor advances, so 4 becomes 5.
            if (cursor == 0) {
                next = Next(state);
            } else if (cursor == 5) {
                next = Next(state);
                _selectedOctet = 0;
                refresh = 1;
            } else {
                ++_selectedOctet;
                refresh = 1;
            }
            break;
        case kEvSelectPrevPress:
        case kEvSelectPrevRepeat:
            // At 1, stepping back leaves editing and rereads the stored value. Apply has already
            // written applied edits, so only unapplied network edits are lost.
            if (cursor == 0) {
                next = Prev(state);
            } else if (cursor == 1) {
                _selectedOctet = 0;
                if (param != nullptr)
                    param->ReadValueFromConfig();  // the edit is dropped
                refresh = 1;
            } else if (cursor == 5) {
                _selectedOctet = 4;
                refresh = 1;
            } else {
                --_selectedOctet;
                refresh = 1;
            }
            break;
        case kEvAdjustUpPress:
        case kEvAdjustDownPress:
            // At 0 an adjust press starts editing at octet 1, and at 5 it ends editing without
            // changing item. Otherwise it changes the octet under the cursor.
            if (cursor == 0) {
                _selectedOctet = 1;
            } else if (cursor == 5) {
                _selectedOctet = 0;
            } else if (param != nullptr) {
                if (event == kEvAdjustUpPress)
                    param->IncrementOctet(cursor);
                else
                    param->DecrementOctet(cursor);
                ApplyUnlessNetwork(param);
            }
            refresh = 1;
            break;
        case kEvAdjustUpRepeat:
        case kEvAdjustDownRepeat:
            // Repeats use the same ten-per-level step growth as signed values.
            CountRepeat();
            if (param != nullptr) {
                if (event == kEvAdjustUpRepeat)
                    param->StepOctetUp(cursor, _stepLevel);
                else
                    param->StepOctetDown(cursor, _stepLevel);
                ApplyUnlessNetwork(param);
            }
            refresh = 1;
            break;
        case kEvAdjustUpRelease:
        case kEvAdjustDownRelease: ClearRepeat(); break;
        case kEvBothAdjustPress:
            if (param != nullptr) {
                param->ResetToDefault();
                ApplyUnlessNetwork(param);
            }
            refresh = 1;
            break;
        default: break;
    }
    // The cursor goes out as editingCode on every path that reaches here; it is 0 when not
    // editing.
    editingCode = _selectedOctet;
    return next;
}

CUIState_KX9* CFeel_KX9_Octets_Mask::HandleEvent(int event, CUIState_KX9* state, int& refresh, int& editingCode)
{
    refresh = editingCode = 0;
    auto* param = dynamic_cast<CParam_Octets_Mask*>(ParamOf(state));
    CUIState_KX9* next = state;
    // Mask items move one item per select repeat, and SubnetMask_1 ignores adjust edits.
    if (Navigate(event, state, false, next))
        return next;
    if (param == nullptr || (param->GetParamID() == eParamID_SubnetMask_1 && IsAdjustEdit(event)))
        return state;
    switch (event) {
        case kEvAdjustUpPress:
        // A press reports editing code 5 and falls through, so a press and a repeat both shift the
        // mask by one: +1 for up, -1 for down.
        case kEvAdjustDownPress: editingCode = 5; [[fallthrough]];
        case kEvAdjustUpRepeat:
        case kEvAdjustDownRepeat:
            param->ShiftMask(event == kEvAdjustUpPress || event == kEvAdjustUpRepeat ? 1 : -1);
            break;
        case kEvAdjustUpRelease:
        case kEvAdjustDownRelease: ClearRepeat(); return state;
        case kEvBothAdjustPress: param->ResetToDefault(); break;
        default: return state;
    }
    ApplyUnlessNetwork(param);
    refresh = 1;
    return state;
}

CUIState_KX9* CFeel_KX9_Octets_Readonly::HandleEvent(int event, CUIState_KX9* state, int& refresh, int& editingCode)
{
    return ReadOnlyItem(event, state, refresh, editingCode);
}

CUIState_KX9* CFeel_KX9_32CharString::HandleEvent(int event, CUIState_KX9* state, int& refresh, int& editingCode)
{
    refresh = editingCode = 0;
    CUIState_KX9* next = state;
    if (Navigate(event, state, true, next))
        return next;
    // Adjust presses only redraw; the text is never edited here.
    if (event == kEvAdjustUpPress || event == kEvAdjustDownPress)
        refresh = 1;
    return state;
}

// ---- texts ----

void CFeel_KX9_String::Attach(CUIStateMachine* stateMachine, CCfgMgr_KX9* configManager)
{
    // Both the feel's cursor and the shared display cursor start outside editing.
    CFeel_KX9::Attach(stateMachine, configManager);
    _cursor = kNotEditing;
    _shared.SetCursor(kNotEditing);
}

void CFeel_KX9_String::EnterItem(CParam_String* param)
{
    // A negative cursor means not editing and is left alone. A cursor past the new item's text
    // ends editing, as with a cursor of 8 on a five-character text.
    if (param == nullptr || _cursor < 0)
        return;
    std::string text;
    param->GetEditBuffer(text);
    if (_cursor >= int(text.size())) {
        _cursor = kNotEditing;
        _shared.SetCursor(kNotEditing);
    }
}

CUIState_KX9* CFeel_KX9_String::MoveRight(CUIState_KX9* state, CParam_String* param)
{
    // When not editing, select moves to the next item. When editing, an ExtendAtCursor answer of 0
    // only moves the cursor; any other answer is applied, and 3 also ends editing and moves on.
    // Reaching the maximum length ends editing: with a maximum of 16, cursor 15 advances to 16 and
    // leaves.
    if (_cursor == kNotEditing)
        return Next(state);
    ++_cursor;
    if (_cursor < param->GetMaxLength()) {
        const int r = param->ExtendAtCursor(_cursor);
        if (r == 0) {
            _shared.SetMoved(1);
            return state;
        }
        Apply(param);  // a placeholder was appended
        if (r == 3) {
            _cursor = kNotEditing;
            return Next(state);
        }
        return state;
    }
    _cursor = kNotEditing;
    return Next(state);
}

CUIState_KX9* CFeel_KX9_String::MoveLeft(CUIState_KX9* state, CParam_String* param)
{
    if (_cursor == kNotEditing)
        return Prev(state);
    --_cursor;
    // Dropping below the minimum length ends editing: placeholders are trimmed and the text
    // applied before moving to the previous item.
    if (_cursor < param->GetMinLength()) {
        _cursor = kNotEditing;
        param->TrimPlaceholders();
        Apply(param);
        return Prev(state);
    }
    _shared.SetMoved(1);
    return state;
}

void CFeel_KX9_String::Adjust(int event, CParam_String* param)
{
    // The first adjust while not editing only starts editing at position 0. Later ones step the
    // character under the cursor and apply it, forward for up press or up held and back otherwise.
    if (_cursor < 0) {
        _cursor = 0;
        _shared.SetMoved(1);
        return;
    }
    if (event == kEvAdjustUpPress || event == kEvAdjustUpHeld)
        param->NextCharacter(_cursor);
    else
        param->PreviousCharacter(_cursor);
    Apply(param);
}

CUIState_KX9* CFeel_KX9_String::HandleEvent(int event, CUIState_KX9* state, int& refresh, int& editingCode)
{
    // Every event starts with editingCode 6, a cleared move flag and refresh set; release and
    // unhandled events clear refresh again.
    editingCode = 6;
    _shared.SetMoved(0);
    refresh = 1;
    auto* param = dynamic_cast<CParam_String*>(ParamOf(state));
    // A MAC address, or a shown item that is not text, is only displayed: select moves and adjust
    // does nothing.
    const bool mac = param == nullptr || param->GetConfigParamID() == eParamID_MACAddress;
    CUIState_KX9* next = state;
    switch (event) {
        case kEvSelectNextPress:
        case kEvSelectNextRepeat:
            if (mac) {
                next = Next(state);  // shown, never edited: select only moves on
            } else {
                next = MoveRight(state, param);
                // Whenever the item changes, placeholders are trimmed and the text applied.
                if (next != state) {
                    param->TrimPlaceholders();
                    Apply(param);
                }
            }
            break;
        case kEvSelectPrevPress:
        case kEvSelectPrevRepeat:
            if (mac) {
                next = Prev(state);
            } else {
                next = MoveLeft(state, param);
                if (next != state) {
                    param->TrimPlaceholders();
                    Apply(param);
                }
            }
            break;
        case kEvAdjustUpPress:
        case kEvAdjustDownPress:
            if (!mac)
                Adjust(event, param);
            break;
        case kEvAdjustUpHeld:
        case kEvAdjustDownHeld:
            // An adjust happens every s_repeatPeriod held frames, and every sixth adjust changes
            // the period: 10 becomes 5, and 5 becomes 2. After a release, six adjusts come every
            // 10 frames, the next six every 5, and then one every 2.
            if (!mac && ++s_heldCounter >= s_repeatPeriod) {
                s_heldCounter = 0;
                if (++s_repeatCount > 5) {
                    s_repeatCount = 0;
                    s_repeatPeriod = s_repeatPeriod < 10 ? 2 : 5;
                }
                Adjust(event, param);
            }
            break;
        case kEvAdjustUpRelease:
        case kEvAdjustDownRelease:
            s_repeatCount = 0;
            s_heldCounter = 0;
            s_repeatPeriod = 10;
            refresh = 0;
            break;
        default: refresh = 0; break;
    }
    // The display cursor follows the feel's cursor except on display-only items.
    if (!mac)
        _shared.SetCursor(_cursor);
    return next;
}
