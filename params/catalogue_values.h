// The configuration values' model (config_value.h) that the parameter catalogue answers: factory
// defaults and factory values from the descriptor table, trace names as this program chose them
// (GetParamTraceName, program_choices.h). Each program sets it at the start of main:
//
//     SetConfigValueModel(&CatalogueValues());
#pragma once

#include "pantry/config/config_value.h"

// The one model of the run; it lives until the process ends.
const ConfigValueModel& CatalogueValues();
