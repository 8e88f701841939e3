// The look of a text item (kind 11: System Name, MAC Address): the text in window 3, and while a
// character is edited that character (at the shared edit cursor) blinks in window 4, a 7-dot cell.
#pragma once

#include "child/kx9/panel/look.h"

class CStringEditCursor;

class CLook_String : public CLook_Editing {
public:
    explicit CLook_String(CParam* param);
    ~CLook_String() override;

    void FormatValue() override;
    void DrawValue() override;
    void BlinkToggle() override;
    // The configuration's current text of the parameter (a buffer of 35 bytes).
    virtual void GetValueText(char* buffer);
    virtual void SetValueText(const char* text);
    virtual void SetValueTextBig(const char* text);

    void HideCursorCell(int position);
    void ShowCursorCell(int position);

private:
    void SelectCursorCell(int position);
    CStringEditCursor* _cursor;
};
