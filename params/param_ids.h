// Parameter IDs (0xGGNNII00: menu major, menu minor, copy selector, 0), their eParamID_ names and
// the parameter kinds. The names come from the parameter catalogue (param_catalogue.def).
#pragma once

#include "pantry/config/config_value.h"  // eParam_t

#include <cstdint>

enum eParamIDName : uint32_t {
#define KX9_PARAM(id, NAME, ...) eParamID_##NAME = id,
#define KX9_NAME_ONLY(id, NAME, ...) eParamID_##NAME = id,
#include "params/param_catalogue.def"
};

// Parameter kinds (paramType).
enum eParamType_t : int32_t {
    eParamType_Status = 1,  // status screen mode
    eParamType_Enum = 2,    // index into the option texts
    eParamType_Signed = 3,
    eParamType_Percentage = 4,
    eParamType_SignedReadonly = 5,
    eParamType_Octets = 6,          // IPv4 address
    eParamType_OctetsMask = 7,      // network mask
    eParamType_32CharString = 8,    // number with wrap-around stepping
    eParamType_OctetsReadonly = 9,  // version
    eParamType_SignedDouble = 10,   // signed fixed-point
    eParamType_String = 11,         // text (StringValue)
};

// Copy selectors (byte 1 of an ID).
inline constexpr uint32_t kParamSubIndexMask = 0x0000FF00;
inline constexpr uint32_t kParamSubIndexWorking = 0xFF;

inline constexpr eParam_t ParamGeneric(eParam_t id) { return id & ~kParamSubIndexMask; }
inline constexpr eParam_t ParamCopy(eParam_t id, uint32_t subIndex)
{
    return ParamGeneric(id) | ((subIndex & 0xFF) << 8);
}
