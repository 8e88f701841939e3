// One parameter as a configuration client sees it, filled by a populate request: seven 32-bit
// words. frontd's in-process access and portald's message-queue client both fill it.
#pragma once

#include <cstdint>

struct ConfigParamRecord {
    int32_t configID;
    uint32_t paramID;
    int32_t value;
    int32_t paramType;
    int32_t minimum;
    int32_t maximum;
    int32_t reserved;  // the factory default where the populate reply carries one
};
