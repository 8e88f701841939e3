/*
 * Implements the enumeration kind on top of CIntegerParam, with limits and value compared as
 * unsigned numbers. Increment and Decrement choose their rule by the exact parameter ID. The three
 * Output Format copies search a per-family set of allowed values. Genlock source skips 0. Factory
 * Settings and IP Config clamp at the top instead of wrapping, and the rest wrap within the
 * limits. The Factory Settings and AFV Memory actions reach the configuration only through the
 * borrowed access object and leave it alone when that is null.
 */
#include "params/param_enum.h"

#include <cstdint>
#include <cstdio>

#include "params/config_access_kx9.h"

namespace {

constexpr uint32_t kOutputFormat5994 = 0x01010100u;
constexpr uint32_t kOutputFormat6024 = 0x01010200u;
constexpr uint32_t kOutputFormat50 = 0x01010300u;
constexpr uint32_t kGenlockSource = 0x06010000u;
constexpr uint32_t kIPConfig = 0x32010000u;
constexpr uint32_t kFactorySettings = 0x63000000u;

// The formats each frame-rate family's Output Format copy can produce, as a bit set of values.
uint32_t OutputFormatValues(uint32_t paramID)
{
    switch (paramID) {
        // Bit c set means value c is allowed; for example, the 59.94 copy allows 0, 1, 3, 6, 8 and
        // 10.
        case kOutputFormat5994: return (1u << 0) | (1u << 1) | (1u << 3) | (1u << 6) | (1u << 8) | (1u << 10);
        case kOutputFormat6024: return (1u << 0) | (1u << 1) | (1u << 2) | (1u << 5) | (1u << 7);
        case kOutputFormat50: return (1u << 0) | (1u << 1) | (1u << 4) | (1u << 9) | (1u << 11);
        default: return 0;
    }
}

// The c < 32 guard keeps the shift defined; larger values never match.
bool IsOutputFormatValue(uint32_t values, uint32_t c) { return c < 32u && (values & (1u << c)) != 0; }

// The search for the next value of a copy ends within twelve steps for the descriptor range 0 to
// 11; the bound keeps it finite for any range.
constexpr int kMaxOutputFormatSteps = 64;

}  // namespace

CParam_Enum::CParam_Enum(eParam_t paramID, CConfigAccess_KX9* access) : CIntegerParam(paramID, 2, access, "CParam_Enum")
{}

CParam_Enum::~CParam_Enum() = default;

int CParam_Enum::SetValue(int v) { return StoreInRange(v, true); }

int CParam_Enum::AddWithWrap(int n)
{
    const uint32_t minimum = static_cast<uint32_t>(_minimum);
    const uint32_t maximum = static_cast<uint32_t>(_maximum);
    // Overshooting the maximum lands on the minimum. For example, with limits 0..5, value 5 plus 1
    // gives 6, which becomes 0.
    uint32_t t = static_cast<uint32_t>(_value) + static_cast<uint32_t>(n);
    if (t > maximum)
        t = minimum;
    if (t < minimum)
        t = maximum;
    _value = static_cast<int32_t>(t);
    return 1;
}

int CParam_Enum::Increment()
{
    const uint32_t id = static_cast<uint32_t>(GetParamID());
    const uint32_t minimum = static_cast<uint32_t>(_minimum);
    const uint32_t maximum = static_cast<uint32_t>(_maximum);
    uint32_t t = static_cast<uint32_t>(_value) + 1u;

    if (const uint32_t values = OutputFormatValues(id); values != 0) {
        // Tries value+1 onward, wrapping past the maximum to the minimum, and stores the first
        // allowed value. For example, on the 59.94 copy with maximum 11, 3 goes to 6, and 10 goes
        // through 11 and 12 to 0. If no allowed value is found, the value stays as it was and 1 is
        // still answered.
        for (int i = 0; i < kMaxOutputFormatSteps; ++i, ++t) {
            if (t > maximum)
                t = minimum;
            if (IsOutputFormatValue(values, t)) {
                _value = static_cast<int32_t>(t);
                break;
            }
        }
        return 1;
    }
    // Factory Settings stops at the maximum.
    if (id == kFactorySettings) {
        if (t > maximum)
            t = maximum;
    } else if (id == kGenlockSource) {
        // A result of 0 moves on to 1.
        if (t == 0u)
            ++t;
        if (t > maximum)
            t = minimum;
    } else {
        if (t > maximum)
            t = minimum;
    }
    _value = static_cast<int32_t>(t);
    return 1;
}

int CParam_Enum::Decrement()
{
    const uint32_t id = static_cast<uint32_t>(GetParamID());
    const uint32_t minimum = static_cast<uint32_t>(_minimum);
    const uint32_t maximum = static_cast<uint32_t>(_maximum);

    if (const uint32_t values = OutputFormatValues(id); values != 0) {
        int64_t c = int64_t{_value} - 1;  // signed, so that stepping down from 0 is below
        // On the 59.94 copy, 6 steps down to 3, and 0 goes through -1 to maximum 11 and then to
        // 10.
        for (int i = 0; i < kMaxOutputFormatSteps; ++i, --c) {
            if (c < _minimum)
                c = _maximum;
            if (c >= 0 && IsOutputFormatValue(values, static_cast<uint32_t>(c))) {
                _value = static_cast<int32_t>(c);
                break;
            }
        }
        return 1;
    }
    // Decrement leaves Factory Settings unchanged.
    if (id == kFactorySettings)
        return 1;

    uint32_t t;
    if (id == kIPConfig) {
        t = static_cast<uint32_t>(_value) - 1u;
        // Stepping down from 0 gives an unsigned value above the maximum, which becomes the
        // maximum.
        if (t > maximum)
            t = maximum;
    } else if (id == kGenlockSource) {
        t = static_cast<uint32_t>(_value) - 1u;
        // From 1 the result is 0, which drops to 0xFFFFFFFF and is then clamped to the maximum.
        if (t == 0u)
            --t;
        if (t > maximum)
            t = maximum;
    } else {
        // 0 is handled separately so the unsigned subtraction never runs from 0.
        t = (_value == 0) ? maximum : static_cast<uint32_t>(_value) - 1u;
        if (t < minimum)
            t = maximum;
    }
    _value = static_cast<int32_t>(t);
    return 1;
}

int CParam_Enum::ReadFactoryState()
{
    // Without an access object the state reads as 0. If 1 or 0 lies outside the limits, SetValue
    // stores the default and answers 0.
    const bool atFactory = _configAccess != nullptr && _configAccess->IsConfigSetToFactory();
    return SetValue(atFactory ? 1 : 0);
}

int CParam_Enum::RecallFactorySettings(int keepNetwork)
{
    // Away from factory settings, the recall runs with keepNetwork as given. At factory settings
    // it runs again only for keepNetwork 0, as a full reset. The item is set to 1 in every case,
    // even without an access object.
    if (_configAccess != nullptr) {
        if (!_configAccess->IsConfigSetToFactory())
            _configAccess->InitToFactory(keepNetwork);
        else if (keepNetwork == 0)
            _configAccess->InitToFactory(0);
    }
    return SetValue(1);
}

// Answers 0 without an access object; otherwise the access object's result.
int CParam_Enum::SaveAFVMemory() { return _configAccess != nullptr ? _configAccess->SourceMemSave_AFV() : 0; }
