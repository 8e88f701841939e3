/*
 * Value looks for enumeration, signed, percentage, fixed-point, address and long-text parameters.
 * Each FormatValue turns the value into text through GetValueText and stores it with
 * SetValueTextNormal or SetValueTextLarge. DrawValue, and for addresses BlinkToggle, then write it
 * to the display, blinking the edited octet in window 4. Each value reader first tries the
 * matching parameter class by dynamic_cast, then falls back to the generic integer value, and to 0
 * without a parameter. Register items, audio levels, the serial number and the DHCP address and
 * mask get special texts.
 */
#include "child/kx9/panel/look_values.h"

#include "child/kx9/display/noritake.h"
#include "params/menu_text.h"
#include "params/param_enum.h"
#include "params/param_numeric.h"
#include "params/param_octets.h"
#include "params/param_string.h"
#include "platform/clock.h"
#include "qrb6projects/classes/serial_number.h"

#include <cstdio>
#include <cstring>

namespace {

// These are parameter IDs compared with _param's ID. The three register items and factory settings
// are drawn in normal size, every other enumeration large.
constexpr eParam_t kRegister1 = 0x5B000000u;
constexpr eParam_t kRegister2 = 0x5C000000u;
constexpr eParam_t kRegister3 = 0x5D000000u;
constexpr eParam_t kFactorySettings = 0x63000000u;
constexpr eParam_t kAudioLevelFirst = eParamID_AudioLevelChannel1;
constexpr eParam_t kAudioLevelLast = eParamID_AudioLevelChannel8;
constexpr eParam_t kSerialNumber = eParamID_SerialNumber;
constexpr eParam_t kDhcpAddress = eParamID_IPAddress_2;
constexpr eParam_t kDhcpMask = eParamID_SubnetMask_2;

// A null parameter gives ID 0.
eParam_t IdOf(CParam* param) { return param ? param->GetParamID() : 0; }

}  // namespace

// ---- enumerations ----

CLook_Enum::CLook_Enum(CParam* param) { SetParam(param); }
CLook_Enum::~CLook_Enum() = default;

void CLook_Enum::FormatValue()
{
    char text[32] = {};
    GetValueText(text);
    const eParam_t id = IdOf(_param);
    if (id == kRegister1 || id == kRegister2 || id == kRegister3 || id == kFactorySettings)
        SetValueTextNormal(text);
    else
        SetValueTextLarge(text);
}

void CLook_Enum::GetValueText(char* buffer)
{
    if (!buffer)
        return;
    const eParam_t id = IdOf(_param);
    if (id == kRegister1 || id == kRegister2 || id == kRegister3) {
        // Register items show this instruction instead of an option name.
        std::snprintf(buffer, 32, "%s", "UP=Recall, DWN=Store");
        return;
    }
    const MenuTextRow* row = FindMenuRow(id);
    const int count = CountValueTexts(row);
    auto* e = dynamic_cast<CParam_Enum*>(_param);
    // CParam_Enum's value first, else the generic integer, else 0.
    const int value = e ? e->GetValue() : (_param ? _param->GetIntValue() : 0);
    // A value outside the counted option texts, negative ones included, shows "Invalid (" with the
    // number's text instead of an option.
    if (value >= 0 && value < count) {
        std::snprintf(buffer, 32, "%s", row->options[value]);
    } else {
        char number[12];
        IntToText(value, number);
        std::snprintf(buffer, 32, "Invalid (%s)", number);
    }
}

int CLook_Enum::CountValueTexts(const MenuTextRow* row)
{
    int n = 0;
    // Counting stops at the first null or empty option text and at 34. A null row counts 0, which
    // makes every value invalid.
    while (row && n < 34 && row->options[n] != nullptr && row->options[n][0] != '\0')
        ++n;
    return n;
}

// ---- signed numbers, audio levels, the serial number ----

CLook_Signed::CLook_Signed(CParam* param) { SetParam(param); }
CLook_Signed::~CLook_Signed() = default;

int CLook_Signed::SignedValue()
{
    if (auto* s = dynamic_cast<CParam_Signed*>(_param))
        return s->GetValue();
    if (auto* r = dynamic_cast<CParam_Signed_Readonly*>(_param))
        return r->GetValue();
    return _param ? _param->GetIntValue() : 0;
}

void CLook_Signed::FormatValue()
{
    const eParam_t id = IdOf(_param);
    char text[40] = {};
    // Audio levels are the IDs from channel 1 through channel 8 inclusive. The serial number goes
    // through FormatSerialNumber. Any other ID shows its integer text through SetValueTextBig,
    // which subclasses override.
    if (id >= kAudioLevelFirst && id <= kAudioLevelLast) {
        FormatAudioLevel(SignedValue(), text);
        SetValueTextLarge(text);
    } else if (id == kSerialNumber) {
        SetValueTextLarge(FormatSerialNumber(SignedValue()).c_str());
    } else {
        GetValueText(text);
        SetValueTextBig(text);
    }
}

