// Tests, benchmarks and fuzz targets make configuration values as the programs do: with the
// parameter catalogue as the values' model, set here before main, as frontd's and portald's main
// set it at start. Every target that links a program's choices links this (kx9_test_values).
#include "params/catalogue_values.h"

namespace {

[[maybe_unused]] const bool g_modelSet = (SetConfigValueModel(&CatalogueValues()), true);

}  // namespace
