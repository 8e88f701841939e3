// kx9sim display: the simulated front-panel display as text (its two visible rows and a status
// line), `display log` (every byte the module was sent, in hex) and `fault display busy N|clear`.
#include "commands.h"

#include "platform/paths.h"
#include "platform/sim/display_model.h"

#include <cstdio>
#include <memory>

namespace kx9sim {

namespace sim = plat::sim;

namespace {

std::unique_ptr<sim::CDisplayState> OpenDisplay()
{
    if (!plat::UnitExists()) {
        std::fprintf(stderr, "kx9sim: no unit under '%s' (run kx9sim create)\n", plat::RootPrefix().c_str());
        return nullptr;
    }
    auto d = std::make_unique<sim::CDisplayState>();
    if (!d->Ok()) {
        std::fprintf(stderr, "kx9sim: the unit has no display state (run kx9sim create)\n");
        return nullptr;
    }
    return d;
}

// Characters outside printable ASCII show as '?'.
std::string Printable(const std::string& text)
{
    std::string out;
    for (char c : text)
        out += (c >= 0x20 && c < 0x7F) ? c : '?';
    return out;
}

}  // namespace

bool CreateDisplay()
{
    std::string error;
    if (!sim::DisplayCreate(&error)) {
        std::fprintf(stderr, "kx9sim: %s\n", error.c_str());
        return false;
    }
    return true;
}

int CmdDisplay(const Args& args)
{
    const bool log = args.size() == 1 && args[0] == "log";
    if (!args.empty() && !log)
        return Usage("display");
    auto d = OpenDisplay();
    if (!d)
        return 1;
    if (log) {
        const uint64_t total = d->LogTotal();
        const std::vector<uint8_t> bytes = d->LogFrom(0);
        if (bytes.size() < total)
            std::printf("bytes %llu (the last %zu shown)\n", (unsigned long long)total, bytes.size());
        else
            std::printf("bytes %llu\n", (unsigned long long)total);
        for (size_t i = 0; i < bytes.size(); ++i)
            std::printf("%02X%c", bytes[i], (i % 16 == 15 || i + 1 == bytes.size()) ? '\n' : ' ');
        return 0;
    }
    for (int row = 0; row < sim::kDisplayRows; ++row)
        std::printf("|%s|\n", Printable(d->RowText(row)).c_str());
    std::printf("brightness %d reverse %s scroll %d decode errors %u\n", d->Brightness(),
                d->Reverse() ? "on" : "off", d->ScrollOffset(), d->DecodeErrors());
    return 0;
}

int DisplayFaultCommand(const Args& args)
{
    uint64_t n = 0;
    const bool busy = args.size() == 2 && args[0] == "busy" && ParseNumber(args[1], &n) && n <= 0xFFFFFFFFu;
    if (!busy && !(args.size() == 1 && args[0] == "clear"))
        return Usage("display");
    auto d = OpenDisplay();
    if (!d)
        return 1;
    d->SetBusyReads(static_cast<uint32_t>(n));
    return 0;
}

void DisplayFaultList()
{
    sim::CDisplayState d;
    if (d.Ok() && d.BusyReads() != 0)
        std::printf("display busy %u\n", d.BusyReads());
}

void DisplayFaultClear()
{
    sim::CDisplayState d;
    d.SetBusyReads(0);
}

}  // namespace kx9sim
