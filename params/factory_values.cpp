// The values' factory defaults (config_value.h), answered from the descriptor table.
#include "params/param_descriptor.h"

int32_t ConfigValueFactoryDefault(eParam_t paramID) { return GetParamFactoryDefault(paramID); }

const ConfigValue* ConfigValueFactoryValue(eParam_t paramID) { return GetParamFactoryValue(paramID); }
