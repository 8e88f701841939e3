// The simulated CPLD at physical 0xC0000000: a 16-byte register window in front of a flash of its
// own (32 MiB, 256 sectors of 128 KiB, separate from the NOR flash), from which it loads the FPGA.
//
//   offset 6   8 bits  data: the flash byte at the current address (read or write)
//   offset 7   8 bits  control: 0x01 start load, 0x04 address bit 24, 0x10 tail bit 24,
//                      0x20 load done (read only); 0x02 and 0x08 are kept as written
//   offset 8  32 bits  tail pointer (bits 0-23; bit 24 from control 0x10)
//   offset 12 32 bits  address (bits 0-23; bit 24 from control 0x04)
//
// The flash is the NOR flash model's AMD state machine in byte mode with the unlock addresses 0xAAA
// and 0x555. Its data lines reach the CPLD bit-reversed: a byte the CPU writes to the data register
// arrives at the chip with bit 7 as bit 0 and so on, and a byte read comes back reversed again. So
// command bytes must be written reversed, data round-trips, and the chip's DQ7 and DQ5 show at bits
// 0 and 2. The array file holds the bytes as the chip stores them (reversed); the functions below
// that read or seed the array take and give the CPU's view.
//
// Load: raising control bit 0x01 starts a load at the address register. When the sync word
// FF FF FF FF AA 99 55 66 stands there, after an 'e' record, the FPGA program model takes the
// stream for that record's program length (bounded by the tail pointer), and the done bit reads set
// from a settable time of the loading process's clock on (40 ms by default). Otherwise done never
// comes. Every load's slot, start, tail and result are recorded.
//
// State: UnitDir()/cpld.bin (the array, 0xFF at creation) and UnitDir()/cpld.state, mapped shared.
#pragma once

#include "platform/sim/flash_model.h"

#include <cstddef>
#include <cstdint>
#include <string>

namespace plat::sim::cpld {

constexpr size_t kSize = 32u * 1024 * 1024;
constexpr size_t kSectorSize = 0x20000;
constexpr unsigned kSectors = 256;
constexpr size_t kWindowSize = 16;
constexpr uint32_t kDefaultDoneAfterMs = 40;

// The slot format the unit's loader keeps in the CPLD flash: 13 slots of 0x260000 bytes, each a
// 64-byte record of 16 big-endian words (version 1, alignment offset, ...) and then the .bit file
// at the alignment offset (80 - sync offset mod 16), so the sync word is 16-byte aligned.
constexpr unsigned kSlots = 13;
constexpr uint32_t kSlotSize = 0x260000;
constexpr uint32_t kSlotTailOffset = 0x254800;

constexpr AmdGeometry kGeometry = {"cpld flash", kSize, kSectorSize, 1, 0xAAA, 0x555};

enum LoadResult : uint32_t {
    kLoadNone = 0,     // no load yet
    kLoadConfigured,   // the FPGA took the stream; done after the set time
    kLoadNoSync,       // no sync word (after an 'e' record) at the start address
    kLoadPastTail,     // the program length runs past the tail pointer or the flash
    kLoadFpgaRefused,  // the FPGA model did not configure (its own faults)
    kLoadNeverDone,    // the fault "never-done"
};
const char* LoadResultName(uint32_t result);

struct LoadRecord {
    uint32_t loads;  // loads started since creation
    uint32_t slot;   // start / slot size; 0xFFFFFFFF beyond the slots
    uint32_t start;
    uint32_t tail;
    uint32_t result;  // LoadResult
    uint32_t programLength;
};

struct Faults {
    FlashFaults chip;  // program N [TIMES], erase N [TIMES], busy N
    bool neverDone = false;
    uint32_t doneAfterMs = kDefaultDoneAfterMs;
};

// Creates (or replaces) an erased flash with fresh state. False with a message.
bool Create(std::string* error);
bool Exists();

// The physical-memory seam's CPLD window (len at most kWindowSize). Null with errno set.
void* MapWindow(size_t len);
bool UnmapWindow(void* addr);
bool IsWindow(const void* addr);

bool GetFaults(Faults* faults);
bool SetFaults(const Faults& faults);
bool GetLoad(LoadRecord* record);
bool GetStats(FlashStats* stats);
// The byte the data register was last written with, as written (before the reversal).
bool LastDataWrite(uint8_t* value);

// The array in the CPU's view (reversal undone), whatever the chip's mode.
bool ReadArray(size_t offset, void* out, size_t len);
// Writes a whole .bit file into a slot as the unit's loader would burn it (record and file), into
// an erased slot; for `kx9sim create`. False for a slot above 12, a file without a sync word after
// an 'e' record in its first 128 bytes, or one longer than a slot's file area.
bool SeedSlot(unsigned slot, const uint8_t* file, size_t len, std::string* error);

uint8_t Reverse(uint8_t byte);

}  // namespace plat::sim::cpld
