// kx9sim flash: reads words, dumps sectors and shows the counters of the simulated NOR flash;
// kx9sim fault flash: arms and clears its faults.
//
// Words are shown as the board reads them from its 16-bit bus: the byte at the lower address is
// the more significant one, so the big-endian records read as they are written.

#include "commands.h"

#include "platform/physmem.h"
#include "platform/sim/flash_model.h"

#include <cstdio>
#include <cstring>
#include <vector>

namespace kx9sim {
namespace {

using namespace plat::sim;

bool Require()
{
    if (FlashExists())
        return true;
    std::fprintf(stderr, "kx9sim: no flash on this unit (run kx9sim create)\n");
    return false;
}

int FlashRead(const Args& args)
{
    uint64_t addr = 0, words = 1;
    if (args.size() < 2 || args.size() > 3 || !ParseNumber(args[1], &addr) ||
        (args.size() == 3 && !ParseNumber(args[2], &words)))
        return Usage("flash");
    if (addr < plat::kPhysFlash || addr - plat::kPhysFlash >= kFlashSize || (addr & 1) != 0) {
        std::fprintf(stderr, "kx9sim: address must be even and within 0x%08llx-0x%08llx\n",
                     static_cast<unsigned long long>(plat::kPhysFlash),
                     static_cast<unsigned long long>(plat::kPhysFlash + kFlashSize - 1));
        return 2;
    }
    const uint64_t offset = addr - plat::kPhysFlash;
    if (words == 0 || words > (kFlashSize - offset) / 2) {
        std::fprintf(stderr, "kx9sim: word count must be 1 to %llu here\n",
                     static_cast<unsigned long long>((kFlashSize - offset) / 2));
        return 2;
    }
    if (!Require())
        return 1;
    std::vector<uint8_t> bytes(words * 2);
    if (!FlashReadArray(offset, bytes.data(), bytes.size())) {
        std::perror("kx9sim: reading the flash");
        return 1;
    }
    for (uint64_t i = 0; i < words; ++i) {
        if (i % 8 == 0)
            std::printf("%s0x%08llx:", i ? "\n" : "", static_cast<unsigned long long>(addr + i * 2));
        std::printf(" 0x%02x%02x", bytes[i * 2], bytes[i * 2 + 1]);
    }
    std::printf("\n");
    return 0;
}

int FlashDump(const Args& args)
{
    uint64_t sector = 0;
    if (args.size() != 2 || !ParseNumber(args[1], &sector))
        return Usage("flash");
    if (sector >= kFlashSectors) {
        std::fprintf(stderr, "kx9sim: sector must be 0 to %u\n", kFlashSectors - 1);
        return 2;
    }
    if (!Require())
        return 1;
    std::vector<uint8_t> bytes(kFlashSectorSize);
    if (!FlashReadArray(sector * kFlashSectorSize, bytes.data(), bytes.size())) {
        std::perror("kx9sim: reading the flash");
        return 1;
    }
    const uint64_t base = plat::kPhysFlash + sector * kFlashSectorSize;
    std::printf("sector %llu at 0x%08llx\n", static_cast<unsigned long long>(sector),
                static_cast<unsigned long long>(base));
    // Hexdump style: a run of lines equal to the one before is shown as one "*".
    bool starred = false;
    for (size_t off = 0; off < bytes.size(); off += 16) {
        if (off > 0 && std::memcmp(&bytes[off], &bytes[off - 16], 16) == 0) {
            if (!starred)
                std::printf("*\n");
            starred = true;
            continue;
        }
        starred = false;
        std::printf("0x%08llx:", static_cast<unsigned long long>(base + off));
        for (size_t i = 0; i < 16; i += 2)
            std::printf(" %02x%02x", bytes[off + i], bytes[off + i + 1]);
        std::printf("  |");
        for (size_t i = 0; i < 16; ++i) {
            const uint8_t c = bytes[off + i];
            std::putchar(c >= 0x20 && c < 0x7F ? c : '.');
        }
        std::printf("|\n");
    }
    std::printf("0x%08llx\n", static_cast<unsigned long long>(base + bytes.size()));
    return 0;
}

int FlashStatsCmd(const Args& args)
{
    if (args.size() != 1)
        return Usage("flash");
    if (!Require())
        return 1;
    FlashStats stats;
    FlashFaults faults;
    if (!FlashGetStats(&stats) || !FlashGetFaults(&faults)) {
        std::perror("kx9sim: reading the flash state");
        return 1;
    }
    std::printf("mode %s\n", stats.mode);
    std::printf("programs %llu (failed %llu), sector erases %llu (failed %llu), chip erases %llu\n",
                static_cast<unsigned long long>(stats.programs),
                static_cast<unsigned long long>(stats.programFailures),
                static_cast<unsigned long long>(stats.erases),
                static_cast<unsigned long long>(stats.eraseFailures),
                static_cast<unsigned long long>(stats.chipErases));
    for (unsigned s = 0; s < kFlashSectors; ++s) {
        if (stats.sectorPrograms[s] || stats.sectorErases[s])
            std::printf("sector %u: programs %u erases %u\n", s, stats.sectorPrograms[s], stats.sectorErases[s]);
    }
    std::printf("faults: program-fail at %u times %u, erase-fail at %u times %u, busy %u polls, powercut at %u\n",
                faults.programFailAt, faults.programFailTimes, faults.eraseFailAt, faults.eraseFailTimes,
                faults.busyPolls, faults.powerCutAt);
    return 0;
}

}  // namespace

bool CreateFlash()
{
    std::string error;
    if (FlashCreate(&error))
        return true;
    std::fprintf(stderr, "kx9sim: %s\n", error.c_str());
    return false;
}

int FlashCommand(const Args& args)
{
    if (args.empty())
        return Usage("flash");
    if (args[0] == "read")
        return FlashRead(args);
    if (args[0] == "dump")
        return FlashDump(args);
    if (args[0] == "stats")
        return FlashStatsCmd(args);
    return Usage("flash");
}

const char* const kFlashFaultUsage =
    "fault flash program N [TIMES] | fault flash erase N [TIMES] | fault flash busy POLLS | "
    "fault flash powercut N | fault flash clear";

// args: the words after "fault flash".
int FlashFaultCommand(const Args& args)
{
    auto usage = [] {
        std::fprintf(stderr, "usage: kx9sim [--root DIR] %s\n", kFlashFaultUsage);
        return 2;
    };
    if (args.empty())
        return usage();
    uint64_t n = 0, times = 1;
    const std::string& what = args[0];
    if (what == "clear") {
        if (args.size() != 1)
            return usage();
    } else if (what == "program" || what == "erase") {
        if (args.size() < 2 || args.size() > 3 || !ParseNumber(args[1], &n) ||
            (args.size() == 3 && !ParseNumber(args[2], &times)) || n > 0xFFFFFFFFu || times > 0xFFFFFFFFu)
            return usage();
    } else if (what == "busy" || what == "powercut") {
        if (args.size() != 2 || !ParseNumber(args[1], &n) || n > 0xFFFFFFFFu)
            return usage();
    } else {
        return usage();
    }
    if (!Require())
        return 1;
    FlashFaults faults;
    if (what != "clear" && !FlashGetFaults(&faults)) {
        std::perror("kx9sim: reading the flash state");
        return 1;
    }
    if (what == "program") {
        faults.programFailAt = static_cast<uint32_t>(n);
        faults.programFailTimes = static_cast<uint32_t>(times);
    } else if (what == "erase") {
        faults.eraseFailAt = static_cast<uint32_t>(n);
        faults.eraseFailTimes = static_cast<uint32_t>(times);
    } else if (what == "busy") {
        faults.busyPolls = static_cast<uint32_t>(n);
    } else if (what == "powercut") {
        faults.powerCutAt = static_cast<uint32_t>(n);
    }
    if (!FlashSetFaults(faults)) {
        std::perror("kx9sim: writing the flash state");
        return 1;
    }
    return 0;
}

}  // namespace kx9sim
