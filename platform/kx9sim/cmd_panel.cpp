// kx9sim alarm: the front-panel byte as the unit last wrote it (bit 0 the alarm output, bits 1-3
// the brightness code) and the history of its changes.
// kx9sim press: the six buttons read from the same byte, held for a number of output frames.
#include "commands.h"

#include "platform/paths.h"
#include "platform/sim/panel_model.h"

#include <cstdio>
#include <string>
#include <vector>

namespace kx9sim {

namespace panel = plat::sim::panel;

// The panel model's create step, listed in kModels of main.cpp: PanelAdd adds the panel's state
// file to the unit being built, and a false result carries its reason in *error.
bool PanelCreateFiles(plat::sim::CUnitBuilder& unit, std::string* error) { return panel::PanelAdd(unit, error); }

namespace {

// The unit's panel state for a command; null after printing why.
panel::PanelState* OpenPanel()
{
    // The unit is checked before mapping, so that a missing unit and a missing or damaged panel
    // state get different messages.
    if (!plat::UnitExists()) {
        std::fprintf(stderr, "kx9sim: no unit under '%s' (run kx9sim create)\n", plat::RootPrefix().c_str());
        return nullptr;
    }
    // Every state mapped here is handed back through UnmapPanelState by CmdPress and CmdAlarm on
    // each path after this call.
    panel::PanelState* st = panel::MapPanelState();
    if (!st)
        std::fprintf(stderr, "kx9sim: the unit's panel state is missing or damaged (run kx9sim create)\n");
    return st;
}

}  // namespace

// With no words it lists the held buttons; with NAME[+NAME...] [FRAMES] it holds those buttons, by
// ExtraWords at most two words.
int CmdPress(const Args& args)
{
    if (int bad = ExtraWords("press", args, 2))
        return bad;
    uint8_t mask = 0;
    // FRAMES defaults to 2 when only the button names are given.
    uint64_t frames = 2;
    if (!args.empty()) {
        std::vector<std::string> names;
        for (const panel::ButtonName& b : panel::kButtons)
            names.push_back(b.name);
        size_t start = 0;
        // Splits the first word at each '+': for "x+y", start 0 finds plus at 1 and takes "x",
        // then start 2 finds no '+' and takes "y" as the last piece.
        while (true) {
            const size_t plus = args[0].find('+', start);
            const std::string word =
                args[0].substr(start, plus == std::string::npos ? std::string::npos : plus - start);
            // A bit of 0 stands for no match, so every button in kButtons needs a nonzero bit to
            // be pressable.
            uint8_t bit = 0;
            for (const panel::ButtonName& b : panel::kButtons)
                if (word == b.name)
                    bit = b.bit;
            if (bit == 0)
                return UnknownName("press", "button", word, names);
            // Bits are ORed together, so naming a button twice holds it once.
            mask |= bit;
            if (plus == std::string::npos)
                break;
            start = plus + 1;
        }
        if (args.size() == 2 && (!ParseNumberUpTo(args[1], 1000000, &frames) || frames == 0))
            return BadNumber("press", "FRAMES", args[1], "1-1000000");
    }
    panel::PanelState* st = OpenPanel();
    if (!st)
        return 1;
    int status = 0;
    // The mask is zero only when no words were given, since each accepted name adds a nonzero bit.
    if (mask != 0) {
        if (!panel::Press(*st, mask, frames)) {
            std::fprintf(stderr, "kx9sim: press: the unit has no card to count output frames on (run kx9sim create)\n");
            status = 1;
        }
    } else {
        const std::vector<panel::Held> held = panel::HeldButtons(*st);
        if (held.empty())
            std::printf("no button held\n");
        for (const panel::Held& h : held)
            std::printf("%s held, %llu frames left\n", h.name, (unsigned long long)h.framesLeft);
    }
    // The state is unmapped on the failure path too, with status already set to 1.
    panel::UnmapPanelState(st);
    return status;
}

int CmdAlarm(const Args& args)
{
    if (int bad = ExtraWords("alarm", args, 0))
        return bad;
    panel::PanelState* st = OpenPanel();
    if (!st)
        return 1;
    // A write count of zero means the latched byte holds nothing the unit wrote, so it is not
    // shown.
    const uint64_t writes = st->writes.load();
    if (writes == 0) {
        std::printf("byte never written\n");
    } else {
        const uint32_t byte = st->latched.load();
        // Brightness is masked but not shifted: byte 0x0B prints alarm 1 and brightness 0x0A.
        std::printf("byte 0x%02X alarm %u brightness 0x%02X writes %llu\n", byte, byte & 1, byte & 0x0E,
                    (unsigned long long)writes);
        for (const panel::Write& w : panel::History(*st)) {
            std::printf("#%llu-#%llu 0x%02X alarm %u brightness 0x%02X\n", (unsigned long long)w.firstSeq,
                        (unsigned long long)w.lastSeq, w.value, w.value & 1, w.value & 0x0E);
        }
    }
    panel::UnmapPanelState(st);
    return 0;
}

}  // namespace kx9sim
