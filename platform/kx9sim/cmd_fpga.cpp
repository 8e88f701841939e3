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
    if (!args.empty())
        return Usage("fpga");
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

int FpgaFaultCommand(const Args& args)
{
    if (args.size() != 1)
        return Usage("fpga");
    uint32_t set = 0;
    if (args[0] == "never-ready")
        set = fpga::kFaultNeverReady;
    else if (args[0] == "never-done")
        set = fpga::kFaultNeverDone;
    else if (args[0] != "clear")
        return Usage("fpga");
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

}  // namespace kx9sim
