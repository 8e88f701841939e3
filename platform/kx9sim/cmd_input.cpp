// kx9sim input sdi1|sdi2|analog|ref FORMAT|none: puts a signal of the named format on an input of
// the simulated unit (or takes it away) by setting the receiver's status bits in the card's input
// and reference status registers; the other bits of the register keep their values.

#include "commands.h"
#include "input_signal.h"

#include "platform/sim/card_model.h"

#include <cstdio>
#include <cstring>

namespace kx9sim {

int InputFormatError(const std::string& format, const std::string& error)
{
    if (error.rfind("unknown", 0) == 0) {
        std::vector<std::string> names = InputFormatNames();
        names.emplace_back("none");
        return UnknownName("input", "format", format, names);
    }
    std::fprintf(stderr, "kx9sim: input: %s\n", error.c_str());
    return Usage("input");
}

int CmdInput(const Args& args)
{
    if (args.empty())
        return Missing("input", "an input");
    if (args[0] == "afd")
        return CmdInputAFD(args);
    if (args[0] == "captions" || AnalogConnectorByName(args[0]) != 0)
        return CmdAnalogInput(args);
    InputPort port;
    if (!InputPortByName(args[0], &port))
        return UnknownName("input", "input", args[0],
                           {"sdi1", "sdi2", "analog", "ref", "composite", "svideo", "component", "captions", "afd"});
    if (args.size() < 2)
        return Missing("input", "a format or none");
    if (int bad = ExtraWords("input", args, 2))
        return bad;
    StatusField field{};
    std::string error;
    if (!InputStatusField(port, args[1], &field, &error))
        return InputFormatError(args[1], error);
    std::unique_ptr<plat::sim::card::CCard> card;
    if (!OpenCard(&card))
        return 1;
    uint32_t word = 0;
    int err = 0;
    if (!card->DriverRead(field.reg, &word, &err) ||
        !card->DriverWrite(field.reg, (word & ~field.mask) | (field.bits & field.mask), &err)) {
        std::fprintf(stderr, "kx9sim: register %u: %s\n", field.reg, std::strerror(err));
        return 1;
    }
    if (port == InputPort::kAnalog)
        DetachAnalogModel(*card);
    return 0;
}

}  // namespace kx9sim
