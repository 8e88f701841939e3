// kx9sim input sdi1|sdi2|analog|ref FORMAT|none: puts a signal of the named format on an input of
// the simulated unit (or takes it away) by setting the receiver's status bits in the card's input
// and reference status registers; the other bits of the register keep their values.

#include "commands.h"
#include "input_signal.h"

#include "platform/sim/card_model.h"

#include <cstdio>
#include <cstring>

namespace kx9sim {

int InputFormatError(const std::string& error)
{
    std::fprintf(stderr, "kx9sim: %s\n", error.c_str());
    if (error.rfind("unknown", 0) == 0) {
        std::fprintf(stderr, "formats:");
        for (const std::string& n : InputFormatNames())
            std::fprintf(stderr, " %s", n.c_str());
        std::fprintf(stderr, " none\n");
    }
    return 2;
}

int CmdInput(const Args& args)
{
    if (!args.empty() && (args[0] == "captions" || AnalogConnectorByName(args[0]) != 0))
        return CmdAnalogInput(args);
    InputPort port;
    if (!args.empty() && !InputPortByName(args[0], &port)) {
        std::fprintf(stderr,
                     "kx9sim: unknown input '%s' (one of: sdi1 sdi2 analog ref composite svideo component captions)\n",
                     args[0].c_str());
        return Usage("input");
    }
    if (args.size() != 2)
        return Usage("input");
    StatusField field{};
    std::string error;
    if (!InputStatusField(port, args[1], &field, &error))
        return InputFormatError(error);
    plat::sim::card::CCard card;
    if (!card.Ok()) {
        std::fprintf(stderr, "kx9sim: no card on this unit (run kx9sim create)\n");
        return 1;
    }
    uint32_t word = 0;
    int err = 0;
    if (!card.DriverRead(field.reg, &word, &err) ||
        !card.DriverWrite(field.reg, (word & ~field.mask) | (field.bits & field.mask), &err)) {
        std::fprintf(stderr, "kx9sim: register %u: %s\n", field.reg, std::strerror(err));
        return 1;
    }
    if (port == InputPort::kAnalog)
        DetachAnalogModel();
    return 0;
}

}  // namespace kx9sim
