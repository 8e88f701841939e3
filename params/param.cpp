#include "params/param.h"

#include "params/config_access_kx9.h"
#include "params/param_descriptor.h"
#include "params/param_enum.h"
#include "params/param_numeric.h"
#include "params/param_octets.h"
#include "params/param_string.h"

CParam::CParam(eParam_t paramID, int paramType, int userData)
    : _paramID(paramID), _paramType(paramType), _userData(userData) {}

CParam::~CParam() = default;

eParam_t CParam::GetParamID() { return _paramID; }
int CParam::GetParamType() { return _paramType; }
eParam_t CParam::GetConfigParamID() { return _paramID; }
int CParam::GetUserData() { return _userData; }

CParam_KX9::CParam_KX9(eParam_t paramID, int paramType, CConfigAccess_KX9* access, int userData)
    : CParam(paramID, paramType, userData), _configAccess(access) {}

CParam_KX9::~CParam_KX9() = default;

int CParam_KX9::GetIntValue() { return 0; }

void CParam_KX9::GetStringValue(std::string& out) {
    if (_configAccess != nullptr) _configAccess->GetConfigParam(GetConfigParamID(), out);
}

bool CParam_KX9::IsDirty() {
    return _configAccess != nullptr && _configAccess->GetDirtyBit(GetConfigParamID());
}

ParamLimits GetParamLimits(eParam_t paramID) {
    return ParamLimits{static_cast<int32_t>(GetParamMinimum(paramID)),
                       static_cast<int32_t>(GetParamMaximum(paramID)),
                       static_cast<int32_t>(GetParamFactoryDefault(paramID))};
}

CEditableParam::CEditableParam(eParam_t paramID, int paramType, CConfigAccess_KX9* access)
    : CParam_KX9(paramID, paramType, access, 0) {
    const ParamLimits limits = GetParamLimits(paramID);
    _minimum = limits.minimum;
    _maximum = limits.maximum;
    _default = limits.defaultValue;
    // Until the first read, set or reset the object holds its default.
    _value = _default;
}

CEditableParam::~CEditableParam() = default;

CParam_KX9* NewParamObject(eParam_t paramID, CConfigAccess_KX9* access, int userData) {
    switch (GetParamType(paramID)) {
    case 1: return new CStatusModeParam(paramID, access);
    case 2: return new CParam_Enum(paramID, access);
    case 4: return new CParam_Percentage(paramID, access);
    case 5: return new CParam_Signed_Readonly(paramID, access);
    case 6: return new CParam_Octets(paramID, access);
    case 7: return new CParam_Octets_Mask(paramID, access);
    case 8: return new CParam_32CharString(paramID, access);
    case 9: return new CParam_Octets_Readonly(paramID, access);
    case 10:
        return new CParam_Signed_Double(paramID, 10, access, GetParamDivisor(paramID),
                                        GetParamStep(paramID));
    case 11: return new CParam_String(paramID, access, userData);
    default: return new CParam_Signed(paramID, access);
    }
}
