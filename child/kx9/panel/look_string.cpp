/*
 * Shows a text parameter. FormatValue copies the parameter's current string, cut to kValueChars
 * characters, into the value text, and DrawValue writes it into window 3. While a character is
 * edited, BlinkToggle alternates between clearing that character's cell and rewriting it from the
 * parameter's edit buffer, at the position held by the owned cursor object.
 */
#include "child/kx9/panel/look_string.h"

#include "child/kx9/display/noritake.h"
#include "child/kx9/panel/string_edit_cursor.h"
#include "params/param_string.h"

#include <cstdio>
#include <string>

CLook_String::CLook_String(CParam* param) : _cursor(new CStringEditCursor()) { SetParam(param); }

CLook_String::~CLook_String() { delete _cursor; }

void CLook_String::GetValueText(char* buffer)
{
    if (!buffer)
        return;
    std::string text;
    // Without a parameter the string stays empty, so the buffer gets an empty text.
    if (_param)
        _param->GetStringValue(text);
    std::snprintf(buffer, kValueChars + 1, "%s", text.c_str());
}

void CLook_String::FormatValue()
{
    char text[kValueChars + 1] = {};
    GetValueText(text);
    SetValueText(text);
}

void CLook_String::SetValueText(const char* text) { SetValueTextNormal(text); }
void CLook_String::SetValueTextBig(const char* text) { SetValueTextLarge(text); }

void CLook_String::DrawValue()
{
    _display->SelectWindow(3);
    _display->ClearWindow();
    _display->SetFontWidth(1);
    _display->Write(_valueText);
    // When editing and the cursor has moved, the cell under the cursor is cleared right after the
    // full text is written.
    if (_editingCode != 0) {
        RestartBlinkTimer();
        if (_cursor->GetMoved())
            HideCursorCell(_cursor->GetCursor());
    }
}

void CLook_String::BlinkToggle()
{
    if (_hidden == 0) {
        HideCursorCell(_cursor->GetCursor());
        _hidden = 1;
    } else {
        ShowCursorCell(_cursor->GetCursor());
        _hidden = 0;
    }
}

// Window 4 over the character cell of the position, or over the whole row when no character is
// edited.
void CLook_String::SelectCursorCell(int position)
{
    // Cells are 7 dots wide on row 1, so position 3 starts at dot 21.
    if (position >= 0)
        _display->DefineWindow(4, 7 * position, 1, 7, 1);
    else
        _display->DefineWindow(4, 0, 1, 140, 1);
    _display->SelectWindow(4);
}

void CLook_String::HideCursorCell(int position)
{
    SelectCursorCell(position);
    // A whole-row selection is not cleared, so a negative position leaves the text visible.
    if (position >= 0)
        _display->ClearWindow();
}

void CLook_String::ShowCursorCell(int position)
{
    SelectCursorCell(position);
    _display->SetFontWidth(1);
    if (position < 0) {
        char text[kValueChars + 1] = {};
        GetValueText(text);
        _display->Write(text);
        return;
    }
    // A remote change can shorten the text under a kept cursor: a position past the edit buffer
    // shows a blank cell.
    std::string buffer;
    // The character comes from the edit buffer, not the stored value, so an edit not yet stored
    // still shows.
    if (auto* s = dynamic_cast<CParam_String*>(_param))
        s->GetEditBuffer(buffer);
    const char cell[2] = {static_cast<size_t>(position) < buffer.size() ? buffer[static_cast<size_t>(position)] : ' ',
                          '\0'};
    _display->Write(cell);
    RestartBlinkTimer();
}
