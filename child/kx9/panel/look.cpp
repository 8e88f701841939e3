/*
 * Draws one menu item on a display it owns. Refresh lays out three windows, writes the menu number
 * and the label from the menu text table, then calls the subclass's FormatValue for the value text
 * and font, which DrawValue writes. Blinking pairs IsBlinkDue, which ends a phase on the monotonic
 * clock, with BlinkToggle, which either clears the value window or redraws the value.
 */
#include "child/kx9/panel/look.h"

#include "child/kx9/display/noritake.h"
#include "pantry/config/timeval.h"
#include "params/menu_text.h"
#include "params/param.h"
#include "platform/clock.h"

#include <cstdio>
#include <cstring>

namespace {

// The monotonic clock as seconds and microseconds: blink phases are intervals, not stamps a user
// sees.
struct timeval MonotonicNow()
{
    const uint64_t ns = plat::MonotonicNs();
    struct timeval tv;
    // Splits nanoseconds into the two fields: 1,500,000,000 ns gives 1 s and 500000 us.
    tv.tv_sec = static_cast<time_t>(ns / 1000000000u);
    tv.tv_usec = static_cast<suseconds_t>((ns % 1000000000u) / 1000u);
    return tv;
}

// Copies at most max characters of text into out (max + 1 bytes).
void CopyCut(char* out, const char* text, int max)
{
    // A null text yields an empty string; out always gets a terminator, so it needs max + 1 bytes.
    int n = 0;
    for (; text && n < max && text[n] != '\0'; ++n)
        out[n] = text[n];
    out[n] = '\0';
}

}  // namespace

CLook_Editing::CLook_Editing() : _display(new CNoritake()) {}

CLook_Editing::~CLook_Editing() { delete _display; }

void CLook_Editing::DefineWindows()
{
    // Row 0 is split 28 + 112 dots between number and label; window 3 takes the whole 140-dot
    // second row.
    _display->DefineWindow(1, 0, 0, 28, 1);
    _display->DefineWindow(2, 28, 0, 112, 1);
    _display->DefineWindow(3, 0, 1, 140, 1);
}

void CLook_Editing::Clear() { _display->Clear(); }

void CLook_Editing::Refresh()
{
    DefineWindows();
    FormatMenuNumber(_param ? _param->GetParamID() : 0);
    // GetLabel copies at most 31 characters into this buffer; SetLabelText then cuts the label to
    // 20.
    char label[32] = {};
    GetLabel(label);
    SetLabelText(label);
    // A full refresh starts without an editing code, so the value is formatted as not being
    // edited.
    _editingCode = 0;
    FormatValue();
    Draw();
}

void CLook_Editing::Draw()
{
    _display->SetFontWidth(3);
    _display->SelectWindow(1);
    _display->ClearWindow();
    _display->Write(_numberText);
    _display->SetFontWidth(1);
    _display->SelectWindow(2);
    _display->ClearWindow();
    _display->Write(_labelText);
    DrawValue();
}

void CLook_Editing::ResetText()
{
    std::memset(_numberText, ' ', kNumberChars);
    _numberText[kNumberChars] = '\0';
    std::memset(_labelText, ' ', kLabelChars);
    _labelText[kLabelChars] = '\0';
    std::memset(_valueText, ' ', kValueChars);
    _valueText[kValueChars] = '\0';
}

void CLook_Editing::GetLabel(char* buffer)
{
    if (!buffer)
        return;
    const MenuTextRow* row = FindMenuRow(_param ? _param->GetParamID() : 0);
    CopyCut(buffer, row && row->label ? row->label : "No string!", 31);
}

void CLook_Editing::SetEditing(int editingCode)
{
    _editingCode = editingCode;
    FormatValue();
    DrawValue();
}

