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

// The analog input's connectors (the ADC model's Connector numbering: 1 composite, 2 S-Video,
// 3 component); 0 for another name.
uint32_t AnalogConnectorByName(const std::string& name);

// The video ADC codes (register 82) on which a signal of the named format on the connector is
// seen, bit n for code n: composite 525 on 3 or 7, 625 on 11; S-Video 525 on 2 or 6, 625 on 10;
// component 525 on 0, 1, 4, 5, 625 on 8, 9, 720p 60/59.94 on 12, 1080i 60/59.94 on 13, 720p 50 on
// 14, 1080i 50 on 15, 1080psF 24/23.98 on 16. 0 for a format no code fits.
uint32_t AnalogFitCodes(uint32_t connector, const std::string& format);

// The format names the command knows, in table order.
std::vector<std::string> InputFormatNames();

}  // namespace kx9sim
