// kx9sim cpld: the CPLD flash's 13 bitfile slots (design, date, program length, or blank) and the
// last load; `fault cpld ...`; and the part of `create` that makes the CPLD flash and seeds slots
// 0-3 and the four compressed bitfiles with the unit's synthetic images.
#include "commands.h"

#include "platform/paths.h"
#include "platform/process.h"
#include "platform/sim/bitfile_image.h"
#include "platform/sim/cpld_model.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <unistd.h>

namespace kx9sim {

namespace cpld = plat::sim::cpld;
namespace sim = plat::sim;

namespace {

const char* const kCpldFaultUsage =
    "fault cpld never-done | done-after MS | program N [TIMES] | erase N [TIMES] | busy N | clear";

bool Require()
{
    if (plat::UnitExists() && cpld::Exists())
        return true;
    std::fprintf(stderr, "kx9sim: no unit with a CPLD under '%s' (run kx9sim create)\n", plat::RootPrefix().c_str());
    return false;
}

bool WriteBytes(const std::string& path, const void* data, size_t len)
{
    std::ofstream f(path, std::ios::binary | std::ios::trunc);
    f.write(static_cast<const char*>(data), std::streamsize(len));
    return bool(f.flush());
}

// The compressed bitfile of an image, made with the real gzip.
bool WriteGzipped(const std::vector<uint8_t>& file, const std::string& unitPath)
{
    const std::string target = plat::HostPath(unitPath);
    std::error_code ec;
    std::filesystem::create_directories(std::filesystem::path(target).parent_path(), ec);
    const std::string plain = target + ".seed";
    std::string packed;
    const bool ok = WriteBytes(plain, file.data(), file.size()) &&
                    plat::RunCapture({"gzip", "-c", "-n", "--", plain}, &packed, size_t(64) << 20) == 0 &&
                    WriteBytes(target, packed.data(), packed.size());
    unlink(plain.c_str());
    return ok;
}

void ShowSlot(unsigned slot)
{
    uint8_t record[64];
    uint8_t head[128];
    const size_t start = size_t(slot) * cpld::kSlotSize;
    if (!cpld::ReadArray(start, record, sizeof record)) {
        std::printf("slot %u unreadable\n", slot);
        return;
    }
    if (std::all_of(record, record + sizeof record, [](uint8_t b) { return b == 0xFF; })) {
        std::printf("slot %u blank\n", slot);
        return;
    }
    const uint32_t alignment = uint32_t(record[4]) << 24 | uint32_t(record[5]) << 16 | uint32_t(record[6]) << 8 | record[7];
    sim::BitfileHeader h;
    if (alignment >= cpld::kSlotSize - sizeof head || !cpld::ReadArray(start + alignment, head, sizeof head) ||
        !sim::ParseHeader(head, sizeof head, &h)) {
        std::printf("slot %u no bitfile\n", slot);
        return;
    }
    auto printable = [](std::string s) {
        for (char& c : s)
            c = (c > 0x20 && c < 0x7F) ? c : '?';
        return s;
    };
    std::printf("slot %u design %s date %s size 0x%x\n", slot, printable(h.design).c_str(), printable(h.date).c_str(),
                h.programLength);
}

}  // namespace

bool CreateCpld()
{
    std::string error;
    if (!cpld::Create(&error)) {
        std::fprintf(stderr, "kx9sim: %s\n", error.c_str());
        return false;
    }
    for (int id = 0; id < sim::kSeedImages; ++id) {
        const std::vector<uint8_t> file = sim::MakeBitfile(sim::SeedImage(id));
        if (!cpld::SeedSlot(unsigned(id), file.data(), file.size(), &error)) {
            std::fprintf(stderr, "kx9sim: %s\n", error.c_str());
            return false;
        }
        if (!WriteGzipped(file, sim::SeedImagePath(id))) {
            std::fprintf(stderr, "kx9sim: cannot write %s (is gzip installed?)\n", sim::SeedImagePath(id));
            return false;
        }
    }
    return true;
}

int CmdCpld(const Args& args)
{
    if (!args.empty())
        return Usage("cpld");
    if (!Require())
        return 1;
    for (unsigned slot = 0; slot < cpld::kSlots; ++slot)
        ShowSlot(slot);
    cpld::LoadRecord load{};
    cpld::Faults faults;
    if (!cpld::GetLoad(&load) || !cpld::GetFaults(&faults)) {
        std::perror("kx9sim: reading the CPLD state");
        return 1;
    }
    if (load.loads == 0)
        std::printf("last load none\n");
    else if (load.slot < cpld::kSlots)
        std::printf("last load slot %u start 0x%08x tail 0x%08x result %s\n", load.slot, load.start, load.tail,
                    cpld::LoadResultName(load.result));
    else
        std::printf("last load start 0x%08x tail 0x%08x result %s\n", load.start, load.tail,
                    cpld::LoadResultName(load.result));
    std::printf("loads %u, done after %u ms\n", load.loads, faults.doneAfterMs);
    if (faults.neverDone)
        std::printf("fault never-done\n");
    if (faults.chip.programFailAt)
        std::printf("fault program %u times %u\n", faults.chip.programFailAt, faults.chip.programFailTimes);
    if (faults.chip.eraseFailAt)
        std::printf("fault erase %u times %u\n", faults.chip.eraseFailAt, faults.chip.eraseFailTimes);
    if (faults.chip.busyPolls)
        std::printf("fault busy %u\n", faults.chip.busyPolls);
    return 0;
}

int CpldFaultCommand(const Args& args)
{
    auto usage = [] {
        std::fprintf(stderr, "usage: kx9sim [--root DIR] %s\n", kCpldFaultUsage);
        return 2;
    };
    if (args.empty())
        return usage();
    const std::string& what = args[0];
    uint64_t n = 0, times = 1;
    if (what == "clear" || what == "never-done") {
        if (args.size() != 1)
            return usage();
    } else if (what == "program" || what == "erase") {
        if (args.size() < 2 || args.size() > 3 || !ParseNumber(args[1], &n) ||
            (args.size() == 3 && !ParseNumber(args[2], &times)) || n > 0xFFFFFFFFu || times > 0xFFFFFFFFu)
            return usage();
    } else if (what == "busy" || what == "done-after") {
        if (args.size() != 2 || !ParseNumber(args[1], &n) || n > 0xFFFFFFFFu)
            return usage();
    } else {
        return usage();
    }
    if (!Require())
        return 1;
    cpld::Faults faults;
    if (what != "clear" && !cpld::GetFaults(&faults)) {
        std::perror("kx9sim: reading the CPLD state");
        return 1;
    }
    if (what == "never-done") {
        faults.neverDone = true;
    } else if (what == "done-after") {
        faults.doneAfterMs = uint32_t(n);
    } else if (what == "program") {
        faults.chip.programFailAt = uint32_t(n);
        faults.chip.programFailTimes = uint32_t(times);
    } else if (what == "erase") {
        faults.chip.eraseFailAt = uint32_t(n);
        faults.chip.eraseFailTimes = uint32_t(times);
    } else if (what == "busy") {
        faults.chip.busyPolls = uint32_t(n);
    }
    if (!cpld::SetFaults(faults)) {
        std::perror("kx9sim: writing the CPLD state");
        return 1;
    }
    return 0;
}

}  // namespace kx9sim
