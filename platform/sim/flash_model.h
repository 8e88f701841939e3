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

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string>

namespace plat::sim {

constexpr size_t kFlashSize = 64u * 1024 * 1024;
constexpr size_t kFlashSectorSize = 0x20000;
constexpr unsigned kFlashSectors = 512;
constexpr int kFlashPowerCutExit = 99;  // exit status of a process whose flash lost power

constexpr uint16_t kFlashManufacturerID = 0x0001;  // autoselect word 0
constexpr uint16_t kFlashDeviceID = 0x227E;        // autoselect word 1

// Creates (or replaces) an erased chip with fresh state and no faults, and the flash lock file.
bool FlashCreate(std::string* error);
// The same as files of a fresh unit that `unit` builds (installed by its Commit()).
class CUnitBuilder;
bool FlashAdd(CUnitBuilder& unit, std::string* error);
// True when the unit under the current root prefix has a flash chip.
bool FlashExists();
// True when both flash files are regular files of their sizes (false with errno ENODEV when one is
// a FIFO, a device, a link or of another size).
bool FlashFilesOk();

// The physical-memory seam's flash window. physAddr and len must lie inside the chip; the window
// is a shared mapping of the array with the model registered behind it. Null with errno set on
// failure (ENODEV when the unit has no flash).
void* FlashMapWindow(uint64_t physAddr, size_t len);
// Unmaps a window FlashMapWindow returned; false (errno EINVAL) when addr is no flash window.
bool FlashUnmapWindow(void* addr, size_t len);
// True when addr lies in a flash window of this process.
bool FlashIsWindow(const void* addr);

struct FlashFaults {
    uint32_t programFailAt = 0;     // 1: the next program fails; 0: off
    uint32_t programFailTimes = 0;  // how many programs fail in a row from there
    uint32_t eraseFailAt = 0;       // same for sector and chip erases
    uint32_t eraseFailTimes = 0;
    uint32_t busyPolls = 0;   // every operation answers busy for this many status reads
    uint32_t powerCutAt = 0;  // power is lost during the n-th program or erase from now
};

struct FlashStats {
    uint64_t programs = 0;  // program commands accepted (failed ones included)
    uint64_t erases = 0;    // sector erase commands accepted
    uint64_t chipErases = 0;
    uint64_t programFailures = 0;
    uint64_t eraseFailures = 0;
    uint32_t sectorPrograms[kFlashSectors] = {};
    uint32_t sectorErases[kFlashSectors] = {};  // a chip erase counts once for every sector
    const char* mode = "";                      // "read", "busy", "failed", "autoselect" or a command step
};

bool FlashGetFaults(FlashFaults* faults);
bool FlashSetFaults(const FlashFaults& faults);  // replaces every flash fault
bool FlashGetStats(FlashStats* stats);
bool FlashResetCounters();

// ---- The AMD command-set state machine, shared by the NOR flash (16-bit bus) and the CPLD's
// flash (byte mode). It works on a chip array and a state block that the owner maps (shared by
// every process of the unit); the owner's window model turns bus accesses into Read and Write.

// Bus width and command addresses of one chip.
struct AmdGeometry {
    const char* name;  // for messages: "flash", "cpld flash"
    size_t size;
    size_t sectorSize;
    unsigned width;    // 2: 16-bit bus (offsets even), 1: byte mode
    uint32_t unlock1;  // byte offset (within 0xFFF) of the first unlock cycle and the commands
    uint32_t unlock2;  // byte offset of the second unlock cycle
};

// The NOR flash: 0x555/0x2AA in 16-bit words.
constexpr AmdGeometry kNorGeometry = {"flash", kFlashSize, kFlashSectorSize, 2, 0xAAA, 0x554};

// The chip state (command sequence in progress, status, faults, wear counters). Room for the
// counters of up to kFlashSectors sectors.
struct AmdChipState {
    uint32_t magic;
    uint32_t version;
    uint32_t size;
    std::atomic<uint32_t> hookAll;  // nonzero while reads answer status or autoselect words
    uint32_t mode;
    uint32_t opKind;
    uint32_t opFails;  // the operation in progress ends with DQ5
    uint32_t opData;
    uint64_t opOffset;
    uint32_t busyLeft;
    uint32_t toggle;
    // faults
    uint32_t programFailSkip, programFailTimes;
    uint32_t eraseFailSkip, eraseFailTimes;
    uint32_t busyPolls;
    uint32_t powerCutLeft;
    // counters
    uint64_t programs, erases, chipErases, programFailures, eraseFailures;
    uint32_t sectorPrograms[kFlashSectors];
    uint32_t sectorErases[kFlashSectors];
};

class CAmdChip {
public:
    CAmdChip(uint8_t* array, AmdChipState* state, const AmdGeometry& geometry) : _chip(array), _st(state), _g(geometry)
    {}
    // One bus read at offset (aligned to the width): array data, or status/autoselect words.
    uint16_t Read(size_t offset);
    // One bus write cycle at offset (aligned to the width).
    void Write(size_t offset, uint16_t data);

private:
    uint16_t ArrayUnit(size_t offset) const;
    void SetMode(uint32_t mode);
    uint16_t StatusWord();
    bool IsUnlock1(size_t offset) const { return (offset & 0xFFF) == _g.unlock1; }
    bool IsUnlock2(size_t offset) const { return (offset & 0xFFF) == _g.unlock2; }
    bool PowerCutNow();
    [[noreturn]] void PowerCut();
    void Program(size_t offset, uint16_t data);
    void StartErase(uint32_t kind, size_t offset);
    void Begin();
    void Finish();

    uint8_t* _chip;
    AmdChipState* _st;
    AmdGeometry _g;
};

// State block helpers: a fresh state, the faults and the counters.
void AmdInitState(AmdChipState* state, uint32_t magic, uint32_t version);
void AmdGetFaults(const AmdChipState& state, FlashFaults* faults);
void AmdSetFaults(AmdChipState& state, const FlashFaults& faults);
void AmdGetStats(const AmdChipState& state, FlashStats* stats);
void AmdResetCounters(AmdChipState& state);

// Reads the array as stored, whatever the chip's mode (for the control tool and tests).
bool FlashReadArray(size_t offset, void* out, size_t len);

}  // namespace plat::sim
