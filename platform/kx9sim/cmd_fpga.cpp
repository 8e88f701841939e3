// kx9sim fpga: the last image programmed into the simulated FPGA (design name from the bitfile
// information record the driver keeps, CRC-32 and size of the configuration stream from the sync
// word on, and where it came from: the configuration port, a CPLD slot or the external
// programmer), and `fault fpga` for its two faults.
#include "commands.h"

#include "platform/paths.h"
#include "platform/sim/card_model.h"
#include "platform/sim/fpga_model.h"

#include <cstdio>
#include <memory>

namespace kx9sim {

namespace card = plat::sim::card;
namespace fpga = plat::sim::fpga;

namespace {

std::unique_ptr<card::CCard> OpenCardState()
{
    if (!plat::UnitExists()) {
        std::fprintf(stderr, "kx9sim: no unit under '%s' (run kx9sim create)\n", plat::RootPrefix().c_str());
        return nullptr;
    }
    auto c = std::make_unique<card::CCard>();
    if (!c->Ok()) {
        std::fprintf(stderr, "kx9sim: the unit's card state %s is missing or damaged\n", card::CardPath().c_str());
        return nullptr;
    }
    return c;
}

// Texts of the record are printed up to their first NUL, and only printable bytes.
std::string Printable(const char* text)
{
    std::string out;
    for (const char* p = text; *p; ++p)
        out += (*p >= 0x20 && *p < 0x7F) ? *p : '?';
    return out;
}

}  // namespace

int CmdFpga(const Args& args)
{
    if (int bad = ExtraWords("fpga", args, 0))
        return bad;
    auto c = OpenCardState();
    if (!c)
        return 1;
    fpga::FpgaState& s = fpga::State(c->Shared());
    std::printf("state %s\n", fpga::PhaseName(s.phase.load()));
    if (s.images.load() == 0) {
        std::printf("no image programmed\n");
    } else {
        char design[17];
        fpga::DesignName(c->Shared(), design);
        std::printf("design %s\n", Printable(design).c_str());
        std::printf("crc32 0x%08x\n", s.imageCrc32.load());
        std::printf("bytes 0x%x\n", s.imageBytes.load());
        std::printf("words 0x%x\n", s.imageWords.load());
        if (s.imageSource.load() == fpga::kSourceCPLD)
            std::printf("source cpld slot %u\n", s.imageSlot.load());
        else
            std::printf("source %s\n", fpga::SourceName(s.imageSource.load()));
    }
    const uint32_t faults = s.faults.load();
    if (faults & fpga::kFaultNeverReady)
        std::printf("fault never-ready\n");
    if (faults & fpga::kFaultNeverDone)
        std::printf("fault never-done\n");
    return 0;
}

const char* const kFpgaFaultUsage = "fault fpga never-ready|never-done|clear";

// args: "fpga" and the words after it.
int FpgaFaultCommand(const Args& args)
{
    if (args.size() < 2)
        return Missing("fault fpga", "never-ready, never-done or clear");
    uint32_t set = 0;
    if (args[1] == "never-ready")
        set = fpga::kFaultNeverReady;
    else if (args[1] == "never-done")
        set = fpga::kFaultNeverDone;
    else if (args[1] != "clear")
        return UnknownName("fault fpga", "fault", args[1], {"never-ready", "never-done", "clear"});
    if (int bad = ExtraWords("fault fpga", args, 2))
        return bad;
    auto c = OpenCardState();
    if (!c)
        return 1;
    fpga::FpgaState& s = fpga::State(c->Shared());
    if (set == 0)
        s.faults.store(0);
    else
        s.faults.fetch_or(set);
    return 0;
}

int FpgaFaultList()
{
    auto c = OpenCardState();
    if (!c)
        return -1;
    const uint32_t faults = fpga::State(c->Shared()).faults.load();
    int listed = 0;
    if (faults & fpga::kFaultNeverReady && ++listed)
        std::printf("fpga never-ready\n");
    if (faults & fpga::kFaultNeverDone && ++listed)
        std::printf("fpga never-done\n");
    return listed;
}

bool FpgaFaultClear()
{
    auto c = OpenCardState();
    if (!c)
        return false;
    fpga::State(c->Shared()).faults.store(0);
    return true;
}

}  // namespace kx9sim
