// kx9sim input composite|svideo|component FORMAT|none: puts a signal on one connector of the
// analog input; from then on register 81 reports it only while the video ADC (register 82) is set
// to a code that fits it (the ADC model, platform/sim/analog_model.h).
// kx9sim input captions on|off: caption data present on the input (register 152 bit 17).

#include "commands.h"
#include "input_signal.h"

#include "platform/sim/analog_model.h"
#include "platform/sim/card_model.h"

#include <cstdio>
#include <cstring>

namespace kx9sim {

namespace {

constexpr uint32_t kCaptionRegister = 152;
constexpr uint32_t kCaptionBit = 0x20000;

int Captions(const Args& args)
{
    if (args.size() < 2)
        return Missing("input", "on or off");
    if (args[1] != "on" && args[1] != "off")
        return UnknownName("input", "captions state", args[1], {"on", "off"});
    if (int bad = ExtraWords("input", args, 2))
        return bad;
    std::unique_ptr<plat::sim::card::CCard> card;
    if (!OpenCard(&card))
        return 1;
    uint32_t word = 0;
    int err = 0;
    if (!card->DriverRead(kCaptionRegister, &word, &err) ||
        !card->DriverWrite(kCaptionRegister, args[1] == "on" ? (word | kCaptionBit) : (word & ~kCaptionBit), &err)) {
        std::fprintf(stderr, "kx9sim: register %u: %s\n", kCaptionRegister, std::strerror(err));
        return 1;
    }
    return 0;
}

}  // namespace

int CmdAnalogInput(const Args& args)
{
    if (args[0] == "captions")
        return Captions(args);
    const uint32_t connector = AnalogConnectorByName(args[0]);
    if (args.size() < 2)
        return Missing("input", "a format or none");
    if (int bad = ExtraWords("input", args, 2))
        return bad;
    StatusField field{};
    std::string error;
    if (!InputStatusField(InputPort::kAnalog, args[1], &field, &error))
        return InputFormatError(args[1], error);
    std::unique_ptr<plat::sim::card::CCard> card;
    if (!OpenCard(&card))
        return 1;
    const auto c = static_cast<plat::sim::analog::Connector>(connector);
    if (args[1] == "none")
        plat::sim::analog::RemoveSignal(*card, c, field.mask);
    else
        plat::sim::analog::SetSignal(*card, c, field.mask, field.bits, AnalogFitCodes(connector, args[1]));
    return 0;
}

void DetachAnalogModel(plat::sim::card::CCard& card) { plat::sim::analog::Detach(card); }

}  // namespace kx9sim
