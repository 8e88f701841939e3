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

int NoCard()
{
    std::fprintf(stderr, "kx9sim: no card on this unit (run kx9sim create)\n");
    return 1;
}

int Captions(const Args& args)
{
    if (args.size() != 2 || (args[1] != "on" && args[1] != "off")) {
        if (args.size() >= 2)
            std::fprintf(stderr, "kx9sim: input captions: '%s' is not on or off\n", args[1].c_str());
        return Usage("input");
    }
    plat::sim::card::CCard card;
    if (!card.Ok())
        return NoCard();
    uint32_t word = 0;
    int err = 0;
    if (!card.DriverRead(kCaptionRegister, &word, &err) ||
        !card.DriverWrite(kCaptionRegister, args[1] == "on" ? (word | kCaptionBit) : (word & ~kCaptionBit), &err)) {
        std::fprintf(stderr, "kx9sim: register %u: %s\n", kCaptionRegister, std::strerror(err));
        return 1;
    }
    return 0;
}

}  // namespace

int CmdAnalogInput(const Args& args)
{
    if (!args.empty() && args[0] == "captions")
        return Captions(args);
    const uint32_t connector = args.empty() ? 0 : AnalogConnectorByName(args[0]);
    if (connector == 0 || args.size() != 2)
        return Usage("input");
    StatusField field{};
    std::string error;
    if (!InputStatusField(InputPort::kAnalog, args[1], &field, &error))
        return InputFormatError(error);
    plat::sim::card::CCard card;
    if (!card.Ok())
        return NoCard();
    const auto c = static_cast<plat::sim::analog::Connector>(connector);
    if (args[1] == "none")
        plat::sim::analog::RemoveSignal(card, c, field.mask);
    else
        plat::sim::analog::SetSignal(card, c, field.mask, field.bits, AnalogFitCodes(connector, args[1]));
    return 0;
}

// `input analog` writes register 81 itself: the ADC model steps aside.
void DetachAnalogModel()
{
    plat::sim::card::CCard card;
    if (card.Ok())
        plat::sim::analog::Detach(card);
}

}  // namespace kx9sim