void CLook_Signed::GetValueText(char* buffer)
{
    if (buffer)
        IntToText(SignedValue(), buffer);
}

void CLook_Signed::SetValueText(const char* text) { SetValueTextNormal(text); }
void CLook_Signed::SetValueTextBig(const char* text) { SetValueTextLarge(text); }

void CLook_Signed::FormatAudioLevel(int halfDecibels, char* buffer)
{
    // The magnitude in unsigned arithmetic, so the most negative value has one too.
    const uint32_t v =
        halfDecibels < 0 ? 0u - static_cast<uint32_t>(halfDecibels) : static_cast<uint32_t>(halfDecibels);
    // Example: -7 half decibels gives v 7, whole 3 and half (7 × 5) % 10 = 5, so "-3.5dB"; 4 gives
    // "+2.0dB". Only 0 takes the second branch, giving "+0dB".
    const uint32_t whole = v / 2u;
    // The product is taken in 64 bits, so v × 5 cannot wrap even for the largest magnitude.
    const uint32_t half = static_cast<uint32_t>((uint64_t(v) * 5u) % 10u);
    if (whole != 0 || half != 0)
        std::snprintf(buffer, 20, "%c%u.%udB", halfDecibels < 0 ? '-' : '+', whole, half);
    else
        std::snprintf(buffer, 20, "%c%udB", halfDecibels < 0 ? '-' : '+', whole);
}

// ---- percentages ----

CLook_Percentage::CLook_Percentage(CParam* param) : CLook_Signed(param) {}
CLook_Percentage::~CLook_Percentage() = default;

void CLook_Percentage::SetValueText(const char* text)
{
    // Appends a space and a percent sign, e.g. "75" becomes "75 %".
    char t[48];
    std::snprintf(t, sizeof t, "%s %%", text);
    SetValueTextNormal(t);
}

void CLook_Percentage::SetValueTextBig(const char* text)
{
    char t[48];
    std::snprintf(t, sizeof t, "%s %%", text);
    SetValueTextLarge(t);
}

// ---- fixed-point numbers ----

CLook_Signed_Double::CLook_Signed_Double(CParam* param, const char* unit) : CLook_Signed(param), _unit(unit) {}
CLook_Signed_Double::~CLook_Signed_Double() = default;

void CLook_Signed_Double::FormatValue()
{
    char text[kValueChars + 1] = {};
    GetValueText(text);
    // Always stored large, unlike CLook_Signed, which picks the size by ID.
    SetValueTextBig(text);
}

void CLook_Signed_Double::GetValueText(char* buffer)
{
    if (!buffer)
        return;
    auto* d = dynamic_cast<CParam_Signed_Double*>(_param);
    const double value = d ? d->GetValueAsDouble() : (_param ? _param->GetIntValue() : 0);
    const int divisor = d ? d->GetDivisor() : 1;
    const char* unit = _unit ? _unit : "";
    const size_t size = kValueChars + 1;
    // The divisor picks the decimals: 10 gives one, 100 two, 1000 four, e.g. 12.5 at divisor 10
    // prints "12.5 " then the unit. Other divisors use a 10-wide, six-decimal field. A parameter
    // that is not fixed-point has divisor 1 and no decimals, and a null unit leaves just the
    // trailing space.
    switch (divisor) {
        case 1: std::snprintf(buffer, size, "%0.0f %s", value, unit); break;
        case 10: std::snprintf(buffer, size, "%#0.1f %s", value, unit); break;
        case 100: std::snprintf(buffer, size, "%#0.2f %s", value, unit); break;
        case 1000: std::snprintf(buffer, size, "%#0.4f %s", value, unit); break;
        default: std::snprintf(buffer, size, "%#10f %s", value, unit); break;
    }
}

// ---- addresses and masks ----

CLook_Octets::CLook_Octets(CParam* param) { SetParam(param); }
CLook_Octets::~CLook_Octets() = default;

uint32_t CLook_Octets::Value()
{
    if (auto* o = dynamic_cast<CParam_Octets*>(_param))
        return o->GetValue();
    return _param ? static_cast<uint32_t>(_param->GetIntValue()) : 0u;
}

bool CLook_Octets::ShowsNoDhcpServer()
{
    const eParam_t id = IdOf(_param);
    // Only the DHCP address or mask with value 0 qualifies. DrawValue then writes "No DHCP Server"
    // instead of the address, and BlinkToggle does nothing.
    return (id == kDhcpAddress || id == kDhcpMask) && Value() == 0;
}

void CLook_Octets::FormatValue()
{
    // 16 bytes: four 3-character octets, three dots and the terminator.
    char text[16];
    GetValueText(text);
    SetValueTextNormal(text);
}

