// The simulated video card: its state lives in one shared, memory-mapped file (UnitDir()/card), so
// every process on the unit (frontd, portald, the tests, kx9sim) sees one card. The file holds a
// control block (interrupts, virtual registers, faults, the request log, the open-descriptor count)
// and the stores behind the five windows; every mapping of a window, in every process, aliases the
// same bytes of the file.
//
// Hooks for the device models that sit behind the card (the FPGA program model, the I2C masters)
// are installed in one place: InstallModelHooks() in card_model.cpp.
#pragma once

#include "platform/clock.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace plat::sim {
class CUnitBuilder;
}

namespace plat::sim::card {

constexpr uint32_t kBoardID = 0x10207701;
constexpr unsigned kLastRegister = 180;  // registers 0-180 in the register window
constexpr uint32_t kVirtualBase = 10000;
constexpr unsigned kVirtualCount = 256;  // virtual registers 10000-10255
constexpr unsigned kIrqTypes = 16;
constexpr unsigned kLogEntries = 256;

// Windows, in the order of their mmap offsets.
enum Window : unsigned { kFrameBuffers, kRegisters, kPCIFlash, kBCSR, kFPGAConfig, kWindowCount };

// Driver requests, in the order of the driver's request table.
enum Request : unsigned {
    kReqWriteRegister,
    kReqReadRegister,
    kReqInterruptControl,
    kReqWaitForInterrupt,
    kReqDebugMessages,
    kReqSetupBoard,
    kReqRestoreProcamp,
    kReqSetBitfileInfo,
    kReqGetBitfileInfo,
    kRequestCount,
    kReqUnknown = kRequestCount,
};
const char* RequestName(unsigned request);   // "write-register", ..., "unknown"
const char* WindowName(unsigned window);     // "framebuffers", "registers", "pciflash", "bcsr", "fpgaconfig"
int RequestByName(const std::string& name);  // -1 when none
int WindowByName(const std::string& name);

// Lockstep: the output vertical comes only from `kx9sim frames`, one frame at a time, and the clock
// of every program on the unit follows the card's simulated clock.
enum IrqMode : uint32_t { kModeStopped, kModeInstant, kModeManual, kModeRealtime, kModeLockstep };
const char* IrqModeName(uint32_t mode);

// A fault armed on one request or window: after `skip` more calls pass, the next `times` calls fail
// with `err` (times 0 = disarmed, 0xFFFFFFFF = until cleared).
struct Fault {
    std::atomic<uint32_t> err;
    std::atomic<uint32_t> skip;
    std::atomic<uint32_t> times;
};

struct Irq {
    std::atomic<uint32_t> enabled;      // 1 on a fresh card
    std::atomic<uint32_t> count;        // the driver's count (types 0, 2, 3, 12-14 are asked for it)
    std::atomic<uint64_t> occurrences;  // every occurrence while enabled; waits look for a change
};

struct LogEntry {
    std::atomic<uint64_t> seq;  // 1 + index of the entry in the whole log; 0 while being written
    uint32_t pid;
    uint32_t request;   // Request
    uint32_t code;      // the request code as received (low 32 bits)
    uint32_t words[4];  // the record as passed in
    int32_t err;        // 0 done, else the errno answered
};

// A copy of one log entry.
struct LogRecord {
    uint64_t seq;
    uint32_t pid;
    uint32_t request;
    uint32_t code;
    uint32_t words[4];
    int32_t err;
};

// The control block at the start of the card file.
struct CardShared {
    uint32_t magic;
    uint32_t version;
    std::atomic<uint32_t> openCount;
    std::atomic<uint32_t> irqMode;
    std::atomic<uint64_t> realtimeTick;     // last output-vertical tick already turned into an occurrence
    std::atomic<uint64_t> realtimeEpochNs;  // monotonic time of tick 0 (0: not started)
    Irq irq[kIrqTypes];
    std::atomic<uint32_t> vreg[kVirtualCount];
    std::atomic<uint32_t> reg17;  // FPGA program register, reached through the driver only
    Fault requestFault[kRequestCount];
    Fault windowFault[kWindowCount];
    Fault openFault;
    std::atomic<uint64_t> logNext;
    LogEntry log[kLogEntries];
    uint8_t bitfileInfo[1024];
    alignas(8) uint8_t fpgaModel[256];   // the FPGA program model's state (fpga_model.h)
    alignas(8) uint8_t analogModel[64];  // the analog input's video ADC (analog_model.h)
    alignas(8) uint8_t i2cModel[8192];   // the I2C masters and their devices (i2c_model.h)
    // Lockstep (zero on a card made before it existed: not in lockstep).
    SimClockShared simClock;
    std::atomic<uint32_t> lsFrame;     // frames fired in lockstep; the waiter blocks on it
    std::atomic<uint32_t> lsEpoch;     // changes at every entry to and exit from a frame wait
    std::atomic<uint32_t> lsWaiting;   // programs in a frame wait now
    std::atomic<uint32_t> lsArrivals;  // entries to a frame wait, ever
    std::atomic<int32_t> lsWaiterPid;  // the program in a frame wait, or the last one that was
};

// Layout of the card file: the control block, then one store per window.
struct Region {
    long selector;  // mmap offset that selects the window
    size_t fileOffset;
    size_t size;
};
const Region& WindowRegion(unsigned window);
constexpr size_t kFileSize = 0x140000;

// One process's view of the card file.
class CCard {
public:
    // Maps the card of the unit under the current root prefix; Ok() false when there is none.
    CCard();
    // Maps the card file open at fd (the descriptor stays the caller's).
    explicit CCard(int fd);
    ~CCard();
    CCard(const CCard&) = delete;
    CCard& operator=(const CCard&) = delete;
    bool Ok() const { return _shared != nullptr; }

