/*
 * Simulates the unit's 16-bit NOR flash as an AMD command-set state machine over two files mapped
 * shared: the array and a state block. A flash window maps the array, and CFlashModel turns the
 * window's loads and stores into CAmdChip::Read and Write bus cycles. hookAll in the state block
 * tells the window when reads must reach the model rather than memory. Program and StartErase
 * change the array at once, count wear and apply injected faults; Begin and Finish then choose
 * what status reads show. The remaining functions build and check the files, or map the state
 * block briefly to read or set faults and counters.
 */
#include "flash_model.h"
#include "unit_files.h"

#include "platform/paths.h"
#include "platform/physmem.h"
#include "platform/window.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <vector>

namespace plat::sim {
namespace {

// MapState refuses a state file whose magic, version or recorded size differs, so a block of
// another layout is never driven.
constexpr uint32_t kStateMagic = 0x4B58464Cu;  // "KXFL"
constexpr uint32_t kStateVersion = 1;

// Stored in the shared state's mode field. The order must match kModeNames, which AmdGetStats
// indexes by this value.
enum Mode : uint32_t {
    kRead = 0,
    kUnlock1,       // 0xAA seen at 0x555
    kUnlock2,       // 0x55 seen at 0x2AA: waiting for the command
    kProgramSetup,  // 0xA0: the next write is the data
    kEraseSetup,    // 0x80
    kEraseUnlock1,
    kEraseUnlock2,  // waiting for 0x30 at a sector or 0x10 at 0x555
    kEraseMore,     // a sector erase was accepted: further 0x30 writes add sectors until the
                    // first read (the erase time-out window), as on the real chip
    kAutoselect,
    kBusy,    // an operation in progress (fault: busy for n polls)
    kFailed,  // DQ5 set until the reset command
};

const char* const kModeNames[] = {"read",        "unlock1",       "unlock2",       "program-setup",
                                  "erase-setup", "erase-unlock1", "erase-unlock2", "erase-more",
                                  "autoselect",  "busy",          "failed"};

enum OpKind : uint32_t { kOpProgram = 1, kOpSectorErase, kOpChipErase };

using FlashState = AmdChipState;

std::string ArrayPath() { return plat::UnitDir() + "/flash.bin"; }
std::string StatePath() { return plat::UnitDir() + "/flash.state"; }
std::string LockPath() { return plat::UnitDir() + "/flash.lock"; }

// Maps a whole state file shared; null on failure (errno kept).
void* MapFile(const std::string& path, size_t len) { return MapStateFile(path, len); }

// Maps the state block and checks its header. A mismatch unmaps it and fails with ENODEV, the
// errno callers also use for a unit without flash.
FlashState* MapState()
{
    void* p = MapFile(StatePath(), sizeof(FlashState));
    if (!p)
        return nullptr;
    auto* st = static_cast<FlashState*>(p);
    if (st->magic != kStateMagic || st->version != kStateVersion || st->size != sizeof(FlashState)) {
        munmap(p, sizeof(FlashState));
        errno = ENODEV;
        return nullptr;
    }
    return st;
}

void UnmapState(FlashState* st) { munmap(st, sizeof(FlashState)); }

// The device model behind one flash window of this process: 16-bit bus cycles into the chip.
class CFlashModel : public plat::CWindowModel {
public:
    CFlashModel(uint8_t* chip, FlashState* st) : _amd(chip, st, kNorGeometry) {}

    // Every load becomes whole 16-bit cycles. A 4-byte load is two reads, and while the chip is
    // busy each counts as one status poll. A byte load reads the word and returns byte offset & 1
    // of it as laid out in memory.
    uint32_t Load(size_t offset, unsigned width) override
    {
        if (width == 2)
            return _amd.Read(offset & ~size_t{1});
        if (width == 4) {
            uint16_t w0 = _amd.Read(offset & ~size_t{1});
            uint16_t w1 = _amd.Read((offset & ~size_t{1}) + 2);
            uint8_t bytes[4];
            std::memcpy(bytes, &w0, 2);
            std::memcpy(bytes + 2, &w1, 2);
            uint32_t v;
            std::memcpy(&v, bytes, 4);
            return v;
        }
        uint16_t w = _amd.Read(offset & ~size_t{1});
        uint8_t bytes[2];
        std::memcpy(bytes, &w, 2);
        return bytes[offset & 1];
    }

