// kx9sim cpld: the CPLD flash's 13 bitfile slots (design, date, program length, or blank) and the
// last load; `fault cpld ...`; and the part of `create` that makes the CPLD flash and seeds slots
// 0-3 and the four compressed bitfiles with the unit's synthetic images.
#include "commands.h"

#include "platform/paths.h"
#include "platform/process.h"
#include "platform/sim/bitfile_image.h"
#include "platform/sim/cpld_model.h"

#include <unistd.h>
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>

namespace kx9sim {

namespace cpld = plat::sim::cpld;
namespace sim = plat::sim;

namespace {

// Succeeds only when both the unit and its CPLD flash exist. It prints the hint on stderr itself,
// so callers only return their own failure value.
bool Require()
{
    if (plat::UnitExists() && cpld::Exists())
        return true;
    std::fprintf(stderr, "kx9sim: no unit with a CPLD under '%s' (run kx9sim create)\n", plat::RootPrefix().c_str());
    return false;
}

// Any existing file is truncated. The result comes from the flush, so a failed open or a failed
// write also shows as false, because the stream's fail state carries through to the flush.
bool WriteBytes(const std::string& path, const void* data, size_t len)
{
    std::ofstream f(path, std::ios::binary | std::ios::trunc);
    f.write(static_cast<const char*>(data), std::streamsize(len));
    return bool(f.flush());
}

// The compressed bitfile of an image, made with the real gzip.
bool WriteGzipped(const std::vector<uint8_t>& file, const std::string& unitPath)
{
    // The image is written beside the target as a ".seed" file. gzip compresses it to stdout,
    // where the output is captured with a 64 MiB cap, and the captured bytes then become the
    // target. -n leaves the name and timestamp out of the gzip header, so the same image always
    // packs to the same bytes; "--" keeps a path that starts with '-' from being read as an
    // option.
    const std::string target = plat::HostPath(unitPath);
    std::error_code ec;
    std::filesystem::create_directories(std::filesystem::path(target).parent_path(), ec);
    const std::string plain = target + ".seed";
    std::string packed;
    const bool ok = WriteBytes(plain, file.data(), file.size()) &&
                    plat::RunCapture({"gzip", "-c", "-n", "--", plain}, &packed, size_t(64) << 20) == 0 &&
                    WriteBytes(target, packed.data(), packed.size());
    // The && chain stops at the first failure, but the ".seed" file is removed in every case.
    unlink(plain.c_str());
    return ok;
}

void ShowSlot(unsigned slot)
{
    uint8_t record[64];
    uint8_t head[128];
    // Slot N begins at N * kSlotSize in the CPLD array, and its first 64 bytes are the slot's
    // record.
    const size_t start = size_t(slot) * cpld::kSlotSize;
    if (!cpld::ReadArray(start, record, sizeof record)) {
        std::printf("slot %u unreadable\n", slot);
        return;
    }
    // Erased flash reads as 0xFF, so a record that is all 0xFF is reported as a blank slot.
    if (std::all_of(record, record + sizeof record, [](uint8_t b) { return b == 0xFF; })) {
        std::printf("slot %u blank\n", slot);
        return;
    }
    // Record bytes 4-7 are a big-endian offset of the bitfile header within the slot; for example,
    // bytes 00 00 01 00 give 0x100.
    const uint32_t alignment =
        uint32_t(record[4]) << 24 | uint32_t(record[5]) << 16 | uint32_t(record[6]) << 8 | record[7];
    sim::BitfileHeader h;
    // The offset must leave room for the whole 128-byte header inside the slot. If it does not, or
    // the read or the parse fails, the slot is reported as having no bitfile.
    if (alignment >= cpld::kSlotSize - sizeof head || !cpld::ReadArray(start + alignment, head, sizeof head) ||
        !sim::ParseHeader(head, sizeof head, &h)) {
        std::printf("slot %u no bitfile\n", slot);
        return;
    }
    // Bytes outside 0x21-0x7E become '?'. This includes the space, so the design and date each
    // stay a single word on the line.
    auto printable = [](std::string s) {
        for (char& c : s)
            c = (c > 0x20 && c < 0x7F) ? c : '?';
        return s;
    };
    std::printf("slot %u design %s date %s size 0x%x\n", slot, printable(h.design).c_str(), printable(h.date).c_str(),
                h.programLength);
}

}  // namespace

// The CPLD's files are installed at once (not through the unit builder): its slots are seeded
// through the model, which needs them in place.
bool CpldCreate(plat::sim::CUnitBuilder& /*unit*/, std::string* error)
{
    // The CPLD flash files must exist before any slot can be seeded.
    if (!cpld::Create(error))
        return false;
    // Image id goes to slot id, and its compressed copy goes to SeedImagePath(id). The first
    // failure returns with error set, and slots already seeded stay as they are.
    for (int id = 0; id < sim::kSeedImages; ++id) {
        const std::vector<uint8_t> file = sim::MakeBitfile(sim::SeedImage(id));
        if (!cpld::SeedSlot(unsigned(id), file.data(), file.size(), error))
            return false;
        // WriteGzipped gives no reason for a failure, so the message names the path and suggests
        // the likeliest cause.
        if (!WriteGzipped(file, sim::SeedImagePath(id))) {
            *error = std::string("cannot write ") + sim::SeedImagePath(id) + " (is gzip installed?)";
            return false;
        }
    }
    return true;
}

int CmdCpld(const Args& args)
{
    if (int bad = ExtraWords("cpld", args, 0))
        return bad;
    if (!Require())
        return 1;
    // Every one of the kSlots slots gets one line, whether it is blank, unreadable or holds a
    // bitfile.
    for (unsigned slot = 0; slot < cpld::kSlots; ++slot)
        ShowSlot(slot);
    cpld::LoadRecord load{};
    cpld::Faults faults;
    // Both records must be read, or nothing about the last load or the faults is printed.
    if (!cpld::GetLoad(&load) || !cpld::GetFaults(&faults)) {
        std::perror("kx9sim: reading the CPLD state");
        return 1;
    }
    // A load count of zero means nothing was ever loaded. A slot number of kSlots or more means
    // the load did not come from a slot, so the slot is left out of the line.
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
    // A zero fail-at value means that fault is off, so its line is omitted; the same holds for
    // erase and busy.
    if (faults.chip.programFailAt)
        std::printf("fault program %u times %u\n", faults.chip.programFailAt, faults.chip.programFailTimes);
    if (faults.chip.eraseFailAt)
        std::printf("fault erase %u times %u\n", faults.chip.eraseFailAt, faults.chip.eraseFailTimes);
    if (faults.chip.busyPolls)
        std::printf("fault busy %u\n", faults.chip.busyPolls);
    return 0;
}

const char* const kCpldFaultUsage =
    "fault cpld never-done | fault cpld done-after MS | fault cpld program N [TIMES] | fault cpld erase N [TIMES] | "
    "fault cpld busy N | fault cpld clear";

// args: "cpld" and the words after it.
int CpldFaultCommand(const Args& args)
{
    const char* const form = "fault cpld";
    if (args.size() < 2)
        return Missing(form, "never-done, done-after, program, erase, busy or clear");
    const std::string& what = args[1];
    // TIMES defaults to 1 when it is omitted. words is the most words the chosen form takes, and
    // it is passed to ExtraWords.
    uint64_t n = 0, times = 1;
    size_t words = 2;
    if (what == "program" || what == "erase" || what == "busy" || what == "done-after") {
        // Only program and erase take the optional TIMES; done-after and busy take a single
        // number.
        const bool counted = what == "program" || what == "erase";
        const char* name = what == "done-after" ? "MS" : "N";
        if (args.size() < 3)
            return Missing(form, name);
        if (!ParseNumberUpTo(args[2], 0xFFFFFFFFu, &n))
            return BadNumber(form, name, args[2], "0-0xFFFFFFFF");
        if (counted && args.size() > 3 && !ParseNumberUpTo(args[3], 0xFFFFFFFFu, &times))
            return BadNumber(form, "TIMES", args[3], "0-0xFFFFFFFF");
        words = counted ? 4 : 3;
    } else if (what != "clear" && what != "never-done") {
        return UnknownName(form, "fault", what, {"never-done", "done-after", "program", "erase", "busy", "clear"});
    }
    if (int bad = ExtraWords(form, args, words))
        return bad;
    // All words are checked before the unit is, so usage errors show even when no unit exists.
    if (!Require())
        return 1;
    cpld::Faults faults;
    // Every form except clear reads the current faults first, so setting one fault keeps the
    // others as they were.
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

int CpldFaultList()
{
    if (!Require())
        return -1;
    cpld::Faults f;
    if (!cpld::GetFaults(&f)) {
        std::perror("kx9sim: reading the CPLD state");
        return -1;
    }
    int listed = 0;
    // ++listed is always nonzero once incremented, so the count rises only when the fault is set
    // and its line is printed.
    if (f.neverDone && ++listed)
        std::printf("cpld never-done\n");
    // done-after is listed only when it differs from kDefaultDoneAfterMs.
    if (f.doneAfterMs != cpld::kDefaultDoneAfterMs && ++listed)
        std::printf("cpld done-after %u\n", f.doneAfterMs);
    if (f.chip.programFailAt && ++listed)
        std::printf("cpld program %u times %u\n", f.chip.programFailAt, f.chip.programFailTimes);
    if (f.chip.eraseFailAt && ++listed)
        std::printf("cpld erase %u times %u\n", f.chip.eraseFailAt, f.chip.eraseFailTimes);
    if (f.chip.busyPolls && ++listed)
        std::printf("cpld busy %u\n", f.chip.busyPolls);
    // Returns the number of lines printed, or -1 when the state could not be read.
    return listed;
}

bool CpldFaultClear()
{
    if (!Require())
        return false;
    // Writes the value-initialised Faults{} without reading first, which replaces every CPLD fault
    // at once.
    if (!cpld::SetFaults(cpld::Faults{})) {
        std::perror("kx9sim: writing the CPLD state");
        return false;
    }
    return true;
}

}  // namespace kx9sim