void CLook_Editing::DrawValue()
{
    _display->SelectWindow(3);
    _display->ClearWindow();
    if (_big) {
        _display->SetFontWidth(2);
        _display->SetMagnify(2, 1);
    } else {
        _display->SetFontWidth(1);
        _display->SetMagnify(1, 1);
    }
    _display->Write(_valueText);
    // Restarting the stamp here makes the shown phase begin at this draw.
    if (_editingCode != 0)
        RestartBlinkTimer();
    // The double-width magnification is undone after the write so later text is not enlarged.
    if (_big)
        _display->SetMagnify(1, 1);
}

void CLook_Editing::BlinkToggle()
{
    if (_hidden == 1) {
        // Showing goes through SetEditing(0), which stores editing code 0 before formatting and
        // drawing, so this redraw does not restart the blink stamp.
        SetEditing(0);
        _hidden = 0;
    } else {
        _display->SelectWindow(3);
        _display->ClearWindow();
        _hidden = 1;
    }
}

bool CLook_Editing::IsBlinkDue()
{
    struct timeval now = MonotonicNow();
    struct timeval stamp = _blinkStamp;
    struct timeval since;
    TimevalSubtract(&since, &now, &stamp);
    // Microseconds matter only while the seconds are zero: hidden for 0.25 s is due, shown for 0.5
    // s is not, and any elapsed whole second is due in either phase.
    const bool due =
        since.tv_sec > 0 || (_hidden == 1 && since.tv_usec > 200000) || (_hidden == 0 && since.tv_usec > 800000);
    if (due)
        _blinkStamp = now;
    return due;
}

void CLook_Editing::RestartBlinkTimer() { _blinkStamp = MonotonicNow(); }

const MenuTextRow* CLook_Editing::FindMenuRow(eParam_t paramID)
{
    // Two passes, so an exact ID match wins over an earlier row that only shares the upper 16
    // bits, which the second pass accepts.
    for (int i = 0; i < kMenuTextRowCount; ++i)
        if (GetMenuTextRow(i)->paramID == paramID)
            return GetMenuTextRow(i);
    for (int i = 0; i < kMenuTextRowCount; ++i)
        if ((GetMenuTextRow(i)->paramID >> 16) == (paramID >> 16))
            return GetMenuTextRow(i);
    return GetMenuTextRow(0);
}

void CLook_Editing::FormatMenuNumber(eParam_t paramID)
{
    char text[16];
    // Each byte prints as 0-255, so the text can reach 7 characters and is cut to 5: bytes 12 and
    // 34 give "12.34", 255 and 255 give "255.2".
    std::snprintf(text, sizeof text, "%u.%u", static_cast<unsigned>((paramID >> 24) & 0xFF),
                  static_cast<unsigned>((paramID >> 16) & 0xFF));
    CopyCut(_numberText, text, kNumberChars);
}

void CLook_Editing::SetLabelText(const char* text) { CopyCut(_labelText, text, kLabelChars); }

void CLook_Editing::IntToText(int value, char* buffer)
{
    // The magnitude in unsigned arithmetic: negating the most negative value would overflow.
    uint32_t magnitude = value < 0 ? 0u - static_cast<uint32_t>(value) : static_cast<uint32_t>(value);
    int n = 0;
    do {
        // Digits come out least significant first and the sign last, then the buffer is reversed:
        // -42 builds "24-" and becomes "-42"; zero still writes one digit through the do-while.
        buffer[n++] = static_cast<char>('0' + magnitude % 10u);
        magnitude /= 10u;
    } while (magnitude != 0);
    if (value < 0)
        buffer[n++] = '-';
    buffer[n] = '\0';
    ReverseText(buffer, n);
}

void CLook_Editing::ReverseText(char* text, int length)
{
    // Lengths 0 and 1 swap nothing.
    for (int i = 0, j = length - 1; i < j; ++i, --j) {
        const char t = text[i];
        text[i] = text[j];
        text[j] = t;
    }
}

void CLook_Editing::SetValueTextNormal(const char* text)
{
    CopyCut(_valueText, text, kValueChars);
    _big = 0;
}

void CLook_Editing::SetValueTextLarge(const char* text)
{
    CopyCut(_valueText, text, kBigValueChars);
    // _big makes DrawValue use the big font at double magnification.
    _big = 1;
}
