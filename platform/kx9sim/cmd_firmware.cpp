// kx9sim firmware: the three firmware regions of the NOR flash as the boot loader sees them, one
// line each: the region's name, its state and the version in its header. A region is valid when its
// header's valid marker (bytes 1020-1023) is 0 and its active flag (bytes 12-15) is not; erased
// when the whole header reads 0xFF; invalid otherwise.
#include "commands.h"

#include "platform/sim/flash_model.h"

#include <cstdio>

namespace kx9sim {

namespace {

struct Region {
    const char* name;
    uint32_t offset;
};
constexpr Region kRegions[] = {{"lifeboat", 0x0000000}, {"A", 0x0B00000}, {"B", 0x1B00000}};
constexpr size_t kHeaderBytes = 1024;

uint32_t Word(const uint8_t* p) { return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3]; }

}  // namespace

int CmdFirmware(const Args& args)
{
    if (int bad = ExtraWords("firmware", args, 0))
        return bad;
    if (!plat::sim::FlashExists()) {
        std::fprintf(stderr, "kx9sim: no flash on this unit (run kx9sim create)\n");
        return 1;
    }
    for (const Region& r : kRegions) {
        uint8_t h[kHeaderBytes];
        if (!plat::sim::FlashReadArray(r.offset, h, sizeof h)) {
            std::fprintf(stderr, "kx9sim: firmware: cannot read the flash\n");
            return 1;
        }
        bool erased = true;
        for (uint8_t b : h)
            erased = erased && b == 0xFF;
        const char* state = erased ? "erased" : Word(h + 1020) == 0 && Word(h + 12) != 0 ? "valid" : "invalid";
        const uint32_t v = Word(h + 8);
        std::printf("%s %s version %u.%u.%u.%u\n", r.name, state, v >> 24, (v >> 16) & 0xFF, (v >> 8) & 0xFF, v & 0xFF);
    }
    return 0;
}

}  // namespace kx9sim