void CLook_Octets::OctetToText(uint32_t octet, char* three)
{
    // Right-aligned in three characters with leading zeros blanked: 5 gives "  5", 40 " 40", 192
    // "192". A zero tens digit is kept when the hundreds digit is not zero, so 105 gives "105".
    const uint32_t hundreds = (octet / 100u) % 10u;
    const uint32_t tens = (octet / 10u) % 10u;
    three[0] = hundreds == 0 ? ' ' : static_cast<char>('0' + hundreds);
    three[1] = hundreds == 0 && tens == 0 ? ' ' : static_cast<char>('0' + tens);
    three[2] = static_cast<char>('0' + octet % 10u);
}

void CLook_Octets::GetValueText(char* buffer)
{
    if (!buffer)
        return;
    const uint32_t v = Value();
    for (int i = 0; i < 4; ++i) {
        OctetToText((v >> (24 - 8 * i)) & 0xFFu, buffer + 4 * i);
        buffer[4 * i + 3] = i < 3 ? '.' : '\0';
    }
}

void CLook_Octets::GetOctetText(int octet, char* three)
{
    // Codes 2 to 4 select the second to fourth octet; 1 and any other code select the first.
    const int shift = octet == 2 ? 16 : octet == 3 ? 8 : octet == 4 ? 0 : 24;
    OctetToText((Value() >> shift) & 0xFFu, three);
}

void CLook_Octets::DrawValue()
{
    _display->SelectWindow(3);
    _display->ClearWindow();
    _display->SetFontWidth(1);
    if (ShowsNoDhcpServer()) {
        _display->Write("No DHCP Server");
        return;
    }
    _display->Write(_valueText);
    if (_editingCode != 0)
        RestartBlinkTimer();
}

void CLook_Octets::BlinkToggle()
{
    if (ShowsNoDhcpServer())
        return;
    if (_hidden == 0) {
        HideOctet(_editingCode);
        _hidden = 1;
    } else {
        ShowOctet(_editingCode);
        _hidden = 0;
    }
}

void CLook_Octets::DefineOctetWindow(int code)
{
    // Each group spans 28 dots (4 characters of 7) and its digits 21, so code 3 starts at dot 56.
    // Other codes select the whole row.
    if (code >= 1 && code <= 4)
        _display->DefineWindow(4, 28 * (code - 1), 1, 21, 1);
    else
        _display->DefineWindow(4, 0, 1, 140, 1);
    _display->SelectWindow(4);
}

void CLook_Octets::HideOctet(int code)
{
    // Codes outside 0 to 5 are treated as 0. Codes 0 and 5 select the whole row, which is not
    // cleared.
    if (code < 0 || code > 5)
        code = 0;
    DefineOctetWindow(code);
    if (code != 0)
        _display->ClearWindow();
}

void CLook_Octets::ShowOctet(int code)
{
    if (code < 0 || code > 5)
        code = 0;
    DefineOctetWindow(code);
    _display->SetFontWidth(1);
    // Codes 0 and 5 rewrite the whole address and leave the blink timer as it is.
    if (code == 0 || code == 5) {
        char text[16];
        GetValueText(text);
        _display->Write(text);
        return;
    }
    char three[4] = {};
    GetOctetText(code, three);
    _display->Write(three);
    RestartBlinkTimer();
}

// ---- the long-text kind ----

CLook_32CharString::CLook_32CharString(CParam* param) { SetParam(param); }
CLook_32CharString::~CLook_32CharString() = default;

void CLook_32CharString::DefineWindows() { CLook_Editing::DefineWindows(); }

void CLook_32CharString::GetValueText(char* buffer)
{
    if (!buffer)
        return;
    auto* p = dynamic_cast<CParam_32CharString*>(_param);
    // The value is shown as the integer text of GetValue.
    IntToText(p ? static_cast<int>(p->GetValue()) : (_param ? _param->GetIntValue() : 0), buffer);
}

void CLook_32CharString::FormatValue()
{
    char text[12];
    GetValueText(text);
    SetValueTextNormal(text);
}

void CLook_32CharString::DrawValue()
{
    // Window 3 is widened to 210 dots for font width 0.
    _display->DefineWindow(3, 0, 1, 210, 1);
    _display->SelectWindow(3);
    _display->ClearWindow();
    _display->SetFontWidth(0);
    _display->SetMagnify(1, 1);
    // Texts of 24 characters or more are cut to their first 22 and marked with '>'. A 30-character
    // text thus shows 23 characters, which fill text with its terminator.
    if (std::strlen(_valueText) < 24) {
        _display->Write(_valueText);
    } else {
        char text[24];
        std::snprintf(text, sizeof text, "%.22s>", _valueText);
        _display->Write(text);
    }
}

void CLook_32CharString::ScrollValue()
{
    _display->SelectWindow(3);
    _display->ClearWindow();
    _display->SetFontWidth(0);
    _display->SetMagnify(1, 1);
    // Writes the full text with horizontal scroll and blocks the caller for 1000 ms, then redraws
    // the cut form through DrawValue.
    _display->SetHorizontalScroll(3);
    _display->Write(_valueText);
    plat::SleepMs(1000);
    DrawValue();
}
