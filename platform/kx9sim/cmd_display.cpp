// kx9sim display: the simulated front-panel display as text (its two visible rows and a status
// line; "scroll N" counts the columns the memory was shifted since the module's initialisation),
// `display log` (every byte the module was sent, in hex) and `fault display busy N|clear`.
#include "commands.h"

#include "platform/paths.h"
#include "platform/sim/display_model.h"
#include "platform/sim/unit_files.h"

#include <cstdio>
#include <memory>

namespace kx9sim {

namespace sim = plat::sim;

namespace {

// Needs both the unit and its display state. It returns nullptr after printing the reason, so
// callers only return their failure value.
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

bool DisplayCreateFiles(plat::sim::CUnitBuilder& unit, std::string* error) { return sim::DisplayAdd(unit, error); }

int CmdDisplay(const Args& args)
{
    // The only word accepted is "log", and ExtraWords allows at most that one.
    if (!args.empty() && args[0] != "log")
        return UnknownName("display", "form", args[0], {"log"});
    if (int bad = ExtraWords("display", args, 1))
        return bad;
    const bool log = !args.empty();
    auto d = OpenDisplay();
    if (!d)
        return 1;
    if (log) {
        // LogTotal counts every byte ever sent, while LogFrom(0) can return fewer. When it does,
        // the header says how many of the total are shown.
        const uint64_t total = d->LogTotal();
        const std::vector<uint8_t> bytes = d->LogFrom(0);
        if (bytes.size() < total)
            std::printf("bytes %llu (the last %zu shown)\n", (unsigned long long)total, bytes.size());
        else
            std::printf("bytes %llu\n", (unsigned long long)total);
        // Prints sixteen hex bytes per line and ends the last line even when it is short; 20 bytes
        // print as 16 on the first line and 4 on the second.
        for (size_t i = 0; i < bytes.size(); ++i)
            std::printf("%02X%c", bytes[i], (i % 16 == 15 || i + 1 == bytes.size()) ? '\n' : ' ');
        return 0;
    }
    // Each row is framed with '|' so that leading and trailing spaces stay visible.
    for (int row = 0; row < sim::kDisplayRows; ++row)
        std::printf("|%s|\n", Printable(d->RowText(row)).c_str());
    std::printf("brightness %d reverse %s scroll %d decode errors %u\n", d->Brightness(), d->Reverse() ? "on" : "off",
                d->ScrollOffset(), d->DecodeErrors());
    return 0;
}

const char* const kDisplayFaultUsage = "fault display busy N|clear   (busy for N reads, N 0-0xFFFFFFFF)";

// args: "display" and the words after it.
int DisplayFaultCommand(const Args& args)
{
    const char* const form = "fault display";
    if (args.size() < 2)
        return Missing(form, "busy or clear");
    uint64_t n = 0;
    if (args[1] == "busy") {
        if (args.size() < 3)
            return Missing(form, "N");
        if (!ParseNumberUpTo(args[2], 0xFFFFFFFFu, &n))
            return BadNumber(form, "N", args[2], "0-0xFFFFFFFF");
    } else if (args[1] != "clear") {
        return UnknownName(form, "fault", args[1], {"busy", "clear"});
    }
    // busy takes three words and clear takes two.
    if (int bad = ExtraWords(form, args, args[1] == "busy" ? 3 : 2))
        return bad;
    auto d = OpenDisplay();
    if (!d)
        return 1;
    // For clear, n is still 0, so the same call turns the fault off.
    d->SetBusyReads(static_cast<uint32_t>(n));
    return 0;
}

// Returns -1 when there is no display, 0 when no fault is set, and 1 when the busy fault was
// listed.
int DisplayFaultList()
{
    auto d = OpenDisplay();
    if (!d)
        return -1;
    if (d->BusyReads() == 0)
        return 0;
    std::printf("display busy %u\n", d->BusyReads());
    return 1;
}

bool DisplayFaultClear()
{
    auto d = OpenDisplay();
    if (!d)
        return false;
    d->SetBusyReads(0);
    return true;
}

}  // namespace kx9sim
