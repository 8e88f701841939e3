// kx9sim input afd CODE [ASPECT] | input afd none: the Active Format Description that arrives with
// the input, as the FPGA reports it in register 167: the 4-bit code in bits 0-3, the aspect-ratio
// bit in bit 4 and the present flag in bit 7 (ASPECT defaults to 1). `none` clears all three. The
// rest of the register (the down-converters' AFD controls in bits 24-29, which the software writes)
// keeps its value.

#include "commands.h"

#include "platform/sim/card_model.h"

#include <cstdio>
#include <cstring>

namespace kx9sim {

namespace {

constexpr uint32_t kAFDRegister = 167;
constexpr uint32_t kCodeMask = 0xF;
constexpr uint32_t kAspectBit = 0x10;
constexpr uint32_t kPresentBit = 0x80;

}  // namespace

int CmdInputAFD(const Args& args)
{
    // args[0] is "afd".
    if (args.size() < 2)
        return Missing("input", "AFD code or none");
    uint32_t bits = 0;
    if (args[1] == "none") {
        if (int bad = ExtraWords("input", args, 2))
            return bad;
    } else {
        uint64_t code = 0;
        uint64_t aspect = 1;
        if (!ParseNumberUpTo(args[1], 15, &code))
            return BadNumber("input", "AFD code", args[1], "0-15");
        if (args.size() > 2 && !ParseNumberUpTo(args[2], 1, &aspect))
            return BadNumber("input", "aspect", args[2], "0-1");
        if (int bad = ExtraWords("input", args, 3))
            return bad;
        bits = uint32_t(code) | (aspect ? kAspectBit : 0) | kPresentBit;
    }
    std::unique_ptr<plat::sim::card::CCard> card;
    if (!OpenCard(&card))
        return 1;
    constexpr uint32_t kMask = kCodeMask | kAspectBit | kPresentBit;
    uint32_t word = 0;
    int err = 0;
    if (!card->DriverRead(kAFDRegister, &word, &err) ||
        !card->DriverWrite(kAFDRegister, (word & ~kMask) | bits, &err)) {
        std::fprintf(stderr, "kx9sim: register %u: %s\n", kAFDRegister, std::strerror(err));
        return 1;
    }
    return 0;
}

}  // namespace kx9sim
