// The size of the active configuration's dispatch table and a look-up by parameter ID, for tests
// and tools that list which parameters reach the hardware.
#pragma once

#include <cstddef>

#include "params/param_ids.h"

inline constexpr size_t kDispatchRows = 347;

// True when the parameter ID has a row (an action, or an explicit "nothing").
bool HasDispatchRow(eParam_t paramID);
size_t DispatchRowCount();
