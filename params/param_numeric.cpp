/*
 * Implements the signed, percentage, fixed-point, read-only signed and status-mode parameter
 * kinds, plus the proc-amp scaling lookups. Signed and fixed-point inherit range checking and
 * stepping from CIntegerParam. They choose only whether single steps wrap (Output Timing copies)
 * and the step size, which for fixed-point comes from the constructor. Read-only signed and
 * status-mode derive straight from CParam_KX9, copy their limits from the descriptor table at
 * construction and keep their own range checks. Status-mode also forwards status queries to the
 * configuration access object. Proc-amp scaling is keyed by the ID with its copy byte masked out.
 */
#include "params/param_numeric.h"

#include <cmath>
#include <cstdio>
#include <limits>

#include "params/config_access_kx9.h"

namespace {

// Output Timing H and V and their per-format copies 01 to 0A wrap on single steps.
bool IsOutputTiming(eParam_t paramID)
{
    const uint32_t id = static_cast<uint32_t>(paramID);
    // The copy byte is masked out to get the family. Sub 0 is the generic ID and the working copy
    // 0xFF is excluded. For example, 0x06020300 gives family 0x06020000 and sub 3, so it matches.
    const uint32_t family = id & 0xFFFF00FFu;
    const uint32_t sub = (id >> 8) & 0xFFu;
    return (family == 0x06020000u || family == 0x06030000u) && sub <= 0x0Au;
}

// The stored integer is the shown value times divisor, and step is in stored units. For example,
// Black stores 5 for 0.5 IRE and steps by 5.
struct ProcAmpScale {
    uint32_t family;
    int divisor;
    int step;
    const char* unit;
};

const ProcAmpScale kProcAmpScales[] = {
    {0x0A020000u, 100, 1, ""},       // ProcAmp Gain: 0.00 to 1.50
    {0x0A030000u, 10, 5, "IRE"},     // ProcAmp Black: -20.0 to 20.0 IRE in steps of 0.5
    {0x0A040000u, 1, 1, "degrees"},  // ProcAmp Hue
    {0x0A050000u, 100, 1, ""},       // ProcAmp Sat: 0.00 to 1.50
};

const ProcAmpScale* FindProcAmpScale(eParam_t paramID)
{
    const uint32_t id = static_cast<uint32_t>(paramID);
    // These IDs get divisor 1, step 1 and no unit from the getters below.
    if (((id >> 8) & 0xFFu) > 0x06u)
        return nullptr;  // working copy and unused sub-indexes
    for (const ProcAmpScale& s : kProcAmpScales)
        if ((id & 0xFFFF00FFu) == s.family)
            return &s;
    return nullptr;
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// CParam_Signed

CParam_Signed::CParam_Signed(eParam_t paramID, CConfigAccess_KX9* access) : CParam_Signed(paramID, 3, access) {}

CParam_Signed::CParam_Signed(eParam_t paramID, int paramType, CConfigAccess_KX9* access)
    : CIntegerParam(paramID, paramType, access, "CParam_Signed")
{}

CParam_Signed::~CParam_Signed() = default;

// Single steps clamp at the limits and wrap only for the Output Timing IDs.
int CParam_Signed::Increment() { return StepClamped(1, IsOutputTiming(GetParamID())); }
int CParam_Signed::Decrement() { return StepClamped(-1, IsOutputTiming(GetParamID())); }
// StepBy moves by at least one unit.
int CParam_Signed::StepBy(int n) { return SnapBy(n, 1); }

CParam_Percentage::CParam_Percentage(eParam_t paramID, CConfigAccess_KX9* access) : CParam_Signed(paramID, 4, access) {}

CParam_Percentage::~CParam_Percentage() = default;

// ---------------------------------------------------------------------------------------------
// CParam_Signed_Double

CParam_Signed_Double::CParam_Signed_Double(eParam_t paramID, int paramType, CConfigAccess_KX9* access, int divisor,
                                           int step)
    : CIntegerParam(paramID, paramType, access, "CParam_Signed_Double"), _divisor(divisor), _step(step)
{}

CParam_Signed_Double::CParam_Signed_Double(eParam_t paramID, CConfigAccess_KX9* access, int divisor, int step)
    : CParam_Signed_Double(paramID, 10, access, divisor, step)
{}

CParam_Signed_Double::~CParam_Signed_Double() = default;

// Fixed-point steps by _step and always clamps. For example, Black at 10 (1.0 IRE) increments to
// 15.
int CParam_Signed_Double::Increment() { return StepClamped(_step, false); }
int CParam_Signed_Double::Decrement() { return StepClamped(-_step, false); }

double CParam_Signed_Double::GetValueAsDouble()
{
    // With divisor 100, a stored 150 reads as 1.5.
    return static_cast<double>(_value) / static_cast<double>(static_cast<uint32_t>(_divisor));
}

int CParam_Signed_Double::SetValueFromDouble(double d)
{
    // The NaN check and saturation keep the conversion to int32 defined. For example, divisor 10
    // and d = -2.55 give -25.5, stored as -25. The result is stored without checking the limits,
    // and the method always answers 1.
    const double product = static_cast<double>(static_cast<uint32_t>(_divisor)) * d;
    if (std::isnan(product)) {
        _value = 0;
    } else if (product >= static_cast<double>(std::numeric_limits<int32_t>::max())) {
        _value = std::numeric_limits<int32_t>::max();
    } else if (product <= static_cast<double>(std::numeric_limits<int32_t>::min())) {
        _value = std::numeric_limits<int32_t>::min();
    } else {
        _value = static_cast<int32_t>(product);  // truncates toward zero
    }
    return 1;
}

int CParam_Signed_Double::GetDivisor() { return _divisor; }

// The accelerated step is never smaller than the fixed-point step.
int CParam_Signed_Double::StepBy(int n) { return SnapBy(n, _step); }

// ---------------------------------------------------------------------------------------------
// CParam_Signed_Readonly

CParam_Signed_Readonly::CParam_Signed_Readonly(eParam_t paramID, CConfigAccess_KX9* access)
    : CParam_KX9(paramID, 5, access, 0)
{
    // The value starts at the default until it is read from the configuration.
    const ParamLimits limits = GetParamLimits(paramID);
    _minimum = limits.minimum;
    _maximum = limits.maximum;
    _default = limits.defaultValue;
    _value = _default;
}

CParam_Signed_Readonly::~CParam_Signed_Readonly() = default;

int CParam_Signed_Readonly::ReadValueFromConfig()
{
    // Without an access object the value read is 0, which then goes through the range check.
    const int v = _configAccess != nullptr ? _configAccess->GetConfigParam(GetConfigParamID()) : 0;
    const int ok = SetValue(v);
    if (ok == 0)
        fprintf(stderr, "SetValue failed in CParam_Signed_Readonly::ReadValueFromConfig.\n");
    return ok;
}

// Writes nothing and answers 0, so the configuration is never changed from here.
int CParam_Signed_Readonly::WriteValueToConfig() { return 0; }
int CParam_Signed_Readonly::GetValue() { return _value; }

int CParam_Signed_Readonly::SetValue(int v)
{
    // A signed check: an out-of-range value stores the default and answers 0.
    if (_minimum <= v && v <= _maximum) {
        _value = v;
        return 1;
    }
    _value = _default;
    return 0;
}

int CParam_Signed_Readonly::ResetToDefault() { return SetValue(_default); }

// ---------------------------------------------------------------------------------------------
// CStatusModeParam

CStatusModeParam::CStatusModeParam(eParam_t paramID, CConfigAccess_KX9* access) : CParam_KX9(paramID, 1, access, 0)
{
    const ParamLimits limits = GetParamLimits(paramID);
    // The limits are held unsigned, so SetValue and stepping compare unsigned and a negative v
    // fails the check as a large number.
    _minimum = static_cast<uint32_t>(limits.minimum);
    _maximum = static_cast<uint32_t>(limits.maximum);
    _default = static_cast<uint32_t>(limits.defaultValue);
    _value = _default;
}

CStatusModeParam::~CStatusModeParam() = default;

int CStatusModeParam::ReadValueFromConfig()
{
    const int v = _configAccess != nullptr ? _configAccess->GetConfigParam(GetConfigParamID()) : 0;
    const int ok = SetValue(v);
    if (ok == 0)
        fprintf(stderr, "SetValue failed in CStatusModeParam::ReadValueFromConfig.\n");
    return ok;
}

int CStatusModeParam::WriteValueToConfig()
{
    if (_configAccess == nullptr)
        return 0;
    return _configAccess->SetConfigParam(GetConfigParamID(), static_cast<int>(_value));
}

int CStatusModeParam::GetValue() { return static_cast<int>(_value); }

int CStatusModeParam::SetValue(int v)
{
    const uint32_t u = static_cast<uint32_t>(v);
    if (_minimum <= u && u <= _maximum) {
        _value = u;
        return 1;
    }
    _value = _default;
    return 0;
}

int CStatusModeParam::ResetToDefault()
{
    _value = _default;
    return 1;
}

int CStatusModeParam::Increment()
{
    // Stepping past the maximum wraps to the minimum.
    uint32_t t = _value + 1u;
    if (t > _maximum)
        t = _minimum;
    _value = t;
    return 1;
}

int CStatusModeParam::Decrement()
{
    // 0 goes straight to the maximum so the subtraction never underflows. For example, with limits
    // 0..5, 0 goes to 5 and 3 goes to 2.
    uint32_t t = (_value == 0u) ? _maximum : _value - 1u;
    if (t < _minimum)
        t = _maximum;
    _value = t;
    return 1;
}

// Each status query reads a fixed generic ID from the configuration or asks the access object
// directly, answering 0 without an access object; none of them touch _value.
int CStatusModeParam::GetOutputFormat()
{
    return _configAccess ? _configAccess->GetConfigParam(static_cast<eParam_t>(0x01010000u)) : 0;
}
int CStatusModeParam::GetHWOutputFormat() { return _configAccess ? _configAccess->GetHWOutputFormat() : 0; }
int CStatusModeParam::DetectInputFormat() { return _configAccess ? _configAccess->DetectInputFormat() : 0; }
int CStatusModeParam::DetectReferenceFormat() { return _configAccess ? _configAccess->DetectReferenceFormat() : 0; }
int CStatusModeParam::GetVideoInput()
{
    return _configAccess ? _configAccess->GetConfigParam(static_cast<eParam_t>(0x02010000u)) : 0;
}
int CStatusModeParam::GetAudioInput()
{
    return _configAccess ? _configAccess->GetConfigParam(static_cast<eParam_t>(0x02020000u)) : 0;
}
int CStatusModeParam::GetGenlockSource()
{
    return _configAccess ? _configAccess->GetConfigParam(static_cast<eParam_t>(0x06010000u)) : 0;
}
int CStatusModeParam::GetAlarm()
{
    return _configAccess ? _configAccess->GetConfigParam(static_cast<eParam_t>(0xFE020000u)) : 0;
}
int CStatusModeParam::GetCaptioningPresent() { return _configAccess ? _configAccess->GetCaptioningPresent() : 0; }

// ---------------------------------------------------------------------------------------------
// Proc-amp scaling

int GetParamDivisor(eParam_t paramID)
{
    // IDs with no proc-amp scale get divisor 1, step 1 and an empty unit.
    const ProcAmpScale* s = FindProcAmpScale(paramID);
    return s ? s->divisor : 1;
}

int GetParamStep(eParam_t paramID)
{
    const ProcAmpScale* s = FindProcAmpScale(paramID);
    return s ? s->step : 1;
}

const char* GetParamUnit(eParam_t paramID)
{
    const ProcAmpScale* s = FindProcAmpScale(paramID);
    return s ? s->unit : "";
}

double GetScaledParamValue(eParam_t paramID, int value)
{
    // A proc-amp Gain copy storing 150 gives 1.5; IDs without a scale return the value unchanged
    // as a double.
    return static_cast<double>(value) / static_cast<double>(GetParamDivisor(paramID));
}
