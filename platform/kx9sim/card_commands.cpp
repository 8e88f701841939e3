// kx9sim sub-commands of the card model: create, reg, irq, fault, log.
#include "commands.h"

#include "platform/paths.h"
#include "platform/sim/card_model.h"
#include "platform/sim/panel_model.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <unistd.h>

namespace kx9sim {

namespace card = plat::sim::card;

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

bool ParseU32(const std::string& text, uint32_t* value)
{
    uint64_t v = 0;
    if (!ParseNumber(text, &v) || v > 0xFFFFFFFFull)
        return false;
    *value = uint32_t(v);
    return true;
}

bool ParseErrno(const std::string& text, int* err)
{
    static const struct {
        const char* name;
        int value;
    } kNames[] = {{"EIO", EIO}, {"ENOMEM", ENOMEM}, {"EBUSY", EBUSY}, {"EINVAL", EINVAL}, {"ENOTTY", ENOTTY},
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

// Writes the unit marker last, so a unit exists only once its state is complete.
bool WriteMarker()
{
    const std::string path = plat::UnitDir() + "/unit";
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0)
        return false;
    const char text[] = "kx9\n";
    const bool ok = write(fd, text, sizeof text - 1) == ssize_t(sizeof text - 1);
    return close(fd) == 0 && ok;
}

}  // namespace

int CmdCreate(const Args& args)
{
    if (!args.empty())
        return Usage("create");
    std::error_code ec;
    std::filesystem::create_directories(plat::UnitDir(), ec);
    if (ec) {
        std::fprintf(stderr, "kx9sim: cannot create %s: %s\n", plat::UnitDir().c_str(), ec.message().c_str());
        return 1;
    }
    std::string error;
    if (!card::CreateCard(&error)) {
        std::fprintf(stderr, "kx9sim: %s\n", error.c_str());
        return 1;
    }
    if (!CreateFlash() || !CreateDisplay())
        return 1;
    if (!CreateCpld() || !InstallStandins())
        return 1;
    if (!plat::sim::panel::PanelCreate(&error)) {
        std::fprintf(stderr, "kx9sim: %s\n", error.c_str());
        return 1;
    }
    if (!WriteMarker()) {
        std::fprintf(stderr, "kx9sim: cannot write the unit marker: %s\n", std::strerror(errno));
        return 1;
    }
    std::printf("unit created in %s\n", plat::UnitDir().c_str());
    return 0;
}

int CmdReg(const Args& args)
{
    uint32_t reg = 0;
    if (args.size() < 2 || !ParseU32(args[1], &reg))
        return Usage("reg");
    std::unique_ptr<card::CCard> c;
    if (!OpenCard(&c))
        return 1;
    int err = 0;
    if (args[0] == "get" && args.size() == 2) {
        uint32_t value = 0;
        if (!c->DriverRead(reg, &value, &err)) {
            std::fprintf(stderr, "kx9sim: the card has no register %u\n", reg);
            return 1;
        }
        std::printf("0x%08X\n", value);
        return 0;
    }
    uint32_t value = 0;
    if (args[0] == "set" && args.size() == 3 && ParseU32(args[2], &value)) {
        if (!c->DriverWrite(reg, value, &err)) {
            std::fprintf(stderr, "kx9sim: register %u cannot be written\n", reg);
            return 1;
        }
        return 0;
    }
    return Usage("reg");
}

int CmdIrq(const Args& args)
{
    std::unique_ptr<card::CCard> c;
    if (args.empty()) {
        if (!OpenCard(&c))
            return 1;
        c->CatchUpRealtime();
        std::printf("mode %s\n", card::IrqModeName(c->Shared().irqMode.load()));
        for (unsigned t = 0; t < card::kIrqTypes; ++t) {
            const card::Irq& irq = c->Shared().irq[t];
            std::printf("type %2u %s count %u occurrences %llu\n", t, irq.enabled.load() ? "enabled " : "disabled",
                        irq.count.load(), (unsigned long long)irq.occurrences.load());
        }
        return 0;
    }
    if (args[0] == "mode" && args.size() == 2) {
        for (uint32_t m = card::kModeStopped; m <= card::kModeRealtime; ++m) {
            if (args[1] == card::IrqModeName(m)) {
                if (!OpenCard(&c))
                    return 1;
                c->SetMode(m);
                return 0;
            }
        }
        return Usage("irq");
    }
    uint32_t type = 0;
    uint32_t times = 1;
    if (args[0] == "fire" && (args.size() == 2 || args.size() == 3) && ParseU32(args[1], &type) &&
        type < card::kIrqTypes && (args.size() == 2 || ParseU32(args[2], &times))) {
        if (!OpenCard(&c))
            return 1;
        for (uint32_t i = 0; i < times; ++i)
            c->Fire(type);
        return 0;
    }
    return Usage("irq");
}

int CmdFault(const Args& args)
{
    std::unique_ptr<card::CCard> c;
    if (args.empty() || args[0] == "list") {
        if (!OpenCard(&c))
            return 1;
        auto show = [](const char* what, const char* name, card::Fault& f) {
            if (f.times.load() != 0)
                std::printf("%s %s errno %u skip %u times %u\n", what, name, f.err.load(), f.skip.load(), f.times.load());
        };
        for (unsigned r = 0; r < card::kRequestCount; ++r)
            show("request", card::RequestName(r), c->Shared().requestFault[r]);
        for (unsigned w = 0; w < card::kWindowCount; ++w)
            show("window", card::WindowName(w), c->Shared().windowFault[w]);
        show("open", "/dev/kx9", c->Shared().openFault);
        DisplayFaultList();
        I2CFaultList(*c);
        return 0;
    }
    if (args[0] == "flash")
        return FlashFaultCommand(Args(args.begin() + 1, args.end()));
    if (args[0] == "fpga")
        return FpgaFaultCommand(Args(args.begin() + 1, args.end()));
    if (args[0] == "cpld")
        return CpldFaultCommand(Args(args.begin() + 1, args.end()));
    if (args[0] == "fpgaloadd")
        return FpgaloaddFaultCommand(Args(args.begin() + 1, args.end()));
    if (args[0] == "display")
        return DisplayFaultCommand(Args(args.begin() + 1, args.end()));
    if (args[0] == "i2c")
        return I2CFaultCommand(Args(args.begin() + 1, args.end()));
    if (args[0] == "clear" && args.size() == 1) {
        if (!OpenCard(&c))
            return 1;
        for (auto& f : c->Shared().requestFault)
            card::ArmFault(f, 0, 0, 0);
        for (auto& f : c->Shared().windowFault)
            card::ArmFault(f, 0, 0, 0);
        card::ArmFault(c->Shared().openFault, 0, 0, 0);
        DisplayFaultClear();
        I2CFaultClear(*c);
        return 0;
    }
    // fault request NAME|all [ERRNO [SKIP [TIMES]]] | fault window NAME [...] | fault open [...]
    size_t next = 1;
    int target = -1;
    if (args[0] == "request" || args[0] == "window") {
        if (args.size() < 2)
            return Usage("fault");
        target = args[0] == "request" ? (args[1] == "all" ? int(card::kRequestCount) : card::RequestByName(args[1]))
                                      : card::WindowByName(args[1]);
        if (target < 0)
            return Usage("fault");
        next = 2;
    } else if (args[0] != "open") {
        return Usage("fault");
    }
    int err = args[0] == "window" ? ENOMEM : EIO;
    uint32_t skip = 0;
    uint32_t times = 0xFFFFFFFFu;
    if (args.size() > next && !ParseErrno(args[next], &err))
        return Usage("fault");
    if (args.size() > next + 1 && !ParseU32(args[next + 1], &skip))
        return Usage("fault");
    if (args.size() > next + 2 && !ParseU32(args[next + 2], &times))
        return Usage("fault");
    if (args.size() > next + 3)
        return Usage("fault");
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

int CmdLog(const Args& args)
{
    if (!args.empty())
        return Usage("log");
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
