// The front-panel byte of the CPLD at physical 0xE0000000, one byte mapped through the
// physical-memory seam.
//
//   - A read answers the buttons, active low: 0xFF while none is pressed.
//   - A write is latched apart from the buttons (the alarm bit in bit 0, the front panel's
//     brightness code in bits 1-3): every write gets a sequence number, and the history keeps the
//     changes of the latched byte (a run of equal writes is one entry with its first and last
//     sequence number).
//
// The state lives in UnitDir()/panel, mapped shared, so every process of the unit sees one byte.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace plat::sim {
class CUnitBuilder;
}

namespace plat::sim::panel {

constexpr unsigned kHistoryEntries = 64;

struct HistoryEntry {
    std::atomic<uint64_t> firstSeq;  // 0 while being written
    std::atomic<uint64_t> lastSeq;
    std::atomic<uint32_t> value;
};

struct PanelState {
    uint32_t magic;
    uint32_t size;
    std::atomic<uint32_t> hookAll;   // always 1: every read of the byte reaches the model
    std::atomic<uint32_t> buttons;   // what a read answers
    std::atomic<uint32_t> latched;   // the last byte written
    std::atomic<uint64_t> writes;    // sequence number of the last write (0: none yet)
    std::atomic<uint64_t> historyNext;
    HistoryEntry history[kHistoryEntries];
};

// Creates (or replaces) the panel state: no button pressed, nothing written. False with a message.
bool PanelCreate(std::string* error);
// The same as one file of a fresh unit that `unit` builds (installed by its Commit()).
bool PanelAdd(CUnitBuilder& unit, std::string* error);

// The physical-memory seam's window of the byte (physAddr 0xE0000000, len at least 1). Null with
// errno set on failure (ENODEV when the unit has no panel).
void* PanelMapWindow(uint64_t physAddr, size_t len);
bool PanelUnmapWindow(void* addr, size_t len);
bool PanelIsWindow(const void* addr);

// The state, mapped for the control tool and tests; null when the unit has none.
PanelState* MapPanelState();
void UnmapPanelState(PanelState* state);

struct Write {
    uint64_t firstSeq, lastSeq;
    uint8_t value;
};
// The history, oldest first.
std::vector<Write> History(const PanelState& state);

}  // namespace plat::sim::panel
