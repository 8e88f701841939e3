// portald's choices: its software version one lower than frontd's, and no labels or menu numbers
// in its lookups and traces.
#include "params/program_choices.h"

uint32_t GetSWVersionDefault() { return 0x0200021C; }

std::string GetParamLabel(eParam_t) { return std::string(); }

std::string GetParamTraceName(eParam_t) { return ": "; }
