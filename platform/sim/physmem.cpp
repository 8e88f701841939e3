// Physical-memory windows of the simulated unit. Each physical region has one case in PhysMap's
// dispatch, served by the model of the device at that address; the host's /dev/mem is never opened.
#include "platform/physmem.h"

#include "platform/sim/cpld_model.h"
#include "platform/sim/display_model.h"
#include "platform/sim/flash_model.h"
#include "platform/sim/panel_model.h"

#include <cerrno>
#include <cstdint>

namespace plat {

namespace {

enum class Region { None, Flash, CPLD, Display, Panel };

Region RegionOf(uint64_t physAddr)
{
    if (physAddr >= kPhysFlash && physAddr < kPhysFlash + kPhysFlashSize)
        return Region::Flash;
    if (physAddr == kPhysCPLD)
        return Region::CPLD;
    if (physAddr == kPhysDisplay)
        return Region::Display;
    if (physAddr == kPhysPanel)
        return Region::Panel;
    return Region::None;
}

}  // namespace

void* PhysMap(uint64_t physAddr, size_t len)
{
    if (len == 0) {
        errno = EINVAL;
        return nullptr;
    }
    switch (RegionOf(physAddr)) {
        // Each device model adds its case here: the NOR flash, the CPLD, the display, the panel byte.
        case Region::Flash: return sim::FlashMapWindow(physAddr, len);
        case Region::CPLD: return sim::cpld::MapWindow(len);
        case Region::Display: return sim::DisplayMapWindow(physAddr, len);
        case Region::Panel: return sim::panel::PanelMapWindow(physAddr, len);
        case Region::None: break;
    }
    errno = ENODEV;  // no device model at this address
    return nullptr;
}

int PhysUnmap(void* addr, size_t len)
{
    (void)addr;
    (void)len;
    // Each device model releases its own mappings here.
    if (sim::FlashIsWindow(addr))
        return sim::FlashUnmapWindow(addr, len) ? 0 : -1;
    if (sim::DisplayIsWindow(addr))
        return sim::DisplayUnmapWindow(addr, len) ? 0 : -1;
    if (sim::panel::PanelIsWindow(addr))
        return sim::panel::PanelUnmapWindow(addr, len) ? 0 : -1;
    if (sim::cpld::IsWindow(addr))
        return sim::cpld::UnmapWindow(addr) ? 0 : -1;
    errno = EINVAL;
    return -1;
}

}  // namespace plat
