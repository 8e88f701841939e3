/*
 * Provides the base parameter objects of the front panel. CParam keeps the ID, type and user data,
 * and CParam_KX9 adds the configuration access. CEditableParam copies the limits and default from
 * the descriptor table, and CIntegerParam keeps an int value inside those limits. A value is read
 * from the active configuration, changed by SetValue, StepClamped or SnapBy, and written back
 * through the same access. NewParamObject picks the subclass from the descriptor's type.
 */
#include "params/param.h"

#include <cstdint>
#include <cstdio>

#include "params/config_access_kx9.h"
#include "params/param_descriptor.h"
#include "params/param_enum.h"
#include "params/param_numeric.h"
#include "params/param_octets.h"
#include "params/param_string.h"

CParam::CParam(eParam_t paramID, int paramType, int userData)
    : _paramID(paramID), _paramType(paramType), _userData(userData)
{}

CParam::~CParam() = default;

eParam_t CParam::GetParamID() { return _paramID; }
int CParam::GetParamType() { return _paramType; }
eParam_t CParam::GetConfigParamID() { return _paramID; }
int CParam::GetUserData() { return _userData; }

CParam_KX9::CParam_KX9(eParam_t paramID, int paramType, CConfigAccess_KX9* access, int userData)
    : CParam(paramID, paramType, userData), _configAccess(access)
{}

CParam_KX9::~CParam_KX9() = default;

// The base has no int value of its own; CIntegerParam answers with its own value.
int CParam_KX9::GetIntValue() { return 0; }

void CParam_KX9::GetStringValue(std::string& out)
{
    if (_configAccess != nullptr)
        _configAccess->GetConfigParam(GetConfigParamID(), out);
}

// Without an access object, no parameter counts as dirty.
bool CParam_KX9::IsDirty() { return _configAccess != nullptr && _configAccess->GetDirtyBit(GetConfigParamID()); }

ParamLimits GetParamLimits(eParam_t paramID)
{
    return ParamLimits{static_cast<int32_t>(GetParamMinimum(paramID)), static_cast<int32_t>(GetParamMaximum(paramID)),
                       static_cast<int32_t>(GetParamFactoryDefault(paramID))};
}

CEditableParam::CEditableParam(eParam_t paramID, int paramType, CConfigAccess_KX9* access)
    : CParam_KX9(paramID, paramType, access, 0)
{
    // The limits are copied once here, and the object never rereads the descriptor.
    const ParamLimits limits = GetParamLimits(paramID);
    _minimum = limits.minimum;
    _maximum = limits.maximum;
    _default = limits.defaultValue;
    // Until the first read, set or reset the object holds its default.
    _value = _default;
}

CEditableParam::~CEditableParam() = default;

CIntegerParam::CIntegerParam(eParam_t paramID, int paramType, CConfigAccess_KX9* access, const char* className)
    : CEditableParam(paramID, paramType, access), _className(className)
{}

CIntegerParam::~CIntegerParam() = default;

int CIntegerParam::ReadValueFromConfig()
{
    // With no access the read gives 0, which is kept only if the limits contain 0.
    const int v = _configAccess != nullptr ? _configAccess->GetConfigParam(GetConfigParamID()) : 0;
    const int ok = SetValue(v);
    // When the value fails the range check, SetValue has already stored the default.
    if (ok == 0)
        fprintf(stderr, "SetValue failed in %s::ReadValueFromConfig.\n", _className);
    return ok;
}

int CIntegerParam::GetIntValue() { return _value; }
int CIntegerParam::GetValue() { return _value; }

int CIntegerParam::WriteValueToConfig()
{
    if (_configAccess == nullptr)
        return 0;
    // Answers 0 without access, otherwise the result of SetConfigParam.
    return _configAccess->SetConfigParam(GetConfigParamID(), _value);
}

int CIntegerParam::SetValue(int v) { return StoreInRange(v, false); }

int CIntegerParam::ResetToDefault() { return SetValue(_default); }

int CIntegerParam::StoreInRange(int v, bool asUnsigned)
{
    // The unsigned comparison lets limits above 0x7FFFFFFF work. With limits 0 to 0xFFFFFFFF held
    // as 0 and -1, the signed test accepts nothing, while the unsigned test accepts every value.
    const bool inRange = asUnsigned ? (static_cast<uint32_t>(_minimum) <= static_cast<uint32_t>(v) &&
                                       static_cast<uint32_t>(v) <= static_cast<uint32_t>(_maximum))
                                    : (_minimum <= v && v <= _maximum);
    // An out-of-range value is not clamped: with limits 0 to 10 and default 5, setting 12 stores 5
    // and answers 0.
    _value = inRange ? v : _default;
    return inRange ? 1 : 0;
}

int CIntegerParam::StepClamped(int delta, bool wrap)
{
    // The sum is taken in 64 bits so that passing INT_MAX cannot wrap. With limits 0 to 10, value
    // 9 and delta 3, the sum 12 becomes 10, or 0 when wrapping.
    int64_t t = int64_t{_value} + delta;
    if (delta > 0 && t > _maximum)
        t = wrap ? _minimum : _maximum;
    if (delta < 0 && t < _minimum)
        t = wrap ? _maximum : _minimum;
    _value = static_cast<int32_t>(t);
    return 1;
}

int CIntegerParam::SnapBy(int n, int leastStep)
{
    // An n of 0 leaves the value as it is and answers 0; every other call answers 1.
    if (n == 0)
        return 0;
    int64_t step = n;
    // A step smaller than leastStep grows to it and keeps its sign: n = -3 with leastStep 5 gives
    // -5.
    if ((step < 0 ? -step : step) < leastStep)
        step = (n > 0) ? leastStep : -int64_t{leastStep};
    // In 64-bit arithmetic, so that no limit can overflow it.
    const int64_t minimum = _minimum, maximum = _maximum;
    // A positive step at least as large as the range becomes 1, so the value still moves.
    if (maximum - minimum <= step)
        step = (step >= 1) ? 1 : -1;
    int64_t t = int64_t{_value} + step;
    t -= t % step;  // truncation toward zero: the multiple of the step next to t on the side of zero
    // Snapping can cross a limit. With limits 1 to 100, value 3 and step -5, the sum -2 snaps to 0
    // and is then clamped to 1.
    if (t > maximum)
        t = maximum;
    if (t < minimum)
        t = minimum;
    _value = static_cast<int32_t>(t);
    return 1;
}

CParam_KX9* NewParamObject(eParam_t paramID, CConfigAccess_KX9* access, int userData)
{
    // The caller owns the returned object. Type 3 and any unlisted type become CParam_Signed, and
    // only the string type 11 receives userData.
    switch (GetParamType(paramID)) {
        case 1: return new CStatusModeParam(paramID, access);
        case 2: return new CParam_Enum(paramID, access);
        case 4: return new CParam_Percentage(paramID, access);
        case 5: return new CParam_Signed_Readonly(paramID, access);
        case 6: return new CParam_Octets(paramID, access);
        case 7: return new CParam_Octets_Mask(paramID, access);
        case 8: return new CParam_32CharString(paramID, access);
        case 9: return new CParam_Octets_Readonly(paramID, access);
        case 10: return new CParam_Signed_Double(paramID, 10, access, GetParamDivisor(paramID), GetParamStep(paramID));
        case 11: return new CParam_String(paramID, access, userData);
        default: return new CParam_Signed(paramID, access);
    }
}