    void Store(size_t offset, uint32_t value, unsigned width) override
    {
        if (width == 2) {
            _amd.Write(offset & ~size_t{1}, static_cast<uint16_t>(value));
        } else if (width == 4) {
            // A 32-bit store on the 16-bit bus is two cycles in address order.
            uint8_t bytes[4];
            std::memcpy(bytes, &value, 4);
            uint16_t w0, w1;
            std::memcpy(&w0, bytes, 2);
            std::memcpy(&w1, bytes + 2, 2);
            _amd.Write(offset & ~size_t{1}, w0);
            _amd.Write((offset & ~size_t{1}) + 2, w1);
        } else {
            // A byte store: the other byte of the word is driven high (programs nothing there).
            uint8_t bytes[2] = {0xFF, 0xFF};
            bytes[offset & 1] = static_cast<uint8_t>(value);
            uint16_t w;
            std::memcpy(&w, bytes, 2);
            _amd.Write(offset & ~size_t{1}, w);
        }
    }

private:
    CAmdChip _amd;
};

struct Window {
    uint8_t* chip;
    FlashState* state;
    CFlashModel* model;
};

std::mutex g_windowsLock;
std::vector<Window> g_windows;

}  // namespace

uint16_t CAmdChip::ArrayUnit(size_t offset) const
{
    if (_g.width == 1)
        return _chip[offset];
    uint16_t w;
    std::memcpy(&w, _chip + offset, 2);
    return w;
}

void CAmdChip::SetMode(uint32_t mode)
{
    _st->mode = mode;
    // hookAll is nonzero in exactly the modes where a read must reach Read: status while busy or
    // failed, autoselect words, and kEraseMore, whose first read has to close the window for
    // further sectors.
    _st->hookAll.store(mode == kBusy || mode == kFailed || mode == kAutoselect || mode == kEraseMore ? 1u : 0u);
}

uint16_t CAmdChip::StatusWord()
{
    // Each call flips toggle, so consecutive status reads differ in DQ6 (and in DQ2 for erases).
    // For a program of 0x0012, DQ7 reads 0x80.
    _st->toggle ^= 1u;
    uint16_t status = static_cast<uint16_t>(_st->toggle << 6);  // DQ6 toggles on every read
    if (_st->opKind == kOpProgram)
        status |= static_cast<uint16_t>(~_st->opData & 0x80u);  // DQ7: complement of the data
    else
        status |= 0x08u | static_cast<uint16_t>(_st->toggle << 2);  // DQ3 erase started, DQ2 toggles
    if (_st->mode == kFailed)
        status |= 0x20u;  // DQ5: exceeded time limits
    return status;
}

uint16_t CAmdChip::Read(size_t offset)
{
    switch (_st->mode) {
        case kAutoselect: {
            // The index is the word address: byte offset 0x2 is word 1, the device ID.
            switch ((offset >> 1) & 0xFF) {
                case 0x00: return kFlashManufacturerID;
                case 0x01: return kFlashDeviceID;
                case 0x02: return 0x0000;  // sector protection: none
                case 0x0E: return 0x2223;
                case 0x0F: return 0x2201;
                default: return 0x0000;
            }
        }
        case kBusy:
            // busyLeft starts at busyPolls + 1. With busyPolls 2 it goes 3, 2, 1: the first two
            // reads return status and the third reaches Finish. A busyLeft of 0 finishes at once.
            if (_st->busyLeft > 0 && --_st->busyLeft > 0)
                return StatusWord();
            // After a sector erase Finish picks kEraseMore, but SetMode(kRead) below overrides it,
            // so the read that ends the busy time also closes the erase window.
            Finish();
            if (_st->mode == kFailed)
                return StatusWord();
            // The erase ran to its end: the chip is back in array mode.
            SetMode(kRead);
            return ArrayUnit(offset);
        case kEraseMore:
            // The first read closes the window for further sectors: a later 0x30 store is no
            // command any more, as on the real chip once its erase has run.
            SetMode(kRead);
            return ArrayUnit(offset);
        case kFailed: return StatusWord();
        default: return ArrayUnit(offset);
    }
}

void CAmdChip::Write(size_t offset, uint16_t data)
{
    // Checks run by priority. Busy ignores everything, and failed and autoselect accept only the
    // reset. The program-setup and erase-unlock2 cycles take their data before the generic 0xF0
    // reset is tested, so programming the word 0x00F0 is a program, not a reset.
    const uint32_t mode = _st->mode;
    if (mode == kBusy)
        return;  // the embedded algorithm ignores the bus until it is done
    if (mode == kFailed || mode == kAutoselect) {
        if ((data & 0xFF) == 0xF0)
            SetMode(kRead);
        return;
    }
    if (mode == kProgramSetup) {
        Program(offset, data);
        return;
    }
    if (mode == kEraseUnlock2) {
        if ((data & 0xFF) == 0x30)
            StartErase(kOpSectorErase, offset);
        else if ((data & 0xFF) == 0x10 && IsUnlock1(offset))
            StartErase(kOpChipErase, 0);
        else
            SetMode(kRead);
        return;
    }
    // Each further 0x30 in kEraseMore starts another sector erase. Other data fall through to the
    // reset and unlock checks below.
    if (mode == kEraseMore && (data & 0xFF) == 0x30) {
        StartErase(kOpSectorErase, offset);
        return;
    }
    if ((data & 0xFF) == 0xF0) {
        SetMode(kRead);
        return;
    }
    switch (mode) {
        case kUnlock1: SetMode(data == 0x55 && IsUnlock2(offset) ? kUnlock2 : kRead); return;
        case kUnlock2:
            if (IsUnlock1(offset) && data == 0xA0)
                SetMode(kProgramSetup);
            else if (IsUnlock1(offset) && data == 0x80)
                SetMode(kEraseSetup);
            else if (IsUnlock1(offset) && data == 0x90)
                SetMode(kAutoselect);
            else
                SetMode(kRead);
            return;
        case kEraseSetup: SetMode(data == 0xAA && IsUnlock1(offset) ? kEraseUnlock1 : kRead); return;
        case kEraseUnlock1: SetMode(data == 0x55 && IsUnlock2(offset) ? kEraseUnlock2 : kRead); return;
        default:  // kRead, kEraseMore: only the first unlock cycle starts a command
            SetMode(data == 0xAA && IsUnlock1(offset) ? kUnlock1 : kRead);
            return;
    }
}

// Counts one operation against the power-cut fault; true when power goes now.
bool CAmdChip::PowerCutNow()
{
    // powerCutLeft counts down once per operation, so with 3 the third operation returns true.
    // Zero means no cut is armed, and it is left at zero.
    if (_st->powerCutLeft == 0)
        return false;
    return --_st->powerCutLeft == 0;
}

// Passes *skip operations first, then fails the next *times ones. With skip 2 and times 2,
// operations one and two pass and three and four fail; nothing fails after that until faults are
// set again.
static bool TakeFault(uint32_t* skip, uint32_t* times)
{
    if (*times == 0)
        return false;
    if (*skip > 0) {
        --*skip;
        return false;
    }
    --*times;
    return true;
}

// The state block is shared, so returning it to array mode before _exit leaves the chip readable
// by the unit's other processes.
void CAmdChip::PowerCut()
{
    // The chip comes back in array mode with whatever the cells hold now.
    _st->busyLeft = 0;
    SetMode(kRead);
    std::fprintf(stderr, "kx9sim %s: power cut during %s at offset 0x%08llx\n", _g.name,
                 _st->opKind == kOpProgram ? "program" : "erase", static_cast<unsigned long long>(_st->opOffset));
    _exit(kFlashPowerCutExit);
}

void CAmdChip::Program(size_t offset, uint16_t data)
{
    // Counters and the operation record are written before the power-cut check, so a cut program
    // is still counted and named in the message.
    const unsigned sector = static_cast<unsigned>(offset / _g.sectorSize);
    _st->programs++;
    _st->sectorPrograms[sector]++;
    _st->opKind = kOpProgram;
    _st->opOffset = offset;
    _st->opData = data;
    if (PowerCutNow()) {
        // Only the byte at the lower address got programmed (nothing of a byte-wide program).
        if (_g.width == 2) {
            uint8_t bytes[2];
            std::memcpy(bytes, &data, 2);
            // Only _chip[offset] is ANDed, with the data's first byte as copied; the
            // higher-address byte keeps its old value.
            _chip[offset] &= bytes[0];
        }
        PowerCut();
    }
    const uint16_t old = ArrayUnit(offset);
    bool fails = TakeFault(&_st->programFailSkip, &_st->programFailTimes);
    if (!fails) {
        // The cells that can go from 1 to 0 do; a 0 that should read 1 never verifies.
        const uint16_t result = static_cast<uint16_t>(old & data);
        if (_g.width == 1)
            _chip[offset] = static_cast<uint8_t>(result);
        else
            std::memcpy(_chip + offset, &result, 2);
        // Example: old 0x00FF programmed with 0x0F0F gives 0x000F. That differs from the data, so
        // the program fails and DQ5 follows.
        fails = result != data;
    }
    _st->opFails = fails ? 1 : 0;
    if (fails)
        _st->programFailures++;
    Begin();
}

void CAmdChip::StartErase(uint32_t kind, size_t offset)
{
    _st->opKind = kind;
    // A sector erase records its sector's start: offset 0x20123 with 128 KiB sectors becomes
    // 0x20000.
    _st->opOffset = kind == kOpChipErase ? 0 : offset - offset % _g.sectorSize;
    if (kind == kOpChipErase) {
        _st->chipErases++;
        for (unsigned s = 0; s < _g.size / _g.sectorSize; ++s)
            _st->sectorErases[s]++;
    } else {
        _st->erases++;
        _st->sectorErases[offset / _g.sectorSize]++;
    }
    const size_t len = kind == kOpChipErase ? _g.size : _g.sectorSize;
    if (PowerCutNow()) {
        // A cut erases only the first half of the range (half of the sector, or half of the whole
        // chip) before the process ends.
        std::memset(_chip + _st->opOffset, 0xFF, len / 2);
        PowerCut();
    }
    const bool fails = TakeFault(&_st->eraseFailSkip, &_st->eraseFailTimes);
    // A failed erase leaves the array untouched and only makes the status reads show DQ5.
    _st->opFails = fails ? 1 : 0;
    if (fails)
        _st->eraseFailures++;
    else
        std::memset(_chip + _st->opOffset, 0xFF, len);
    Begin();
}

// Enters the state the operation shows to status reads.
void CAmdChip::Begin()
{
    // With no busy polls set, the operation ends inside the write, so the next read already sees
    // its final mode.
    if (_st->busyPolls > 0) {
        _st->busyLeft = _st->busyPolls + 1;  // the first read after the last busy one is done
        SetMode(kBusy);
        return;
    }
    Finish();
}

// A successful sector erase opens kEraseMore rather than kRead, so further 0x30 writes can add
// sectors.
void CAmdChip::Finish()
{
    _st->busyLeft = 0;
    if (_st->opFails)
        SetMode(kFailed);
    else
        SetMode(_st->opKind == kOpSectorErase ? kEraseMore : kRead);
}

bool FlashAdd(CUnitBuilder& unit, std::string* error)
{
    std::string message;
    // error may be null; messages then go to a local string.
    std::string* out = error ? error : &message;
    if (!unit.AddErased("flash.bin", kFlashSize, 0xFF, out))
        return false;
    if (!unit.Add(
            "flash.state", sizeof(FlashState),
            [](uint8_t* p) {
                // These header fields are what MapState checks before it accepts the file.
                auto* st = reinterpret_cast<FlashState*>(p);
                st->magic = kStateMagic;
                st->version = kStateVersion;
                st->size = sizeof(FlashState);
            },
            out))
        return false;
    // The lock file is only created here; its descriptor is closed at once.
    const int fd = OpenLockFile(LockPath());
    if (fd < 0) {
        *out = "cannot create " + LockPath() + ": " + std::strerror(errno);
        return false;
    }
    ::close(fd);
    return true;
}

// The new files are built beside the old ones and renamed in, so a process that still maps the old
// chip never sees a half-made one.
bool FlashCreate(std::string* error) { return CreateModelFiles(FlashAdd, error); }

bool FlashExists()
{
    struct stat st;
    return stat(ArrayPath().c_str(), &st) == 0 && stat(StatePath().c_str(), &st) == 0;
}

bool FlashFilesOk()
{
    // Each file goes through OpenStateFile with its expected size, and the first failure ends the
    // check with that call's errno.
    for (const auto& [path, size] : {std::pair{ArrayPath(), kFlashSize}, std::pair{StatePath(), sizeof(FlashState)}}) {
        const int fd = OpenStateFile(path, false, size);
        if (fd < 0)
            return false;
        ::close(fd);
    }
    return true;
}

void* FlashMapWindow(uint64_t physAddr, size_t len)
{
    // Rejects a start before the chip, an empty length, a start past its end and a length running
    // past it. The subtractions are ordered so none can wrap. A start 16 bytes before the end
    // accepts len up to 16.
    if (physAddr < plat::kPhysFlash || len == 0 || physAddr - plat::kPhysFlash > kFlashSize ||
        len > kFlashSize - (physAddr - plat::kPhysFlash)) {
        errno = EINVAL;
        return nullptr;
    }
    FlashState* st = MapState();
    if (!st) {
        if (errno == ENOENT)
            errno = ENODEV;
        return nullptr;
    }
    // Each call maps the whole array and makes a fresh model even for a smaller range. The
    // returned pointer is an offset into that mapping, while the window is registered by its base.
    auto* chip = static_cast<uint8_t*>(MapFile(ArrayPath(), kFlashSize));
    if (!chip) {
        int err = errno == ENOENT ? ENODEV : errno;
        UnmapState(st);
        errno = err;
        return nullptr;
    }
    auto* model = new CFlashModel(chip, st);
    plat::SimWindow w;
    w.base = chip;
    w.size = kFlashSize;
    w.model = model;
    w.hookAll = &st->hookAll;
    // On failure the model, the array mapping and the state mapping are released, and errno is
    // ENOMEM.
    if (!plat::sim::RegisterWindow(w)) {
        delete model;
        munmap(chip, kFlashSize);
        UnmapState(st);
        errno = ENOMEM;
        return nullptr;
    }
    std::lock_guard<std::mutex> lock(g_windowsLock);
    g_windows.push_back({chip, st, model});
    return chip + (physAddr - plat::kPhysFlash);
}

bool FlashUnmapWindow(void* addr, size_t /*len*/)
{
    // The entry is matched by any address inside its mapping and removed under the lock; teardown
    // then runs outside the lock. len is not used.
    Window w{};
    {
        std::lock_guard<std::mutex> lock(g_windowsLock);
        auto it = g_windows.begin();
        for (; it != g_windows.end(); ++it) {
            auto* a = static_cast<uint8_t*>(addr);
            if (a >= it->chip && a < it->chip + kFlashSize)
                break;
        }
        if (it == g_windows.end()) {
            errno = EINVAL;
            return false;
        }
        w = *it;
        g_windows.erase(it);
    }
    // The window is unregistered before its model is deleted and the memory unmapped, so no access
    // is routed to a freed model.
    plat::sim::UnregisterWindow(w.chip);
    delete w.model;
    munmap(w.chip, kFlashSize);
    UnmapState(w.state);
    return true;
}

bool FlashIsWindow(const void* addr)
{
    std::lock_guard<std::mutex> lock(g_windowsLock);
    auto* a = static_cast<const uint8_t*>(addr);
    for (const Window& w : g_windows) {
        if (a >= w.chip && a < w.chip + kFlashSize)
            return true;
    }
    return false;
}

void AmdInitState(AmdChipState* st, uint32_t magic, uint32_t version)
{
    st->magic = magic;
    st->version = version;
    st->size = sizeof(AmdChipState);
}

void AmdGetFaults(const AmdChipState& st, FlashFaults* faults)
{
    // The skip/times pair reads back as the 1-based operation that fails next: skip 2 shows as 3,
    // and with no failures left it shows 0.
    faults->programFailAt = st.programFailTimes ? st.programFailSkip + 1 : 0;
    faults->programFailTimes = st.programFailTimes;
    faults->eraseFailAt = st.eraseFailTimes ? st.eraseFailSkip + 1 : 0;
    faults->eraseFailTimes = st.eraseFailTimes;
    faults->busyPolls = st.busyPolls;
    faults->powerCutAt = st.powerCutLeft;
}

void AmdSetFaults(AmdChipState& st, const FlashFaults& faults)
{
    // An "at" of 0 turns the fault off whatever its times. At 3 with times 2 stores skip 2 and
    // times 2.
    st.programFailSkip = faults.programFailAt ? faults.programFailAt - 1 : 0;
    st.programFailTimes = faults.programFailAt ? faults.programFailTimes : 0;
    st.eraseFailSkip = faults.eraseFailAt ? faults.eraseFailAt - 1 : 0;
    st.eraseFailTimes = faults.eraseFailAt ? faults.eraseFailTimes : 0;
    st.busyPolls = faults.busyPolls;
    st.powerCutLeft = faults.powerCutAt;
}

void AmdGetStats(const AmdChipState& st, FlashStats* stats)
{
    stats->programs = st.programs;
    stats->erases = st.erases;
    stats->chipErases = st.chipErases;
    stats->programFailures = st.programFailures;
    stats->eraseFailures = st.eraseFailures;
    std::memcpy(stats->sectorPrograms, st.sectorPrograms, sizeof(stats->sectorPrograms));
    std::memcpy(stats->sectorErases, st.sectorErases, sizeof(stats->sectorErases));
    // A mode value outside kModeNames reads as "?".
    stats->mode = st.mode < sizeof(kModeNames) / sizeof(kModeNames[0]) ? kModeNames[st.mode] : "?";
}

void AmdResetCounters(AmdChipState& st)
{
    st.programs = st.erases = st.chipErases = st.programFailures = st.eraseFailures = 0;
    std::memset(st.sectorPrograms, 0, sizeof(st.sectorPrograms));
    std::memset(st.sectorErases, 0, sizeof(st.sectorErases));
}

bool FlashGetFaults(FlashFaults* faults)
{
    // These four helpers map the state block only for the one call and unmap it before returning.
    FlashState* st = MapState();
    if (!st)
        return false;
    AmdGetFaults(*st, faults);
    UnmapState(st);
    return true;
}

bool FlashSetFaults(const FlashFaults& faults)
{
    FlashState* st = MapState();
    if (!st)
        return false;
    AmdSetFaults(*st, faults);
    UnmapState(st);
    return true;
}

bool FlashGetStats(FlashStats* stats)
{
    FlashState* st = MapState();
    if (!st)
        return false;
    AmdGetStats(*st, stats);
    UnmapState(st);
    return true;
}

bool FlashResetCounters()
{
    FlashState* st = MapState();
    if (!st)
        return false;
    AmdResetCounters(*st);
    UnmapState(st);
    return true;
}

bool FlashReadArray(size_t offset, void* out, size_t len)
{
    // Ranges outside the chip are rejected without wrapping. A zero len at offset kFlashSize
    // passes and reads nothing.
    if (offset > kFlashSize || len > kFlashSize - offset) {
        errno = EINVAL;
        return false;
    }
    int fd = OpenStateFile(ArrayPath(), false, kFlashSize);
    if (fd < 0)
        return false;
    size_t done = 0;
    while (done < len) {
        // The file is read as stored, whatever the chip's mode. Short reads loop, EINTR retries,
        // and an early end of file fails with EIO.
        ssize_t n = pread(fd, static_cast<uint8_t*>(out) + done, len - done, static_cast<off_t>(offset + done));
        if (n <= 0) {
            if (n < 0 && errno == EINTR)
                continue;
            ::close(fd);
            if (n == 0)
                errno = EIO;
            return false;
        }
        done += static_cast<size_t>(n);
    }
    ::close(fd);
    return true;
}

}  // namespace plat::sim
