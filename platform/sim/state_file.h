// The state-file helpers of the device models (CreateStateFile, MapStateFile, OpenStateFile) are
// in unit_files.h, with the unit builder and the unit lock.
#pragma once

#include "platform/sim/unit_files.h"
