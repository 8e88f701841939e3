// The /dev/mem windows by physical address: NOR flash at 0xFC000000 (64 MiB), the CPLD at
// 0xC0000000, the display at 0xD0000000, the panel and alarm byte at 0xE0000000. A host build never
// opens the real /dev/mem: the simulated unit maps its own device models here.
#pragma once

#include <cstddef>
#include <cstdint>

namespace plat {

constexpr uint64_t kPhysFlash = 0xFC000000u;
constexpr size_t kPhysFlashSize = 64u * 1024 * 1024;
constexpr uint64_t kPhysCPLD = 0xC0000000u;
constexpr uint64_t kPhysDisplay = 0xD0000000u;
constexpr uint64_t kPhysPanel = 0xE0000000u;

// Maps len bytes at the physical address; null with errno set when nothing is there or the map
// fails. Accesses go through window.h.
void* PhysMap(uint64_t physAddr, size_t len);
int PhysUnmap(void* addr, size_t len);

}  // namespace plat
