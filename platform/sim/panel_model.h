// The front-panel byte of the CPLD at physical 0xE0000000, one byte mapped through the
// physical-memory seam.
//
//   - A read answers the buttons, active low: 0xFF while none is pressed. A button is down while
//     the control tool's press holds it (for a number of the card's output verticals), or as a
//     per-read script of raw bytes says (tests of the debounce): while the script has bytes left,
//     each read answers the next one of them instead.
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

// The six buttons, by their bit in the byte (active low on read).
struct ButtonName {
    const char* name;
    uint8_t bit;
};
constexpr ButtonName kButtons[] = {{"remote", 0x20}, {"status", 0x10}, {"next", 0x02},
                                   {"prev", 0x08},   {"up", 0x01},     {"down", 0x04}};
constexpr unsigned kButtonCount = 6;
constexpr unsigned kScriptBytes = 1024;

struct PanelState {
    uint32_t magic;
    uint32_t size;
    std::atomic<uint32_t> hookAll;  // always 1: every read of the byte reaches the model
    std::atomic<uint32_t> buttons;  // what a read answers when no script byte is due and no press holds a button
    std::atomic<uint32_t> latched;  // the last byte written
    std::atomic<uint64_t> writes;   // sequence number of the last write (0: none yet)
    std::atomic<uint64_t> historyNext;
    HistoryEntry history[kHistoryEntries];
    // Per button (kButtons order): held while the card's output-vertical count is at most this
    // (0: not held).
    std::atomic<uint64_t> heldThrough[kButtonCount];
    std::atomic<uint32_t> scriptLength;
    std::atomic<uint32_t> scriptNext;
    uint8_t script[kScriptBytes];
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
// Reads answer these raw bytes, one per read, before anything else (at most kScriptBytes; false
// when longer). An empty script ends one that is running.
bool SetReadScript(PanelState& state, const std::vector<uint8_t>& bytes);
// The number of script bytes not read yet.
unsigned ScriptLeft(const PanelState& state);

// The card's output verticals so far (in realtime mode the ticks that have passed are counted
// first); false when the unit has no card.
bool OutputVerticals(uint64_t* count);
// Holds the buttons of `mask` (bits of kButtons) during the next `frames` output verticals; false
// when the unit has no card to count them on.
bool Press(PanelState& state, uint8_t mask, uint64_t frames);
struct Held {
    const char* name;
    uint64_t framesLeft;  // output verticals still to come while it is held (0: this frame only)
};
// The buttons a press holds now, in kButtons order.
std::vector<Held> HeldButtons(const PanelState& state);

// The history, oldest first.
std::vector<Write> History(const PanelState& state);

}  // namespace plat::sim::panel
