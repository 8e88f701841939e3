// The signals that `kx9sim input` puts on the simulated unit's inputs: a format name (for example
// 1080i5994) becomes the contents of the input and reference status registers that the FPGA's
// receivers report: register 22 for SDI inputs 1 and 2 and the reference, register 81 for the
// analog input (component and composite/S-Video).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace kx9sim {

enum class InputPort { kSDI1, kSDI2, kAnalog, kReference };

// The bits of a register that one port's status occupies, and their new contents.
struct StatusField {
    uint32_t reg;
    uint32_t mask;
    uint32_t bits;
};

// The status register field of `port` carrying the named format; "none" clears it. False with a
// message in *error for an unknown name or a format the port cannot carry.
bool InputStatusField(InputPort port, const std::string& format, StatusField* field, std::string* error);

bool InputPortByName(const std::string& name, InputPort* port);

// The format names the command knows, in table order.
std::vector<std::string> InputFormatNames();

}  // namespace kx9sim
