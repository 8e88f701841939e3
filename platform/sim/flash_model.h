// The simulated NOR flash of the unit: a 64 MiB chip of 512 sectors of 128 KiB at physical
// 0xFC000000, driven with the 16-bit AMD command set (unlock cycles, program, sector and chip erase,
// autoselect, reset) and polled on DQ7/DQ6/DQ5 like the real device.
//
// The array lives in UnitDir()/flash.bin (filled with 0xFF at creation) and the chip's state (the
// command sequence in progress, status, fault injection, wear counters) in UnitDir()/flash.state;
// both are mapped shared, so every process of the unit sees one chip. Reads in array mode are plain
// memory reads; while the chip is busy, failed or in autoselect every read reaches the model.
//
// Programming ANDs the data into the word; a 0 bit that would have to become 1 makes the program fail
// with DQ5 set until the reset command, as on the real chip. Faults: the n-th program or erase from
// now fails (for a number of operations in a row), every operation stays busy for n status polls,
// and a power cut at the n-th operation leaves a partial word (only the byte at the lower address
// programmed) or a partly erased sector (its first half erased, the rest as it was) and ends the
// process at once with exit status kFlashPowerCutExit.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace plat::sim {

constexpr size_t kFlashSize = 64u * 1024 * 1024;
constexpr size_t kFlashSectorSize = 0x20000;
constexpr unsigned kFlashSectors = 512;
constexpr int kFlashPowerCutExit = 99;    // exit status of a process whose flash lost power

constexpr uint16_t kFlashManufacturerID = 0x0001;   // autoselect word 0
constexpr uint16_t kFlashDeviceID = 0x227E;         // autoselect word 1

// Creates (or replaces) an erased chip with fresh state and no faults, and the flash lock file.
bool FlashCreate(std::string* error);
// True when the unit under the current root prefix has a flash chip.
bool FlashExists();

// The physical-memory seam's flash window. physAddr and len must lie inside the chip; the window
// is a shared mapping of the array with the model registered behind it. Null with errno set on
// failure (ENODEV when the unit has no flash).
void* FlashMapWindow(uint64_t physAddr, size_t len);
// Unmaps a window FlashMapWindow returned; false (errno EINVAL) when addr is no flash window.
bool FlashUnmapWindow(void* addr, size_t len);
// True when addr lies in a flash window of this process.
bool FlashIsWindow(const void* addr);

struct FlashFaults {
    uint32_t programFailAt = 0;      // 1: the next program fails; 0: off
    uint32_t programFailTimes = 0;   // how many programs fail in a row from there
    uint32_t eraseFailAt = 0;        // same for sector and chip erases
    uint32_t eraseFailTimes = 0;
    uint32_t busyPolls = 0;          // every operation answers busy for this many status reads
    uint32_t powerCutAt = 0;         // power is lost during the n-th program or erase from now
};

struct FlashStats {
    uint64_t programs = 0;           // program commands accepted (failed ones included)
    uint64_t erases = 0;             // sector erase commands accepted
    uint64_t chipErases = 0;
    uint64_t programFailures = 0;
    uint64_t eraseFailures = 0;
    uint32_t sectorPrograms[kFlashSectors] = {};
    uint32_t sectorErases[kFlashSectors] = {};   // a chip erase counts once for every sector
    const char* mode = "";           // "read", "busy", "failed", "autoselect" or a command step
};

bool FlashGetFaults(FlashFaults* faults);
bool FlashSetFaults(const FlashFaults& faults);   // replaces every flash fault
bool FlashGetStats(FlashStats* stats);
bool FlashResetCounters();

// Reads the array as stored, whatever the chip's mode (for the control tool and tests).
bool FlashReadArray(size_t offset, void* out, size_t len);

}  // namespace plat::sim
