/*
 * Keeps a text parameter's value in an edit buffer: ReadValueFromConfig fills it, the cursor
 * methods edit it in place, and WriteValueToConfig hands it back. ExtendAtCursor appends '-'
 * placeholders, and TrimPlaceholders cuts them once GetEditState sees three trailing.
 * CParam_32CharString instead keeps an integer in the base's _value, checked and wrapped against
 * unsigned limits.
 */
#include "params/param_string.h"

#include <cstdint>

#include "pantry/config/config_value.h"
#include "params/config_access_kx9.h"
#include "params/param_descriptor.h"

namespace {

// The factory text of a text parameter; a factory value that is not a text gives the empty text.
std::string FactoryText(eParam_t paramID)
{
    // A factory value of another type fails the dynamic_cast and leaves the text empty.
    const StringValue* s = dynamic_cast<const StringValue*>(GetParamFactoryValue(paramID));
    std::string text;
    if (s != nullptr)
        const_cast<StringValue*>(s)->GetValue(text);
    return text;
}

bool InBuffer(const std::string& buffer, int position)
{
    return position >= 0 && static_cast<size_t>(position) < buffer.size();
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// CParam_String

CParam_String::CParam_String(eParam_t paramID, CConfigAccess_KX9* access, int userData)
    : CParam_KX9(paramID, 11, access, userData),
      _minLength(static_cast<int>(GetParamMinimum(paramID))),
      _maxLength(static_cast<int>(GetParamMaximum(paramID))),
      _factoryText(FactoryText(paramID))
{}

CParam_String::~CParam_String() = default;

int CParam_String::ReadValueFromConfig()
{
    _editBuffer.clear();
    if (_configAccess != nullptr)
        _configAccess->GetConfigParam(GetConfigParamID(), _editBuffer);
    return 1;
}

int CParam_String::WriteValueToConfig()
{
    if (_configAccess == nullptr)
        return 0;
    // The buffer goes out as a copy, placeholders included; the answer is 1 whatever
    // SetConfigParam reports.
    _configAccess->SetConfigParam(GetConfigParamID(), std::string(_editBuffer));
    return 1;
}

// The thrown object is a const char*, so a handler for std::exception does not catch it.
int CParam_String::GetValue() { throw "DEPRECATED METHOD"; }

void CParam_String::GetEditBuffer(std::string& out) const { out = _editBuffer; }

int CParam_String::SetEditBuffer(const std::string& text)
{
    _editBuffer = text;
    return 1;
}

int CParam_String::ResetToFactory()
{
    _editBuffer = FactoryText(GetConfigParamID());
    return 1;
}

void CParam_String::TrimPlaceholders()
{
    // Example: "ab---" gives p = 1 and is cut to "ab"; "---" and "" become "-", so the buffer is
    // never left empty.
    const size_t p = _editBuffer.find_last_not_of('-');
    if (p == std::string::npos)
        _editBuffer.assign(1, '-');
    else
        _editBuffer.erase(p + 1);
}

int CParam_String::GetEditState() const
{
    const size_t p = _editBuffer.find_last_not_of('-');
    if (p == std::string::npos)
        return 3;
    // The trailing '-' count is size - p - 1, so p + 4 > size means fewer than three: "ab-"
    // answers 1, "ab---" answers 3.
    return (p + 4 > _editBuffer.size()) ? 1 : 3;
}

int CParam_String::ExtendAtCursor(int position)
{
    if (position < 0 || static_cast<size_t>(position) < _editBuffer.size())
        return 0;
    _editBuffer.push_back('-');
    const int state = GetEditState();
    // Example: "ab--" with the cursor at 4 becomes "ab---", state 3, and is trimmed to "ab"; an
    // empty buffer becomes "-", state 3, and stays "-".
    if (state > 2)
        TrimPlaceholders();
    return state;
}

int CParam_String::NextCharacter(int position)
{
    if (!InBuffer(_editBuffer, position))
        return 0;
    // The code is incremented in 8 bits, so 255 wraps to 0. In ASCII, '/' after '.' maps to '0',
    // the codes after '9' to 'A', those after 'Z' to 'a', and 'z' + 1 = 123 to '-'; a space
    // becomes '-'.
    const uint8_t c = static_cast<uint8_t>(static_cast<uint8_t>(_editBuffer[position]) + 1u);
    char n = static_cast<char>(c);
    if (c <= 44 || c > 122)
        n = '-';
    else if (c == 47)
        n = '0';
    else if (c >= 58 && c <= 64)
        n = 'A';
    else if (c >= 91 && c <= 96)
        n = 'a';
    _editBuffer[position] = n;
    return 1;
}

int CParam_String::PreviousCharacter(int position)
{
    if (!InBuffer(_editBuffer, position))
        return 0;
    // The reverse cycle: '-' - 1 = 44 maps to 'z', 'a' - 1 to 'Z', 'A' - 1 to '9', '/' to '.', and
    // '.' - 1 stays '-'.
    const uint8_t c = static_cast<uint8_t>(static_cast<uint8_t>(_editBuffer[position]) - 1u);
    char n = static_cast<char>(c);
    if (c <= 44 || c > 122)
        n = 'z';
    else if (c >= 91 && c <= 96)
        n = 'Z';
    else if (c >= 58 && c <= 64)
        n = '9';
    else if (c == 47)
        n = '.';
    _editBuffer[position] = n;
    return 1;
}

// ---------------------------------------------------------------------------------------------
// CParam_32CharString

CParam_32CharString::CParam_32CharString(eParam_t paramID, CConfigAccess_KX9* access)
    : CEditableParam(paramID, 8, access)
{}

CParam_32CharString::~CParam_32CharString() = default;

int CParam_32CharString::ReadValueFromConfig()
{
    // Unlike CParam_Octets, a refused value leaves the previous one in place and prints nothing.
    const int v = _configAccess != nullptr ? _configAccess->GetConfigParam(GetConfigParamID()) : 0;
    return SetValue(static_cast<uint32_t>(v));
}

int CParam_32CharString::WriteValueToConfig()
{
    if (_configAccess == nullptr)
        return 0;
    return _configAccess->SetConfigParam(GetConfigParamID(), _value);
}

uint32_t CParam_32CharString::GetValue() { return static_cast<uint32_t>(_value); }

int CParam_32CharString::SetValue(uint32_t v)
{
    if (static_cast<uint32_t>(_minimum) <= v && v <= static_cast<uint32_t>(_maximum)) {
        _value = static_cast<int32_t>(v);
        return 1;
    }
    return 0;
}

int CParam_32CharString::ResetToDefault() { return SetValue(static_cast<uint32_t>(_default)); }

int CParam_32CharString::Increment()
{
    uint32_t t = GetValue() + 1u;
    if (t > static_cast<uint32_t>(_maximum))
        t = static_cast<uint32_t>(_minimum);
    _value = static_cast<int32_t>(t);
    return 1;
}

int CParam_32CharString::Decrement()
{
    // A value of 0 goes straight to the maximum, so 0 - 1 never becomes 0xFFFFFFFF: with limits 0
    // and 31, 0 steps down to 31.
    uint32_t t = (_value == 0) ? static_cast<uint32_t>(_maximum) : GetValue() - 1u;
    if (t < static_cast<uint32_t>(_minimum))
        t = static_cast<uint32_t>(_maximum);
    _value = static_cast<int32_t>(t);
    return 1;
}

int CParam_32CharString::AddWithWrap(int n)
{
    uint32_t t = GetValue() + static_cast<uint32_t>(n);
    if (t > static_cast<uint32_t>(_maximum))
        t = static_cast<uint32_t>(_minimum);
    if (t < static_cast<uint32_t>(_minimum))
        t = static_cast<uint32_t>(_maximum);
    _value = static_cast<int32_t>(t);
    return 1;
}
