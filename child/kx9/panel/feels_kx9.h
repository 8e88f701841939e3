// The feels of the parameter kinds: what a button event does to the item on the display. Each
// returns the state to show next (the same state when nothing moves) and sets the refresh flag and
// the editing code for the look. A changed value is applied at once (hardware, then the
// configuration) unless it is a network parameter, which is written when its item is left.
#pragma once

#include "child/kx9/panel/feel.h"
#include "child/kx9/panel/string_edit_cursor.h"

class CParam_String;

// Status pages: select or adjust go back to the last menu item; the status button steps the mode.
class CFeel_KX9_Status : public CFeel_KX9 {
public:
    CUIState_KX9* HandleEvent(int event, CUIState_KX9* state, int& refresh, int& editingCode) override;
};

class CFeel_KX9_Enum : public CFeel_KX9 {
public:
    CUIState_KX9* HandleEvent(int event, CUIState_KX9* state, int& refresh, int& editingCode) override;
    // The remote button: on the Remote Control item it steps the setting. refresh is set whenever
    // the state has a parameter.
    void HandleRemote(CUIState_KX9* state, int& refresh);
};

class CFeel_KX9_Signed : public CFeel_KX9 {
public:
    CUIState_KX9* HandleEvent(int event, CUIState_KX9* state, int& refresh, int& editingCode) override;
    // Steps by 1, 10 or 100 for step level 0, 1 or 2 (any other level counts as 0), landing on a
    // multiple of the step within the parameter's limits. Answers 1.
    virtual int StepUp(CParam_KX9* param, int stepLevel);
    virtual int StepDown(CParam_KX9* param, int stepLevel);
};

// The serial number: select moves one item per press or repeat; nothing else.
class CFeel_KX9_Signed_Readonly : public CFeel_KX9_Signed {
public:
    CUIState_KX9* HandleEvent(int event, CUIState_KX9* state, int& refresh, int& editingCode) override;
};

// IP addresses: a cursor on the octet being edited (0 none, 1-4 an octet, 5 after the fourth).
class CFeel_KX9_Octets : public CFeel_KX9 {
public:
    CUIState_KX9* HandleEvent(int event, CUIState_KX9* state, int& refresh, int& editingCode) override;
    void Attach(CUIStateMachine* stateMachine, CCfgMgr_KX9* configManager) override;
    void SetSelectedOctet(int octet) { _selectedOctet = octet; }
    int GetSelectedOctet() const { return _selectedOctet; }

protected:
    int _selectedOctet = 0;
};

class CFeel_KX9_Octets_Mask : public CFeel_KX9_Octets {
public:
    CUIState_KX9* HandleEvent(int event, CUIState_KX9* state, int& refresh, int& editingCode) override;
};

// The software version: select moves one item per press or repeat; nothing else.
class CFeel_KX9_Octets_Readonly : public CFeel_KX9_Octets {
public:
    CUIState_KX9* HandleEvent(int event, CUIState_KX9* state, int& refresh, int& editingCode) override;
};

// Navigation only; adjust presses ask for a redraw.
class CFeel_KX9_32CharString : public CFeel_KX9 {
public:
    CUIState_KX9* HandleEvent(int event, CUIState_KX9* state, int& refresh, int& editingCode) override;
};

// Signed fixed-point values (proc amp): the signed feel's accelerated steps, every change applied.
class CFeel_KX9_Signed_Double : public CFeel_KX9_Signed {
public:
    CUIState_KX9* HandleEvent(int event, CUIState_KX9* state, int& refresh, int& editingCode) override;
};

// Texts edited in place: select moves the cursor, adjust cycles the character under it; moving
// past either end leaves the item. The MAC address is shown, never edited.
class CFeel_KX9_String : public CFeel_KX9 {
public:
    static constexpr int kNotEditing = -10;

    CUIState_KX9* HandleEvent(int event, CUIState_KX9* state, int& refresh, int& editingCode) override;
    void Attach(CUIStateMachine* stateMachine, CCfgMgr_KX9* configManager) override;
    // On entering a text item: a kept cursor at or past the end of its text (shortened meanwhile
    // by a remote set) ends the edit.
    void EnterItem(CParam_String* param);
    int GetCursor() const { return _cursor; }

private:
    CUIState_KX9* MoveRight(CUIState_KX9* state, CParam_String* param);
    CUIState_KX9* MoveLeft(CUIState_KX9* state, CParam_String* param);
    void Adjust(int event, CParam_String* param);

    int _cursor = kNotEditing;
    CStringEditCursor _shared;

    static inline int s_repeatPeriod = 10;
    static inline int s_heldCounter = 0;
    static inline int s_repeatCount = 0;
};
