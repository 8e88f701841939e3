// Looks: the drawing side of the front-panel screens. A look turns a parameter into text and puts
// the text into windows of the display.
//
// CLook_Editing is the look of every menu item: window 1 the menu number (x 0, 28 dots,
// proportional font), window 2 the label from the menu text table (x 28, 112 dots, 7-dot cells) and
// window 3 the value on the second row (140 dots; 7-dot cells, or the big font: proportional at
// double width). Each parameter kind builds its value text in a subclass; the value blinks 800 ms
// shown and 200 ms hidden where the state machine asks for it, timed on the monotonic clock.
#pragma once

#include <sys/time.h>

#include "params/param_ids.h"

class CParam;
class CNoritake;
struct MenuTextRow;

class CLook {
public:
    CLook() = default;
    virtual ~CLook() = default;
    CLook(const CLook&) = delete;
    CLook& operator=(const CLook&) = delete;

    virtual void DefineWindows() = 0;
    virtual void Clear() = 0;
    virtual void Refresh() = 0;
    virtual void Draw() = 0;

protected:
    CParam* _param = nullptr;  // not owned
};

class CLook_KX9 : public CLook {
public:
    ~CLook_KX9() override = default;
    virtual void ResetText() = 0;
};

class CLook_Editing : public CLook_KX9 {
public:
    static constexpr int kNumberChars = 5;
    static constexpr int kLabelChars = 20;
    static constexpr int kValueChars = 34;
    static constexpr int kBigValueChars = 17;

    CLook_Editing();
    ~CLook_Editing() override;

    void DefineWindows() override;
    void Clear() override;
    // The full redraw: windows, number, label and value.
    void Refresh() override;
    void Draw() override;
    void ResetText() override;
    // The label of the parameter's menu row, or "No string!" when the row has none; a buffer of at
    // least 32 bytes. Without a buffer does nothing.
    virtual void GetLabel(char* buffer);
    // Builds the value text and chooses the font.
    virtual void FormatValue() = 0;
    // Stores the editing code, then formats and draws the value.
    virtual void SetEditing(int editingCode);
    virtual void DrawValue();
    // One change of the blink: hide the value, or show it freshly formatted.
    virtual void BlinkToggle();

    void SetParam(CParam* param) { _param = param; }
    // True (and the blink stamp restarted) when the current blink phase is over: more than 200 ms
    // hidden or 800 ms shown, or a whole second either way.
    bool IsBlinkDue();
    void RestartBlinkTimer();
    // The exact row of the ID, else the row of its menu number (upper 16 bits), else row 0.
    static const MenuTextRow* FindMenuRow(eParam_t paramID);
    // "major.minor" of the ID's upper two bytes, at most 5 characters.
    void FormatMenuNumber(eParam_t paramID);
    void SetLabelText(const char* text);
    // Decimal text of any 32-bit value, the most negative included (a buffer of 12 bytes).
    static void IntToText(int value, char* buffer);
    static void ReverseText(char* text, int length);

    int GetEditingCode() const { return _editingCode; }
    int IsHidden() const { return _hidden; }
    const char* GetNumberText() const { return _numberText; }
    const char* GetLabelText() const { return _labelText; }
    const char* GetValueText() const { return _valueText; }
    bool IsBig() const { return _big != 0; }

protected:
    // The value text in the normal font (at most 34 characters) or the big font (at most 17).
    void SetValueTextNormal(const char* text);
    void SetValueTextLarge(const char* text);

    int _editingCode = 0;
    struct timeval _blinkStamp {};
    int _hidden = 0;
    char _numberText[kNumberChars + 1] = {};
    char _labelText[kLabelChars + 1] = {};
    char _valueText[kValueChars + 1] = {};
    int _big = 0;
    CNoritake* _display;
};
