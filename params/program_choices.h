// What frontd and portald do differently in the parameter model. Each program links one
// definition of these (params/program_frontd.cpp through kx9_frontd_choices,
// params/program_portald.cpp through kx9_portald_choices).
#pragma once

#include "pantry/config/config_value.h"

#include <cstdint>
#include <string>

// The factory default of the SW Version parameter (dotted octets): 2.0.2.29 in frontd, one
// lower in portald.
uint32_t GetSWVersionDefault();

// The menu label of a parameter (menu_text.h); portald answers an empty text for every ID.
std::string GetParamLabel(eParam_t paramID);

// The parameter's name in a value's trace text, between the parentheses (the values' model,
// catalogue_values.h): frontd gives the menu number and label ("1.1.0: Output Format"; a copy
// without a label of its own takes its generic parameter's), portald ": " alone.
std::string GetParamTraceName(eParam_t paramID);
