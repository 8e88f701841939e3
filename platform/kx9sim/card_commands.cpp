// kx9sim sub-commands of the card model: create (of the whole unit), reg, irq, the card's faults, log.
#include "commands.h"

#include "platform/paths.h"
#include "platform/program_pid.h"
#include "platform/queues.h"
#include "platform/sim/card_model.h"
#include "platform/sim/unit_files.h"

#include <fcntl.h>
#include <unistd.h>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>

namespace kx9sim {

namespace card = plat::sim::card;

// Takes the card only after two checks: the unit's marker exists, and the CCard it constructs
// reports Ok. On either failure a line goes to standard error, false is returned and *out is left
// as it was, so callers simply return 1.
bool OpenCard(std::unique_ptr<card::CCard>* out)
{
    if (!plat::UnitExists()) {
        std::fprintf(stderr, "kx9sim: no unit under '%s' (run kx9sim create)\n", plat::RootPrefix().c_str());
        return false;
    }
    auto c = std::make_unique<card::CCard>();
    if (!c->Ok()) {
        std::fprintf(stderr, "kx9sim: the unit's card state %s is missing or damaged\n", card::CardPath().c_str());
        return false;
    }
    *out = std::move(c);
    return true;
}

namespace {

// Takes either one of the ten names below, matched exactly and case-sensitively, or a number that
// ParseU32 reads and that lies in 1-4095. So "EIO" gives EIO and "5" gives 5, while "0", "4096"
// and "eio" are refused.
bool ParseErrno(const std::string& text, int* err)
{
    static const struct {
        const char* name;
        int value;
    } kNames[] = {{"EIO", EIO},       {"ENOMEM", ENOMEM}, {"EBUSY", EBUSY},   {"EINVAL", EINVAL}, {"ENOTTY", ENOTTY},
                  {"EFAULT", EFAULT}, {"ENODEV", ENODEV}, {"ENOENT", ENOENT}, {"EAGAIN", EAGAIN}, {"EINTR", EINTR}};
    for (const auto& n : kNames) {
        if (text == n.name) {
            *err = n.value;
            return true;
        }
    }
    uint32_t v = 0;
    if (!ParseU32(text, &v) || v == 0 || v > 4095)
        return false;
    *err = int(v);
    return true;
}

}  // namespace

// The steps run in this order: make the unit directory, take the unit lock, refuse while frontd
// runs, clear stale temporaries, let every model add its files, add the marker, commit, then claim
// the queue keys. A failing key claim returns 1 after the unit's files are already committed.
int CmdCreate(const Args& args)
{
    if (int bad = ExtraWords("create", args, 0))
        return bad;
    std::error_code ec;
    std::filesystem::create_directories(plat::UnitDir(), ec);
    if (ec) {
        std::fprintf(stderr, "kx9sim: cannot create %s: %s\n", plat::UnitDir().c_str(), ec.message().c_str());
        return 1;
    }
    // One create at a time per unit; every model's files are made first and installed together,
    // the unit marker last, so a unit exists only once its state is complete.
    plat::sim::CUnitLock lock;
    if (!lock.Ok()) {
        std::fprintf(stderr, "kx9sim: %s\n", lock.Error().c_str());
        return 1;
    }
    // Under a running frontd the unit's files would be replaced beneath its mappings: its display
    // would go blank and its saves would go to the files replaced.
    const pid_t frontd = plat::LockHolder("/var/run/frontd.lock");
    // LockHolder gives 0 only when nobody holds frontd's lock. A pid above 0 and -1 (held, but the
    // pid is unreadable) both refuse the create; only the message differs.
    if (frontd != 0) {
        if (frontd > 0)
            std::fprintf(stderr, "kx9sim: create refused: frontd (pid %d) of this unit is running; stop it first\n",
                         int(frontd));
        else
            std::fprintf(stderr, "kx9sim: create refused: a frontd of this unit is running; stop it first\n");
        return 1;
    }
    // What a create that was killed left behind (about 100 MB) goes first.
    plat::sim::RemoveStaleTemporaryFiles(plat::UnitDir());
    plat::sim::CUnitBuilder unit;
    std::string error;
    for (const Model& m : Models()) {
        // Models without a create step are skipped. The first one that fails ends the command
        // before Commit, so nothing of this create is installed.
        if (m.create && !m.create(unit, &error)) {
            std::fprintf(stderr, "kx9sim: %s\n", error.c_str());
            return 1;
        }
    }
    // The 4-byte "unit" file is added after every model's files and is committed with them. Its
    // presence is what makes UnitExists report a complete unit.
    const auto marker = [](uint8_t* p) { std::memcpy(p, "kx9\n", 4); };
    if (!unit.Add("unit", 4, marker, &error) || !unit.Commit(&error)) {
        std::fprintf(stderr, "kx9sim: %s\n", error.c_str());
        return 1;
    }
    // The unit's queue keys, each used by no other root on this machine.
    for (const char* keyFile : plat::kUnitQueueKeyFiles) {
        // Runs after the commit, with mode 0660. Each key file of kUnitQueueKeyFiles ends up with
        // a queue of this root under a key that no other root on the machine uses.
        if (!plat::ClaimQueue(keyFile, 0660, &error)) {
            std::fprintf(stderr, "kx9sim: %s\n", error.c_str());
            return 1;
        }
    }
    std::printf("unit created in %s\n", plat::UnitDir().c_str());
    return 0;
}

// The card model's part of create: it adds the card state file to the builder that CmdCreate later
// commits.
bool CardCreate(plat::sim::CUnitBuilder& unit, std::string* error) { return card::AddCard(unit, error); }

namespace {

const char* const kRegisterRange = "0-180 or 10000-10255";

// Accepts 0 through card::kLastRegister, and the kVirtualCount numbers that start at kVirtualBase
// (the upper bound is excluded). kRegisterRange is only the text shown when a number is refused.
bool IsRegister(uint32_t reg)
{
    return reg <= card::kLastRegister || (reg >= card::kVirtualBase && reg < card::kVirtualBase + card::kVirtualCount);
}

}  // namespace

// Every word is checked before OpenCard, so a usage error never opens the card. Exit 2 means the
// card refused the read or write, unlike exit 1 for a missing card. The errno in err is not shown.
int CmdReg(const Args& args)
{
    if (args.empty())
        return Missing("reg", "get or set");
    if (args[0] != "get" && args[0] != "set")
        return UnknownName("reg", "form", args[0], {"get", "set"});
    const bool set = args[0] == "set";
    uint32_t reg = 0;
    if (args.size() < 2)
        return Missing("reg", "register number N");
    if (!ParseU32(args[1], &reg) || !IsRegister(reg))
        return BadNumber("reg", "register", args[1], kRegisterRange);
    uint32_t value = 0;
    if (set && args.size() < 3)
        return Missing("reg", "VALUE");
    if (set && !ParseU32(args[2], &value))
        return BadNumber("reg", "value", args[2], "0-0xFFFFFFFF");
    if (int bad = ExtraWords("reg", args, set ? 3 : 2))
        return bad;
    std::unique_ptr<card::CCard> c;
    if (!OpenCard(&c))
        return 1;
    int err = 0;
    if (!set) {
        if (!c->DriverRead(reg, &value, &err)) {
            std::fprintf(stderr, "kx9sim: the card has no register %u\n", reg);
            return 2;
        }
        std::printf("0x%08X\n", value);
        return 0;
    }
    if (!c->DriverWrite(reg, value, &err)) {
        std::fprintf(stderr, "kx9sim: register %u cannot be written\n", reg);
        return 2;
    }
    return 0;
}

int CmdIrq(const Args& args)
{
    std::unique_ptr<card::CCard> c;
    if (args.empty()) {
        if (!OpenCard(&c))
            return 1;
        // Brings the card's interrupt state up to the present before the counts and occurrences
        // are printed, so the listing is current.
        c->CatchUpRealtime();
        std::printf("mode %s\n", card::IrqModeName(c->Shared().irqMode.load()));
        for (unsigned t = 0; t < card::kIrqTypes; ++t) {
            const card::Irq& irq = c->Shared().irq[t];
            std::printf("type %2u %s count %u occurrences %llu\n", t, irq.enabled.load() ? "enabled " : "disabled",
                        irq.count.load(), (unsigned long long)irq.occurrences.load());
        }
        return 0;
    }
    if (args[0] == "mode") {
        if (args.size() < 2)
            return Missing("irq", "the mode");
        std::vector<std::string> names;
        // Walks every mode from kModeStopped to kModeLockstep and collects their names as it goes.
        // On no match the full list goes into the error message. Extra words are checked only once
        // a mode has matched.
        for (uint32_t m = card::kModeStopped; m <= card::kModeLockstep; ++m) {
            names.push_back(card::IrqModeName(m));
            if (args[1] == names.back()) {
                if (int bad = ExtraWords("irq", args, 2))
                    return bad;
                if (!OpenCard(&c))
                    return 1;
                c->SetMode(m);
                return 0;
            }
        }
        return UnknownName("irq", "mode", args[1], names);
    }
    if (args[0] != "fire")
        return UnknownName("irq", "form", args[0], {"mode", "fire"});
    uint64_t type = 0;
    uint32_t times = 1;
    if (args.size() < 2)
        return Missing("irq", "interrupt TYPE");
    // The type is bounded by kIrqTypes - 1. The count defaults to 1, and a count of 0 parses but
    // fires nothing.
    if (!ParseNumberUpTo(args[1], card::kIrqTypes - 1, &type))
        return BadNumber("irq", "interrupt type", args[1], "0-15");
    if (args.size() > 2 && !ParseU32(args[2], &times))
        return BadNumber("irq", "count", args[2], "0-0xFFFFFFFF");
    if (int bad = ExtraWords("irq", args, 3))
        return bad;
    if (!OpenCard(&c))
        return 1;
    for (uint32_t i = 0; i < times; ++i)
        c->Fire(unsigned(type));
    return 0;
}

// Runs the requested frames only in lockstep mode; in any other mode it exits with 2 without
// touching the card.
int CmdFrames(const Args& args)
{
    uint64_t frames = 0;
    if (args.empty())
        return Missing("frames", "the frame count N");
    if (!ParseNumber(args[0], &frames))
        return BadNumber("frames", "frame count", args[0], "0 and up");
    if (int bad = ExtraWords("frames", args, 1))
        return bad;
    std::unique_ptr<card::CCard> c;
    if (!OpenCard(&c))
        return 1;
    if (c->Shared().irqMode.load() != card::kModeLockstep) {
        std::fprintf(stderr, "kx9sim: frames: the unit is not in lockstep (kx9sim irq mode lockstep)\n");
        return 2;
    }
    uint64_t failed = 0;
    std::string why;
    if (c->RunFrames(frames, &failed, &why))
        return 0;
    // RunFrames reports through `failed` where it stopped. A value above `frames` means every
    // frame started but no program came back to its wait after the last one. Otherwise `failed` is
    // the frame that found no program waiting.
    if (failed > frames)
        std::fprintf(stderr, "kx9sim: frames: after frame %llu no program came back to its output-vertical wait: %s\n",
                     (unsigned long long)frames, why.c_str());
    else
        std::fprintf(stderr, "kx9sim: frames: frame %llu of %llu: no program was waiting for the output vertical: %s\n",
                     (unsigned long long)failed, (unsigned long long)frames, why.c_str());
    return 1;
}

// Reads the card's simulated clock without changing it. Monotonic time is printed as seconds plus
// nine nanosecond digits: 1500000000 ns prints as 1.500000000. Wall time keeps microseconds:
// 1234567890123 ns prints as 1234.567890.
int CmdClock(const Args& args)
{
    if (int bad = ExtraWords("clock", args, 0))
        return bad;
    std::unique_ptr<card::CCard> c;
    if (!OpenCard(&c))
        return 1;
    const plat::SimClockShared& sim = c->Shared().simClock;
    const uint64_t mono = sim.monoNs.load();
    const int64_t wall = sim.wallNs.load();
    std::printf("mode %s\n", card::IrqModeName(c->Shared().irqMode.load()));
    std::printf("monotonic %llu.%09llu\n", (unsigned long long)(mono / 1000000000u),
                (unsigned long long)(mono % 1000000000u));
    std::printf("wall %lld.%06lld\n", (long long)(wall / 1000000000), (long long)(wall % 1000000000 / 1000));
    return 0;
}

const char* const kCardFaultUsage =
    "fault request NAME|all [ERRNO [SKIP [TIMES]]] | fault window NAME [ERRNO [SKIP [TIMES]]] | "
    "fault open [ERRNO [SKIP [TIMES]]]   (request NAME write-register read-register interrupt-control "
    "wait-interrupt debug-messages setup-board restore-procamp set-bitfile-info get-bitfile-info; window NAME "
    "framebuffers registers pciflash bcsr fpgaconfig; ERRNO EIO ENOMEM EBUSY EINVAL ENOTTY EFAULT ENODEV ENOENT "
    "EAGAIN EINTR or 1-4095)";

// Returns -1 when the card cannot be opened, otherwise the number of lines printed. A fault whose
// times is 0 counts as disarmed and is not listed. Requests come first, then windows, then the
// open of the device.
int CardFaultList()
{
    std::unique_ptr<card::CCard> c;
    if (!OpenCard(&c))
        return -1;
    int listed = 0;
    auto show = [&listed](const char* what, const char* name, card::Fault& f) {
        if (f.times.load() != 0) {
            std::printf("%s %s errno %u skip %u times %u\n", what, name, f.err.load(), f.skip.load(), f.times.load());
            ++listed;
        }
    };
    for (unsigned r = 0; r < card::kRequestCount; ++r)
        show("request", card::RequestName(r), c->Shared().requestFault[r]);
    for (unsigned w = 0; w < card::kWindowCount; ++w)
        show("window", card::WindowName(w), c->Shared().windowFault[w]);
    show("open", "/dev/kx9", c->Shared().openFault);
    return listed;
}

bool CardFaultClear()
{
    std::unique_ptr<card::CCard> c;
    if (!OpenCard(&c))
        return false;
    // Arming with err, skip and times all 0 disarms the fault, since CardFaultList then skips it.
    for (auto& f : c->Shared().requestFault)
        card::ArmFault(f, 0, 0, 0);
    for (auto& f : c->Shared().windowFault)
        card::ArmFault(f, 0, 0, 0);
    card::ArmFault(c->Shared().openFault, 0, 0, 0);
    return true;
}

// fault request NAME|all [ERRNO [SKIP [TIMES]]] | fault window NAME [...] | fault open [...]
int CardFault(const Args& args)
{
    // The caller must pass at least one word, because args[0] is read without a check. For "open"
    // the optional words start at index 1; for request and window they start after NAME, at index
    // 2.
    const std::string form = "fault " + args[0];
    size_t next = 1;
    int target = -1;
    if (args[0] == "request" || args[0] == "window") {
        if (args.size() < 2)
            return Missing(form.c_str(), "NAME");
        std::vector<std::string> names;
        if (args[0] == "request") {
            for (unsigned r = 0; r < card::kRequestCount; ++r)
                names.push_back(card::RequestName(r));
            names.push_back("all");
            // "all" maps to kRequestCount, one past the last request. This stays distinct from any
            // single request index and from the -1 of an unknown name.
            target = args[1] == "all" ? int(card::kRequestCount) : card::RequestByName(args[1]);
        } else {
            for (unsigned w = 0; w < card::kWindowCount; ++w)
                names.push_back(card::WindowName(w));
            target = card::WindowByName(args[1]);
        }
        if (target < 0)
            return UnknownName(form.c_str(), args[0].c_str(), args[1], names);
        next = 2;
    }
    // The defaults are ENOMEM for a window and EIO otherwise, with no skip and 0xFFFFFFFF for
    // times. So "fault open" alone fails every later open with EIO.
    int err = args[0] == "window" ? ENOMEM : EIO;
    uint32_t skip = 0;
    uint32_t times = 0xFFFFFFFFu;
    if (args.size() > next && !ParseErrno(args[next], &err))
        return BadNumber(form.c_str(), "ERRNO", args[next], "1-4095 (or a name such as EIO)");
    if (args.size() > next + 1 && !ParseU32(args[next + 1], &skip))
        return BadNumber(form.c_str(), "SKIP", args[next + 1], "0-0xFFFFFFFF");
    if (args.size() > next + 2 && !ParseU32(args[next + 2], &times))
        return BadNumber(form.c_str(), "TIMES", args[next + 2], "0-0xFFFFFFFF");
    if (int bad = ExtraWords(form.c_str(), args, next + 3))
        return bad;
    std::unique_ptr<card::CCard> c;
    if (!OpenCard(&c))
        return 1;
    if (args[0] == "open")
        card::ArmFault(c->Shared().openFault, err, skip, times);
    else if (args[0] == "window")
        card::ArmFault(c->Shared().windowFault[target], err, skip, times);
    else if (target == int(card::kRequestCount))
        for (auto& f : c->Shared().requestFault)
            card::ArmFault(f, err, skip, times);
    else
        card::ArmFault(c->Shared().requestFault[target], err, skip, times);
    return 0;
}

// Prints how many descriptors are open, then one line per log record in the order LogSnapshot
// returns them. An err of 0 prints as "ok", any other value as its strerror text.
int CmdLog(const Args& args)
{
    if (int bad = ExtraWords("log", args, 0))
        return bad;
    std::unique_ptr<card::CCard> c;
    if (!OpenCard(&c))
        return 1;
    std::printf("open descriptors %u\n", c->Shared().openCount.load());
    for (const card::LogRecord& e : c->LogSnapshot()) {
        std::printf("%llu pid %u %s 0x%08X {0x%X, 0x%X, 0x%X, 0x%X} %s\n", (unsigned long long)e.seq, e.pid,
                    card::RequestName(e.request), e.code, e.words[0], e.words[1], e.words[2], e.words[3],
                    e.err ? std::strerror(e.err) : "ok");
    }
    return 0;
}

}  // namespace kx9sim
