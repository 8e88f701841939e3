// The configuration manager's flash-sector class: the NOR-flash driver under its own class
// identity. Constructing one maps the flash on the first flash object of the process;
// destroying the last one unmaps it. Constructor and destructor are inline so that the flash
// record writer, which embeds one, needs nothing else of the configuration manager.
#pragma once

#include "pantry/config/s29gl.h"

class KX9Flash : public S29GL {
public:
    KX9Flash() = default;
    ~KX9Flash() override = default;
};
