/*
 * Installs the catalogue value model, then hands the run to frontd::Main.
 */
#include "child/kx9/frontd/frontd.h"
#include "params/catalogue_values.h"

int main(int argc, char** argv)
{
    SetConfigValueModel(&CatalogueValues());
    return frontd::Main(argc, argv);
}
