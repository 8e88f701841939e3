// kx9sim flash: reads words, dumps sectors and shows the counters of the simulated NOR flash;
// kx9sim fault flash: arms and clears its faults.
//
// Words are shown as the board reads them from its 16-bit bus: the byte at the lower address is
// the more significant one, so the big-endian records read as they are written.

#include "commands.h"

#include "platform/paths.h"
#include "platform/physmem.h"
#include "platform/sim/flash_model.h"
#include "platform/sim/unit_files.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

namespace kx9sim {
namespace {

using namespace plat::sim;

// A state file that is not a regular file of its size (a FIFO, a device, a short file) is refused
// by the model with ENODEV.
int ReadFailed(const char* what)
{
    // Reads errno, so it must be called straight after the failing model call. It returns 1 so
    // that commands can return it directly.
    if (errno == ENODEV)
        std::fprintf(stderr,
                     "kx9sim: %s: the unit's flash state under %s is damaged (not a regular file of its "
                     "size); run kx9sim create\n",
                     what, plat::UnitDir().c_str());
    else
        std::fprintf(stderr, "kx9sim: %s: %s\n", what, std::strerror(errno));
    return 1;
}

// The flash files are checked before use, so nothing blocks on a FIFO planted there.
bool Require()
{
    // Existence is tested before the file check, so a unit without flash gets its own message
    // rather than a damaged-state one.
    if (!FlashExists()) {
        std::fprintf(stderr, "kx9sim: no flash on this unit (run kx9sim create)\n");
        return false;
    }
    if (!FlashFilesOk()) {
        ReadFailed("opening the flash");
        return false;
    }
    return true;
}

// args are "read", ADDR and an optional word count; words print in groups of eight.
int FlashRead(const Args& args)
{
    uint64_t addr = 0, words = 1;
    if (args.size() < 2)
        return Missing("flash", "ADDR");
    // addr is compared with kPhysFlash before the subtraction, so an address below the flash
    // cannot wrap around into range. An odd address is refused because words sit on even bus
    // addresses.
    if (!ParseNumber(args[1], &addr) || addr < plat::kPhysFlash || addr - plat::kPhysFlash >= kFlashSize ||
        (addr & 1) != 0) {
        std::fprintf(stderr, "kx9sim: flash: address '%s': address must be even and within 0x%08llx-0x%08llx\n",
                     args[1].c_str(), static_cast<unsigned long long>(plat::kPhysFlash),
                     static_cast<unsigned long long>(plat::kPhysFlash + kFlashSize - 1));
        return Usage("flash");
    }
    const uint64_t offset = addr - plat::kPhysFlash;
    // The largest count reads up to the end of the flash: at offset kFlashSize - 4 it is 2. This
    // bound also keeps words * 2 from overflowing the vector size.
    if (args.size() > 2 && (!ParseNumber(args[2], &words) || words == 0 || words > (kFlashSize - offset) / 2)) {
        std::fprintf(stderr, "kx9sim: flash: word count '%s': word count must be 1 to %llu here\n", args[2].c_str(),
                     static_cast<unsigned long long>((kFlashSize - offset) / 2));
        return Usage("flash");
    }
    // The count of three includes the "read" word itself.
    if (int bad = ExtraWords("flash", args, 3))
        return bad;
    // Usage errors are reported before the flash is touched, so they come out the same on any unit
    // state.
    if (!Require())
        return 1;
    std::vector<uint8_t> bytes(words * 2);
    if (!FlashReadArray(offset, bytes.data(), bytes.size()))
        return ReadFailed("reading the flash");
    for (uint64_t i = 0; i < words; ++i) {
        // Each line starts with the address of its first word: the ninth word, i = 8, is at addr +
        // 16.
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
    if (args.size() < 2)
        return Missing("flash", "SECTOR");
    if (!ParseNumber(args[1], &sector) || sector >= kFlashSectors) {
        std::fprintf(stderr, "kx9sim: flash: sector '%s': sector must be 0 to %u\n", args[1].c_str(),
                     kFlashSectors - 1);
        return Usage("flash");
    }
    if (int bad = ExtraWords("flash", args, 2))
        return bad;
    if (!Require())
        return 1;
    std::vector<uint8_t> bytes(kFlashSectorSize);
    // The sector index was checked against kFlashSectors, so the read starts inside the flash.
    if (!FlashReadArray(sector * kFlashSectorSize, bytes.data(), bytes.size()))
        return ReadFailed("reading the flash");
    const uint64_t base = plat::kPhysFlash + sector * kFlashSectorSize;
    std::printf("sector %llu at 0x%08llx\n", static_cast<unsigned long long>(sector),
                static_cast<unsigned long long>(base));
    // Hexdump style: a run of lines equal to the one before is shown as one "*".
    bool starred = false;
    // Sixteen bytes per line; the loop reads a full 16 from each off, so the sector size must be a
    // multiple of 16.
    for (size_t off = 0; off < bytes.size(); off += 16) {
        // Each line is compared with the one just before it, even a starred one, so a whole run
        // prints one "*". An erased sector of equal bytes prints its first line, one "*" and the
        // end address.
        if (off > 0 && std::memcmp(&bytes[off], &bytes[off - 16], 16) == 0) {
            if (!starred)
                std::printf("*\n");
            starred = true;
            continue;
        }
        // Cleared on a differing line, so a later run gets its own "*".
        starred = false;
        std::printf("0x%08llx:", static_cast<unsigned long long>(base + off));
        for (size_t i = 0; i < 16; i += 2)
            std::printf(" %02x%02x", bytes[off + i], bytes[off + i + 1]);
        std::printf("  |");
        for (size_t i = 0; i < 16; ++i) {
            const uint8_t c = bytes[off + i];
            // Only printable ASCII, 0x20 to 0x7E, is shown as itself.
            std::putchar(c >= 0x20 && c < 0x7F ? c : '.');
        }
        std::printf("|\n");
    }
    // The closing line gives the address just past the sector, as hexdump does.
    std::printf("0x%08llx\n", static_cast<unsigned long long>(base + bytes.size()));
    return 0;
}

int FlashStatsCmd(const Args& args)
{
    // Only the "stats" word is allowed.
    if (int bad = ExtraWords("flash", args, 1))
        return bad;
    if (!Require())
        return 1;
    FlashStats stats;
    FlashFaults faults;
    if (!FlashGetStats(&stats) || !FlashGetFaults(&faults))
        return ReadFailed("reading the flash state");
    std::printf("mode %s\n", stats.mode);
    std::printf("programs %llu (failed %llu), sector erases %llu (failed %llu), chip erases %llu\n",
                static_cast<unsigned long long>(stats.programs), static_cast<unsigned long long>(stats.programFailures),
                static_cast<unsigned long long>(stats.erases), static_cast<unsigned long long>(stats.eraseFailures),
                static_cast<unsigned long long>(stats.chipErases));
    // Only sectors that have been programmed or erased are listed.
    for (unsigned s = 0; s < kFlashSectors; ++s) {
        if (stats.sectorPrograms[s] || stats.sectorErases[s])
            std::printf("sector %u: programs %u erases %u\n", s, stats.sectorPrograms[s], stats.sectorErases[s]);
    }
    // Every fault setting is printed here, zero or not, unlike FlashFaultList.
    std::printf("faults: program-fail at %u times %u, erase-fail at %u times %u, busy %u polls, powercut at %u\n",
                faults.programFailAt, faults.programFailTimes, faults.eraseFailAt, faults.eraseFailTimes,
                faults.busyPolls, faults.powerCutAt);
    return 0;
}

}  // namespace

// The flash model's create step in kModels: FlashAdd adds the flash state files to the unit being
// built.
bool FlashCreateFiles(plat::sim::CUnitBuilder& unit, std::string* error) { return FlashAdd(unit, error); }

// Each form gets the full args, its own word included, so their ExtraWords counts include it.
int FlashCommand(const Args& args)
{
    if (args.empty())
        return Missing("flash", "read, dump or stats");
    if (args[0] == "read")
        return FlashRead(args);
    if (args[0] == "dump")
        return FlashDump(args);
    if (args[0] == "stats")
        return FlashStatsCmd(args);
    return UnknownName("flash", "form", args[0], {"read", "dump", "stats"});
}

const char* const kFlashFaultUsage =
    "fault flash program N [TIMES] | fault flash erase N [TIMES] | fault flash busy POLLS | "
    "fault flash powercut N | fault flash clear";

int FlashFaultList()
{
    if (!Require())
        return -1;
    FlashFaults f;
    if (!FlashGetFaults(&f))
        return ReadFailed("reading the flash state"), -1;
    int listed = 0;
    // Pre-incrementing a count that starts at zero always yields nonzero, so listed grows only
    // when the fault's own fields are set. A counted fault with a zero point or a zero TIMES is
    // not listed.
    if (f.programFailAt && f.programFailTimes && ++listed)
        std::printf("flash program at %u times %u\n", f.programFailAt, f.programFailTimes);
    if (f.eraseFailAt && f.eraseFailTimes && ++listed)
        std::printf("flash erase at %u times %u\n", f.eraseFailAt, f.eraseFailTimes);
    if (f.busyPolls && ++listed)
        std::printf("flash busy %u polls\n", f.busyPolls);
    if (f.powerCutAt && ++listed)
        std::printf("flash powercut at %u\n", f.powerCutAt);
    return listed;
}

bool FlashFaultClear()
{
    if (!Require())
        return false;
    // Writes a default FlashFaults over the stored one without reading it first.
    if (!FlashSetFaults(FlashFaults{}))
        return ReadFailed("writing the flash state"), false;
    return true;
}

// args: "flash" and the words after it. Runs under the unit lock (main.cpp), so two of these at
// once never lose a setting between reading and writing the faults.
int FlashFaultCommand(const Args& args)
{
    const char* const form = "fault flash";
    // args[0] is "flash"; the fault's word is args[1].
    if (args.size() < 2)
        return Missing(form, "program, erase, busy, powercut or clear");
    // TIMES defaults to 1 when left out. N and TIMES are capped at 0xFFFFFFFF, so the casts to
    // uint32_t below keep every value.
    uint64_t n = 0, times = 1;
    const std::string& what = args[1];
    size_t words = 2;
    // clear takes no further words, so words stays 2.
    if (what == "clear") {
    } else if (what == "program" || what == "erase" || what == "busy" || what == "powercut") {
        const bool counted = what == "program" || what == "erase";
        if (args.size() < 3)
            return Missing(form, what == "busy" ? "POLLS" : "N");
        // N = 0 is accepted and stores zero, which FlashFaultList reports as not armed.
        if (!ParseNumberUpTo(args[2], 0xFFFFFFFFu, &n))
            return BadNumber(form, what == "busy" ? "POLLS" : "N", args[2], "0-0xFFFFFFFF");
        if (counted && args.size() > 3 && !ParseNumberUpTo(args[3], 0xFFFFFFFFu, &times))
            return BadNumber(form, "TIMES", args[3], "0-0xFFFFFFFF");
        // A count of 4 lets program and erase take TIMES or leave it out, because ExtraWords
        // refuses only words beyond the count.
        words = counted ? 4 : 3;
    } else {
        return UnknownName(form, "fault", what, {"program", "erase", "busy", "powercut", "clear"});
    }
    if (int bad = ExtraWords(form, args, words))
        return bad;
    if (!Require())
        return 1;
    FlashFaults faults;
    // clear skips the read, so it still works when the stored faults cannot be read. The other
    // forms read first, so setting one fault keeps the rest.
    if (what != "clear" && !FlashGetFaults(&faults))
        return ReadFailed("reading the flash state");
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
    if (!FlashSetFaults(faults))
        return ReadFailed("writing the flash state");
    return 0;
}

}  // namespace kx9sim
