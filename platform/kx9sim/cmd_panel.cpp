// kx9sim alarm: the front-panel byte as the unit last wrote it (bit 0 the alarm output, bits 1-3
// the brightness code) and the history of its changes.
#include "commands.h"

#include "platform/paths.h"
#include "platform/sim/panel_model.h"

#include <cstdio>

namespace kx9sim {

namespace panel = plat::sim::panel;

bool PanelCreateFiles(plat::sim::CUnitBuilder& unit, std::string* error) { return panel::PanelAdd(unit, error); }

int CmdAlarm(const Args& args)
{
    if (int bad = ExtraWords("alarm", args, 0))
        return bad;
    if (!plat::UnitExists()) {
        std::fprintf(stderr, "kx9sim: no unit under '%s' (run kx9sim create)\n", plat::RootPrefix().c_str());
        return 1;
    }
    panel::PanelState* st = panel::MapPanelState();
    if (!st) {
        std::fprintf(stderr, "kx9sim: the unit's panel state is missing or damaged (run kx9sim create)\n");
        return 1;
    }
    const uint64_t writes = st->writes.load();
    if (writes == 0) {
        std::printf("byte never written\n");
    } else {
        const uint32_t byte = st->latched.load();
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
