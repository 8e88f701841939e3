#include "params/catalogue_values.h"

#include "params/param_descriptor.h"
#include "params/program_choices.h"

namespace {

class CatalogueValueModel final : public ConfigValueModel {
public:
    int32_t FactoryDefault(eParam_t paramID) const override { return GetParamFactoryDefault(paramID); }
    const ConfigValue* FactoryValue(eParam_t paramID) const override { return GetParamFactoryValue(paramID); }
    std::string TraceName(eParam_t paramID) const override { return GetParamTraceName(paramID); }
};

}  // namespace

const ConfigValueModel& CatalogueValues()
{
    // Never freed, so a thread still tracing while the process exits finds it.
    static const auto* model = new CatalogueValueModel();
    return *model;
}