    CardShared& Shared() { return *_shared; }
    uint8_t* Store(unsigned window);  // the bytes behind a window
    volatile uint32_t* RegisterWord(unsigned reg);

    // Register access as the driver does it (window registers 0-180, register 17, virtual
    // registers). False with errno-style code in *err for a register the driver has not.
    bool DriverRead(uint32_t reg, uint32_t* value, int* err);
    bool DriverWrite(uint32_t reg, uint32_t value, int* err);

    // Interrupts.
    void SetMode(uint32_t mode);
    void Fire(unsigned type);  // one occurrence (dropped while disabled)
    bool Wait(unsigned type, uint32_t timeoutMs);
    uint32_t Count(unsigned type);
    void CatchUpRealtime();

    // Lockstep: runs `frames` output frames, each once the program waiting for the output vertical
    // is back in its wait, advancing the simulated clock by one frame period of register 0's
    // format; returns once the program waits again after the last. However long the program
    // takes, it is waited for while it lives (up to kLockstepBoundMs of host time for one frame;
    // a program that ends is seen at once); when no live program is known (none has waited yet,
    // or the last one ended) one is waited for as long, as a program's start under the sanitizers
    // on a loaded machine takes minutes. False with the frame (1-based) that got no program back
    // in *failedFrame (frames + 1: after the last) and why in *why; *failedFrame 0 when the card
    // is not in lockstep.
    static constexpr uint32_t kLockstepBoundMs = 600000;
    bool RunFrames(uint64_t frames, uint64_t* failedFrame, std::string* why);

    std::vector<LogRecord> LogSnapshot();

private:
    bool WaitLockstepFrame();

    CardShared* _shared = nullptr;
    uint8_t* _base = nullptr;
};

// Creates a fresh card file in UnitDir() (replacing an old one atomically). False with a message.
bool CreateCard(std::string* error);
// The same as one file of a fresh unit that `unit` builds (installed by its Commit()).
bool AddCard(CUnitBuilder& unit, std::string* error);

// The card file's path under the current root prefix.
std::string CardPath();

// Consumes one armed call of a fault: true (with *err) when this call must fail.
bool FaultHits(Fault& fault, int* err);
void ArmFault(Fault& fault, int err, uint32_t skip, uint32_t times);

// Appends one entry to the request log.
void LogRequest(CardShared& shared, unsigned request, unsigned long code, const uint32_t* words, int err);

// Per-register hooks of the register window and of the driver path: the FPGA program model and the
// I2C masters install theirs in InstallModelHooks() (card_model.cpp). A load hook answers the
// word for a load of that register; a store hook sees every store after it lands in the store.
using RegisterLoadHook = uint32_t (*)(CCard& card, unsigned reg, uint32_t stored);
using RegisterStoreHook = void (*)(CCard& card, unsigned reg, uint32_t value, uint32_t previous);
void SetRegisterHooks(unsigned reg, RegisterLoadHook load, RegisterStoreHook store);

// Window hooks for the byte-addressed windows (FPGA configuration, BCSR, PCI flash): a store hook
// sees every store of the window with its offset and width, a load hook answers every load.
using WindowLoadHook = uint32_t (*)(CCard& card, size_t offset, unsigned width, uint32_t stored);
using WindowStoreHook = void (*)(CCard& card, size_t offset, uint32_t value, unsigned width);
void SetWindowHooks(unsigned window, WindowLoadHook load, WindowStoreHook store);

// Driver-path hook for register 17 (the FPGA program register): answers reads and sees writes.
using ProgramRegisterReadHook = uint32_t (*)(CCard& card, uint32_t stored);
using ProgramRegisterWriteHook = void (*)(CCard& card, uint32_t value);
void SetProgramRegisterHooks(ProgramRegisterReadHook read, ProgramRegisterWriteHook write);

// Registers the per-process window model for a mapping made by the device seam on the card file
// open at fd; DetachWindow drops it again when the mapping goes.
bool AttachWindow(unsigned window, void* base, size_t length, int fd);
void DetachWindow(void* base);

}  // namespace plat::sim::card
