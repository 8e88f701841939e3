#include "platform/sim/card_model.h"
#include "platform/sim/analog_model.h"
#include "platform/sim/fpga_model.h"
#include "platform/sim/i2c_model.h"
#include "platform/sim/unit_files.h"

#include "platform/clock.h"
#include "platform/paths.h"
#include "platform/process.h"
#include "platform/program_pid.h"
#include "platform/window.h"

#include <fcntl.h>
#include <linux/futex.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>
#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <memory>
#include <mutex>

namespace plat::sim::card {

static_assert(sizeof(CardShared) <= 0x10000, "control block must fit before the window stores");
static_assert(std::atomic<uint32_t>::is_always_lock_free && std::atomic<uint64_t>::is_always_lock_free,
              "the card file is shared between processes: its atomics must be lock-free");

namespace {

constexpr uint32_t kMagic = 0x4B583943;  // "KX9C"
constexpr uint32_t kVersion = 1;

// Window stores in the card file. Selectors are the driver's mmap offsets.
const Region kRegions[kWindowCount] = {
    {0x0, 0x40000, 0x100000},    // frame buffers (virtual register 10001)
    {0x1000, 0x10000, 0x8000},   // registers 0-180 and the rest of the 32 KiB window
    {0x4000, 0x20000, 0x20000},  // PCI flash (virtual register 10005)
    {0x8000, 0x18000, 0x1000},   // BCSR bytes
    {0x10000, 0x19000, 0x1000},  // FPGA configuration
};
static_assert(0x40000 + 0x100000 <= kFileSize);

// Defaults of a fresh card.
constexpr uint32_t kDriverVersion = 0x0012;       // "1.2"
constexpr uint8_t kBCSRRevision = 0xA0;           // BCSR byte 1: board revision byte
constexpr uint32_t kInputStatusNoSignal = 0x808;  // register 22: both SDI inputs invalid

const char* const kRequestNames[] = {"write-register",   "read-register", "interrupt-control", "wait-interrupt",
                                     "debug-messages",   "setup-board",   "restore-procamp",   "set-bitfile-info",
                                     "get-bitfile-info", "unknown"};
const char* const kWindowNames[] = {"framebuffers", "registers", "pciflash", "bcsr", "fpgaconfig"};
const char* const kModeNames[] = {"stopped", "instant", "manual", "realtime", "lockstep"};

// Per-process hook tables. The register window routes its words through these byte tables so an
// unhooked register costs no more than a table lookup.
constexpr size_t kRegisterWords = 0x8000 / 4;
uint8_t g_regLoadHooked[kRegisterWords];
uint8_t g_regStoreHooked[kRegisterWords];
RegisterLoadHook g_regLoad[kLastRegister + 1];
RegisterStoreHook g_regStore[kLastRegister + 1];
WindowLoadHook g_winLoad[kWindowCount];
WindowStoreHook g_winStore[kWindowCount];
ProgramRegisterReadHook g_programRead;
ProgramRegisterWriteHook g_programWrite;
const std::atomic<uint32_t> g_hookAll{1};

// Register 28 advances on every read: the SDK waits for it to change after an FPGA load.
uint32_t AdvancingCounter(CCard& card, unsigned reg, uint32_t stored)
{
    (void)stored;
    auto* word = reinterpret_cast<std::atomic<uint32_t>*>(const_cast<uint32_t*>(card.RegisterWord(reg)));
    return word->fetch_add(1, std::memory_order_relaxed) + 1;
}

// The one place where the device models behind the card install their hooks. Runs once per
// process before the first window is mapped.
//   FPGA program model: SetProgramRegisterHooks (register 17) and SetWindowHooks(kFPGAConfig, ...).
//   I2C masters: SetRegisterHooks for their command and status registers.
//   Analog input's video ADC: SetRegisterHooks(81, ...), the receiver status that follows register 82.
void InstallModelHooks()
{
    SetRegisterHooks(28, AdvancingCounter, nullptr);
    fpga::InstallHooks();
    analog::InstallHooks();
    i2c::InstallHooks();
}

std::once_flag g_hooksOnce;
void EnsureHooks() { std::call_once(g_hooksOnce, InstallModelHooks); }

uint64_t FramePeriodNs(uint32_t reg0)
{
    const uint32_t rate = (reg0 & 0x7) | (((reg0 >> 22) & 1) << 3);
    switch (rate) {
        case 1: return 1000000000ull / 60;
        case 2: return 1001000000000ull / 60000;
        case 3: return 1000000000ull / 30;
        case 5: return 40000000ull;
        case 6: return 1000000000ull / 24;
        case 7: return 1001000000000ull / 24000;
        case 8: return 20000000ull;
        case 13: return 1000000000ull / 15;
        case 14: return 1001000000000ull / 15000;
        default: return 1001000000000ull / 30000;  // 29.97, also for unknown codes
    }
}

// Futexes on the shared card file (not process-private: every program on the unit maps it). A wait
// answers false when its time ran out.
bool FutexWait(std::atomic<uint32_t>& word, uint32_t expected, uint64_t timeoutNs)
{
    struct timespec ts {
        time_t(timeoutNs / 1000000000u), long(timeoutNs % 1000000000u)
    };
    return syscall(SYS_futex, reinterpret_cast<uint32_t*>(&word), FUTEX_WAIT, expected, &ts, nullptr, 0) == 0 ||
           errno != ETIMEDOUT;
}
void FutexWakeAll(std::atomic<uint32_t>& word)
{
    syscall(SYS_futex, reinterpret_cast<uint32_t*>(&word), FUTEX_WAKE, INT_MAX, nullptr, nullptr, 0);
}

uint64_t HostMonotonicNs()
{
    struct timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return uint64_t(ts.tv_sec) * 1000000000u + uint64_t(ts.tv_nsec);
}

// Makes this process's clock follow the simulated clock of the card file open at fd. The control
// block gets a mapping of its own that lives as long as the process, as CCard mappings come and
// go; one per card file the process meets.
void FollowCardClock(int fd)
{
    static std::mutex mutex;
    static dev_t dev = 0;
    static ino_t ino = 0;
    struct stat st;
    if (fstat(fd, &st) != 0)
        return;
    std::lock_guard<std::mutex> lock(mutex);
    if (st.st_dev == dev && st.st_ino == ino)
        return;
    void* p = mmap(nullptr, 0x10000, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    if (p == MAP_FAILED)
        return;
    dev = st.st_dev;
    ino = st.st_ino;
    FollowSimClock(&static_cast<CardShared*>(p)->simClock);
}

uint8_t* MapWhole(int fd)
{
    struct stat st;
    if (fstat(fd, &st) != 0 || size_t(st.st_size) < kFileSize)
        return nullptr;
    void* p = mmap(nullptr, kFileSize, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    if (p == MAP_FAILED)
        return nullptr;
    auto* base = static_cast<uint8_t*>(p);
    const auto* shared = reinterpret_cast<const CardShared*>(base);
    if (shared->magic != kMagic || shared->version != kVersion) {
        munmap(p, kFileSize);
        return nullptr;
    }
    FollowCardClock(fd);
    return base;
}

}  // namespace

const char* RequestName(unsigned request) { return kRequestNames[request < kRequestCount ? request : kReqUnknown]; }
const char* WindowName(unsigned window) { return window < kWindowCount ? kWindowNames[window] : "?"; }
const char* IrqModeName(uint32_t mode) { return mode <= kModeLockstep ? kModeNames[mode] : "?"; }

int RequestByName(const std::string& name)
{
    for (unsigned i = 0; i < kRequestCount; ++i)
        if (name == kRequestNames[i])
            return int(i);
    return -1;
}

int WindowByName(const std::string& name)
{
    for (unsigned i = 0; i < kWindowCount; ++i)
        if (name == kWindowNames[i])
            return int(i);
    return -1;
}

const Region& WindowRegion(unsigned window) { return kRegions[window]; }

std::string CardPath() { return UnitDir() + "/card"; }

void SetRegisterHooks(unsigned reg, RegisterLoadHook load, RegisterStoreHook store)
{
    if (reg > kLastRegister)
        return;
    g_regLoad[reg] = load;
    g_regStore[reg] = store;
    g_regLoadHooked[reg] = load != nullptr;
    g_regStoreHooked[reg] = store != nullptr;
}

void SetWindowHooks(unsigned window, WindowLoadHook load, WindowStoreHook store)
{
    if (window >= kWindowCount || window == kRegisters)
        return;
    g_winLoad[window] = load;
    g_winStore[window] = store;
}

void SetProgramRegisterHooks(ProgramRegisterReadHook read, ProgramRegisterWriteHook write)
{
    g_programRead = read;
    g_programWrite = write;
}

// ---- card file ----

// Fills a fresh card file (zero-filled: every atomic starts at 0).
static void FillCard(uint8_t* base)
{
    auto* shared = reinterpret_cast<CardShared*>(base);
    shared->irqMode.store(kModeRealtime);
    for (Irq& irq : shared->irq)
        irq.enabled.store(1);
    shared->vreg[0].store(kDriverVersion);
    shared->vreg[10001 - kVirtualBase].store(uint32_t(kRegions[kFrameBuffers].size));
    shared->vreg[10005 - kVirtualBase].store(uint32_t(kRegions[kPCIFlash].size));
    auto* regs = reinterpret_cast<uint32_t*>(base + kRegions[kRegisters].fileOffset);
    regs[50] = kBoardID;
    regs[22] = kInputStatusNoSignal;
    base[kRegions[kBCSR].fileOffset + 1] = kBCSRRevision;
    std::memset(base + kRegions[kPCIFlash].fileOffset, 0xFF, kRegions[kPCIFlash].size);
    i2c::PowerUp(*shared);
    shared->version = kVersion;
    shared->magic = kMagic;
}

bool AddCard(CUnitBuilder& unit, std::string* error) { return unit.Add("card", kFileSize, FillCard, error); }

bool CreateCard(std::string* error) { return CreateModelFiles(AddCard, error); }

CCard::CCard()
{
    EnsureHooks();
    int fd = OpenStateFile(CardPath(), true, kFileSize);
    if (fd < 0)
        return;
    _base = MapWhole(fd);
    close(fd);
    _shared = reinterpret_cast<CardShared*>(_base);
}

CCard::CCard(int fd)
{
    EnsureHooks();
    _base = MapWhole(fd);
    _shared = reinterpret_cast<CardShared*>(_base);
}

CCard::~CCard()
{
    if (_base)
        munmap(_base, kFileSize);
}

uint8_t* CCard::Store(unsigned window) { return _base + kRegions[window].fileOffset; }

volatile uint32_t* CCard::RegisterWord(unsigned reg)
{
    return reinterpret_cast<volatile uint32_t*>(_base + kRegions[kRegisters].fileOffset) + reg;
}

bool CCard::DriverRead(uint32_t reg, uint32_t* value, int* err)
{
    if (reg == 17) {
        const uint32_t stored = _shared->reg17.load();
        *value = g_programRead ? g_programRead(*this, stored) : stored;
        return true;
    }
    if (reg <= kLastRegister) {
        const uint32_t stored = *RegisterWord(reg);
        *value = (g_regLoad[reg] != nullptr) ? g_regLoad[reg](*this, reg, stored) : stored;
        return true;
    }
    if (reg >= kVirtualBase && reg < kVirtualBase + kVirtualCount) {
        *value = _shared->vreg[reg - kVirtualBase].load();
        return true;
    }
    *err = EINVAL;
    return false;
}

bool CCard::DriverWrite(uint32_t reg, uint32_t value, int* err)
{
    if (reg == 17) {
        _shared->reg17.store(value);
        if (g_programWrite)
            g_programWrite(*this, value);
        return true;
    }
    if (reg <= kLastRegister) {
        volatile uint32_t* word = RegisterWord(reg);
        const uint32_t previous = *word;
        *word = value;
        if (g_regStore[reg])
            g_regStore[reg](*this, reg, value, previous);
        return true;
    }
    // The driver version and the two window sizes are the driver's own and read-only.
    if (reg >= kVirtualBase && reg < kVirtualBase + kVirtualCount && reg != 10000 && reg != 10001 && reg != 10005) {
        _shared->vreg[reg - kVirtualBase].store(value);
        return true;
    }
    *err = EINVAL;
    return false;
}

// ---- interrupts ----

void CCard::SetMode(uint32_t mode)
{
    SimClockShared& sim = _shared->simClock;
    const bool was = _shared->irqMode.load() == kModeLockstep;
    if (mode == kModeLockstep && !was) {
        // The simulated clock goes on from the host's, so no program sees its clocks run back.
        struct timeval tv;
        GetTimeOfDay(&tv);
        sim.monoNs.store(std::max(sim.monoNs.load(), MonotonicNs()));
        sim.wallNs.store(std::max(sim.wallNs.load(), int64_t(tv.tv_sec) * 1000000000 + int64_t(tv.tv_usec) * 1000));
    }
    _shared->irqMode.store(mode);
    _shared->realtimeEpochNs.store(0);  // realtime starts its ticks afresh
    _shared->realtimeTick.store(0);
    sim.lockstep.store(mode == kModeLockstep ? 1 : 0);
    if (was && mode != kModeLockstep) {
        // Wake the program waiting for a frame: it goes back to the host's time.
        _shared->lsFrame.fetch_add(1);
        FutexWakeAll(_shared->lsFrame);
    }
}

bool CCard::RunFrames(uint64_t frames, uint64_t* failedFrame, std::string* why)
{
    *failedFrame = 0;
    why->clear();
    if (_shared->irqMode.load() != kModeLockstep)
        return false;
    // A program ended in its frame wait leaves its count behind: it waits no more.
    auto liveWaiting = [&] {
        const uint32_t waiting = _shared->lsWaiting.load();
        if (waiting == 0)
            return false;
        if (!ProcessEnded(_shared->lsWaiterPid.load()))
            return true;
        uint32_t expected = waiting;
        _shared->lsWaiting.compare_exchange_strong(expected, 0);
        return false;
    };
    // Waits until a program has entered its frame wait since `arrivals` and waits now. The program
    // that ran the last frame is waited for as long as it runs: its pace is the host's, not the
    // unit's. Looks at it again at least every 100 ms of host time. Whether a program runs is read
    // (from /proc) on the first frame of the call, and after that only when a wait is slow: a
    // program that came back for a frame of this call was running when it came.
    auto waitForWaiter = [&](uint32_t arrivals, bool first) {
        const pid_t running = _shared->lsWaiterPid.load();
        const bool known = first ? !ProcessEnded(running) : running > 0;
        const uint64_t boundNs = uint64_t(kLockstepBoundMs) * 1000000u;
        const uint64_t start = HostMonotonicNs();
        for (bool slow = false;;) {
            const uint32_t epoch = _shared->lsEpoch.load();
            if (_shared->lsArrivals.load() != arrivals && (first ? liveWaiting() : _shared->lsWaiting.load() > 0))
                return true;
            if (_shared->irqMode.load() != kModeLockstep) {
                *why = "the unit left lockstep";
                return false;
            }
            if (slow && known && ProcessEnded(running) && _shared->lsWaiterPid.load() == running) {
                *why = "the program (pid " + std::to_string(running) + ") ended";
                return false;
            }
            const uint64_t waited = HostMonotonicNs() - start;
            if (waited >= boundNs) {
                *why = known ? "the program (pid " + std::to_string(running) + ") did not come back within " +
                                   std::to_string(kLockstepBoundMs / 1000) + " s"
                             : "no program came to its output-vertical wait within " +
                                   std::to_string(kLockstepBoundMs / 1000) + " s";
                return false;
            }
            slow = !FutexWait(_shared->lsEpoch, epoch, std::min<uint64_t>(boundNs - waited, 100000000u));
        }
    };
    // The first frame needs only a program in its wait.
    uint32_t arrivals = liveWaiting() ? _shared->lsArrivals.load() - 1 : _shared->lsArrivals.load();
    for (uint64_t frame = 1; frame <= frames + 1; ++frame) {
        if (!waitForWaiter(arrivals, frame == 1)) {
            *failedFrame = frame;
            return false;
        }
        if (frame > frames)
            break;
        arrivals = _shared->lsArrivals.load();
        const uint64_t period = FramePeriodNs(*RegisterWord(0));
        _shared->simClock.monoNs.fetch_add(period);
        _shared->simClock.wallNs.fetch_add(int64_t(period));
        Fire(0);
        _shared->lsFrame.fetch_add(1);
        FutexWakeAll(_shared->lsFrame);
    }
    return true;
}

void CCard::Fire(unsigned type)
{
    if (type >= kIrqTypes)
        return;
    Irq& irq = _shared->irq[type];
    if (!irq.enabled.load())
        return;
    irq.count.fetch_add(1);
    irq.occurrences.fetch_add(1);
}

// In realtime mode the output vertical comes once per frame of register 0's rate: every tick that
// has passed since the last look becomes an occurrence (while the interrupt is enabled).
void CCard::CatchUpRealtime()
{
    if (_shared->irqMode.load() != kModeRealtime)
        return;
    const uint64_t now = MonotonicNs();
    uint64_t epoch = _shared->realtimeEpochNs.load();
    if (epoch == 0 || epoch > now) {
        uint64_t expected = epoch;
        _shared->realtimeEpochNs.compare_exchange_strong(expected, now);
        _shared->realtimeTick.store(0);
        return;
    }
    const uint64_t tick = (now - epoch) / FramePeriodNs(*RegisterWord(0));
    uint64_t seen = _shared->realtimeTick.load();
    while (tick > seen) {
        if (_shared->realtimeTick.compare_exchange_weak(seen, tick)) {
            Irq& irq = _shared->irq[0];
            if (irq.enabled.load()) {
                irq.count.fetch_add(uint32_t(tick - seen));
                irq.occurrences.fetch_add(tick - seen);
            }
            break;
        }
    }
}

uint32_t CCard::Count(unsigned type)
{
    CatchUpRealtime();
    return type < kIrqTypes ? _shared->irq[type].count.load() : 0;
}

// A frame wait in lockstep takes no simulated time, so the caller's timeout (simulated) never runs
// out: the wait ends with a frame, when the unit leaves lockstep, or when the unit is removed
// (looked for after each second of host time without a frame, so a frame costs no look). The
// program announces itself, with its pid, so `frames` knows it is back and sees it end.
bool CCard::WaitLockstepFrame()
{
    Irq& irq = _shared->irq[0];
    const uint64_t before = irq.occurrences.load();
    uint32_t frame = _shared->lsFrame.load();
    _shared->lsWaiterPid.store(int32_t(ProcessId()));
    _shared->lsWaiting.fetch_add(1);
    _shared->lsArrivals.fetch_add(1);
    _shared->lsEpoch.fetch_add(1);
    FutexWakeAll(_shared->lsEpoch);
    bool fired = false;
    for (;;) {
        if (irq.occurrences.load() != before) {
            fired = true;
            break;
        }
        if (_shared->irqMode.load() != kModeLockstep)
            break;
        if (!FutexWait(_shared->lsFrame, frame, 1000000000u) && !UnitExists())
            break;
        frame = _shared->lsFrame.load();
    }
    _shared->lsWaiting.fetch_sub(1);
    _shared->lsEpoch.fetch_add(1);
    FutexWakeAll(_shared->lsEpoch);
    return fired;
}

bool CCard::Wait(unsigned type, uint32_t timeoutMs)
{
    if (type >= kIrqTypes)
        return false;
    Irq& irq = _shared->irq[type];
    if (_shared->irqMode.load() == kModeInstant && irq.enabled.load()) {
        Fire(type);
        return true;
    }
    if (type == 0 && _shared->irqMode.load() == kModeLockstep)
        return WaitLockstepFrame();
    CatchUpRealtime();
    const uint64_t before = irq.occurrences.load();
    const uint64_t start = MonotonicNs();
    const uint64_t deadline = start + uint64_t(timeoutMs) * 1000000u;
    constexpr uint64_t kPollNs = 1000000;  // 1 ms: how soon a fired interrupt is seen
    // Bounded twice over: by the timeout on the monotonic clock and by a step count, so a clock
    // that stands still cannot hold the caller.
    for (uint64_t step = 0; step <= uint64_t(timeoutMs) + 2; ++step) {
        // A program that was waiting when the unit went into lockstep joins it at once, without
        // spending simulated time on the rest of its wait.
        if (type == 0 && _shared->irqMode.load() == kModeLockstep)
            return irq.occurrences.load() != before || WaitLockstepFrame();
        CatchUpRealtime();
        if (irq.occurrences.load() != before)
            return true;
        const uint64_t now = MonotonicNs();
        if (now >= deadline)
            return false;
        uint64_t sleep = std::min(kPollNs, deadline - now);
        if (type == 0 && _shared->irqMode.load() == kModeRealtime) {
            const uint64_t epoch = _shared->realtimeEpochNs.load();
            const uint64_t period = FramePeriodNs(*RegisterWord(0));
            if (epoch != 0 && now >= epoch) {
                const uint64_t next = epoch + ((now - epoch) / period + 1) * period;
                sleep = std::min(next, deadline) - now;
            }
        }
        SleepNs(sleep);
    }
    CatchUpRealtime();
    return irq.occurrences.load() != before;
}

// ---- faults and log ----

bool FaultHits(Fault& fault, int* err)
{
    uint32_t times = fault.times.load();
    if (times == 0)
        return false;
    uint32_t skip = fault.skip.load();
    while (skip > 0) {
        if (fault.skip.compare_exchange_weak(skip, skip - 1))
            return false;
    }
    while (times > 0) {
        if (times == 0xFFFFFFFFu || fault.times.compare_exchange_weak(times, times - 1)) {
            *err = int(fault.err.load());
            return true;
        }
    }
    return false;
}

void ArmFault(Fault& fault, int err, uint32_t skip, uint32_t times)
{
    fault.times.store(0);
    fault.err.store(uint32_t(err));
    fault.skip.store(skip);
    fault.times.store(times);
}

void LogRequest(CardShared& shared, unsigned request, unsigned long code, const uint32_t* words, int err)
{
    const uint64_t index = shared.logNext.fetch_add(1);
    LogEntry& e = shared.log[index % kLogEntries];
    e.seq.store(0);
    e.pid = uint32_t(ProcessId());
    e.request = request;
    e.code = uint32_t(code);
    for (int i = 0; i < 4; ++i)
        e.words[i] = words ? words[i] : 0;
    e.err = err;
    e.seq.store(index + 1, std::memory_order_release);
}

std::vector<LogRecord> CCard::LogSnapshot()
{
    std::vector<LogRecord> out;
    const uint64_t next = _shared->logNext.load();
    const uint64_t first = next > kLogEntries ? next - kLogEntries : 0;
    for (uint64_t i = first; i < next; ++i) {
        const LogEntry& e = _shared->log[i % kLogEntries];
        if (e.seq.load(std::memory_order_acquire) != i + 1)
            continue;  // being rewritten
        LogRecord copy;
        copy.seq = i + 1;
        copy.pid = e.pid;
        copy.request = e.request;
        copy.code = e.code;
        std::memcpy(copy.words, e.words, sizeof copy.words);
        copy.err = e.err;
        out.push_back(copy);
    }
    return out;
}

// ---- window models ----

namespace {

class CCardWindowModel : public CWindowModel {
public:
    CCardWindowModel(unsigned window, void* base, int fd)
        : _window(window), _base(static_cast<uint8_t*>(base)), _card(fd)
    {}
    bool Ok() const { return _card.Ok(); }

    uint32_t Load(size_t offset, unsigned width) override
    {
        const uint32_t stored = Plain(offset, width);
        if (_window == kRegisters) {
            const unsigned reg = unsigned(offset / 4);
            return (reg <= kLastRegister && g_regLoad[reg]) ? g_regLoad[reg](_card, reg, stored) : stored;
        }
        return g_winLoad[_window] ? g_winLoad[_window](_card, offset, width, stored) : stored;
    }

    void Store(size_t offset, uint32_t value, unsigned width) override
    {
        if (_window == kRegisters) {
            const unsigned reg = unsigned(offset / 4);
            const uint32_t previous = Plain(offset & ~size_t(3), 4);
            PlainStore(offset, value, width);
            if (reg <= kLastRegister && g_regStore[reg])
                g_regStore[reg](_card, reg, Plain(offset & ~size_t(3), 4), previous);
            return;
        }
        PlainStore(offset, value, width);
        if (g_winStore[_window])
            g_winStore[_window](_card, offset, value, width);
    }

private:
    uint32_t Plain(size_t offset, unsigned width)
    {
        switch (width) {
            case 1: return *reinterpret_cast<volatile uint8_t*>(_base + offset);
            case 2: return *reinterpret_cast<volatile uint16_t*>(_base + offset);
            default: return *reinterpret_cast<volatile uint32_t*>(_base + offset);
        }
    }
    void PlainStore(size_t offset, uint32_t value, unsigned width)
    {
        switch (width) {
            case 1: *reinterpret_cast<volatile uint8_t*>(_base + offset) = uint8_t(value); break;
            case 2: *reinterpret_cast<volatile uint16_t*>(_base + offset) = uint16_t(value); break;
            default: *reinterpret_cast<volatile uint32_t*>(_base + offset) = value; break;
        }
    }

    unsigned _window;
    uint8_t* _base;
    CCard _card;
};

std::mutex g_modelsMutex;
std::vector<std::unique_ptr<CCardWindowModel>> g_models;
std::vector<const void*> g_modelBases;

}  // namespace

bool AttachWindow(unsigned window, void* base, size_t length, int fd)
{
    EnsureHooks();
    SimWindow w;
    w.base = base;
    w.size = length;
    if (window == kRegisters) {
        w.loadHooks = g_regLoadHooked;
        w.storeHooks = g_regStoreHooked;
    } else {
        if (!g_winLoad[window] && !g_winStore[window])
            return true;  // nothing behind this window but its store: plain memory
        w.hookAll = g_winLoad[window] ? &g_hookAll : nullptr;
        static const uint8_t kNone[0x1000 / 4] = {};
        if (!g_winStore[window]) {
            if (length > sizeof kNone * 4)
                return true;  // a large window with load hooks only is not modelled
            w.storeHooks = kNone;
        }
    }
    auto model = std::make_unique<CCardWindowModel>(window, base, fd);
    if (!model->Ok())
        return false;
    w.model = model.get();
    std::lock_guard<std::mutex> lock(g_modelsMutex);
    if (!RegisterWindow(w))
        return false;
    g_models.push_back(std::move(model));
    g_modelBases.push_back(base);
    return true;
}

void DetachWindow(void* base)
{
    std::lock_guard<std::mutex> lock(g_modelsMutex);
    for (size_t i = 0; i < g_modelBases.size(); ++i) {
        if (g_modelBases[i] == base) {
            UnregisterWindow(base);
            g_models.erase(g_models.begin() + long(i));
            g_modelBases.erase(g_modelBases.begin() + long(i));
            return;
        }
    }
}

}  // namespace plat::sim::card
