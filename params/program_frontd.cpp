// frontd's choices: its software version, and labels and menu numbers from the menu text table.
#include "params/menu_text.h"
#include "params/param_ids.h"
#include "params/program_choices.h"

uint32_t GetSWVersionDefault() { return 0x0200021D; }

std::string GetParamLabel(eParam_t paramID) { return LookUpMenuLabel(paramID); }

std::string GetParamTraceName(eParam_t paramID)
{
    std::string label = GetParamLabel(paramID);
    if (label.empty())
        label = GetParamLabel(ParamGeneric(paramID));
    return GetParamNumberString(paramID) + ": " + label;
}
