/*
 * Models a CPLD behind a 16-byte register window over a flash of its own, shared between processes
 * through two files in the unit directory: the array and a state record. Each mapped window gets a
 * CCpldModel, which turns the window's byte and word accesses into register values and into
 * bit-reversed flash commands run by CAmdChip. Raising the start bit reads a stream from the
 * flash, checks its sync word and its length against the tail, and hands it to the FPGA model
 * through a card. It then records the outcome and the time from which done reads set. A
 * mutex-guarded list ties each window page to its model for unmapping. The remaining functions map
 * the state or array for a single call, to read or set faults, read records, or seed slot
 * contents.
 */
#include "platform/sim/cpld_model.h"
#include "platform/sim/unit_files.h"

#include "platform/clock.h"
#include "platform/paths.h"
#include "platform/sim/bitfile_image.h"
#include "platform/sim/card_model.h"
#include "platform/sim/fpga_model.h"
#include "platform/window.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <memory>
#include <mutex>
#include <vector>

namespace plat::sim::cpld {

namespace {

constexpr uint32_t kStateMagic = 0x4B58434Cu;  // "KXCL"
constexpr uint32_t kStateVersion = 1;
constexpr uint32_t kChipMagic = 0x4B584346u;  // "KXCF"

constexpr uint32_t kStartLoad = 0x01;
constexpr uint32_t kAddressMsb = 0x04;
constexpr uint32_t kTailMsb = 0x10;
constexpr uint32_t kDone = 0x20;

constexpr size_t kRegData = 6;
constexpr size_t kRegControl = 7;
constexpr size_t kRegTail = 8;
constexpr size_t kRegAddress = 12;

// Everything of the CPLD shared by the unit's processes (UnitDir()/cpld.state).
struct CpldState {
    uint32_t magic;
    uint32_t version;
    uint32_t size;
    uint32_t control;  // as written, without the done bit
    uint32_t address;
    uint32_t tail;
    uint32_t lastData;  // the data register's last store, as written
    // Nonzero turns an otherwise successful load's result into kLoadNeverDone, so done never reads
    // set.
    uint32_t neverDone;
    uint32_t doneAfterMs;
    LoadRecord load;
    uint64_t doneAtNs;  // clock of the loading process: done from here on (configured loads)
    AmdChipState chip;
};

std::string ArrayPath() { return plat::UnitDir() + "/cpld.bin"; }
std::string StatePath() { return plat::UnitDir() + "/cpld.state"; }

// Built at compile time: entry[i] is i with its bit order reversed, e.g. 0x01 gives 0x80 and 0x0E
// gives 0x70.
constexpr struct ReverseTable {
    uint8_t entry[256];
    constexpr ReverseTable() : entry()
    {
        for (unsigned i = 0; i < 256; ++i) {
            unsigned r = 0;
            for (unsigned b = 0; b < 8; ++b)
                r |= ((i >> b) & 1u) << (7 - b);
            entry[i] = uint8_t(r);
        }
    }
} kReverse;

void* MapFile(const std::string& path, size_t len)
{
    void* p = MapStateFile(path, len);
    // A missing file reports ENODEV, the same errno MapState uses for a state file it rejects.
    if (!p && errno == ENOENT)
        errno = ENODEV;
    return p;
}

CpldState* MapState()
{
    auto* st = static_cast<CpldState*>(MapFile(StatePath(), sizeof(CpldState)));
    // A state file with a different magic, version or size is unmapped and refused rather than
    // read with the wrong layout.
    if (st && (st->magic != kStateMagic || st->version != kStateVersion || st->size != sizeof(CpldState))) {
        munmap(st, sizeof(CpldState));
        errno = ENODEV;
        return nullptr;
    }
    return st;
}

// The state, mapped for the length of one control-tool call.
struct StateRef {
    // Null, with errno set, when the state cannot be mapped; each caller checks st before use.
    CpldState* st = MapState();
    ~StateRef()
    {
        if (st)
            munmap(st, sizeof(CpldState));
    }
};

// Every load and store of the window reaches the model.
const std::atomic<uint32_t> kHookAll{1};

class CCpldModel : public plat::CWindowModel {
public:
    // Owns both mappings, and the destructor unmaps them; the chip works on the same array and on
    // the chip part of the shared state.
    CCpldModel(uint8_t* array, CpldState* st) : _array(array), _st(st), _chip(array, &st->chip, kGeometry) {}
    ~CCpldModel() override
    {
        munmap(_array, kSize);
        munmap(_st, sizeof(CpldState));
    }

    uint32_t Load(size_t offset, unsigned width) override
    {
        // A data read runs the chip at the 25-bit address and reverses the low byte back into the
        // CPU's view.
        if (width == 1 && offset == kRegData)
            return kReverse.entry[_chip.Read(Effective(_st->address, kAddressMsb)) & 0xFF];
        // The done bit is never stored; it is computed on each read.
        if (width == 1 && offset == kRegControl)
            return _st->control | (DoneNow() ? kDone : 0);
        if (width == 4 && offset == kRegTail)
            return _st->tail;
        if (width == 4 && offset == kRegAddress)
            return _st->address;
        // Any other offset or width reads 0, e.g. a 4-byte read at offset 6.
        return 0;
    }

    void Store(size_t offset, uint32_t value, unsigned width) override
    {
        if (width == 1 && offset == kRegData) {
            _st->lastData = value & 0xFF;
            _chip.Write(Effective(_st->address, kAddressMsb), kReverse.entry[value & 0xFF]);
        } else if (width == 1 && offset == kRegControl) {
            const uint32_t before = _st->control;
            // Only the low 8 bits are kept, and the done bit is masked off so software cannot set
            // it.
            _st->control = value & 0xFF & ~kDone;
            // A load starts only on a 0-to-1 edge, so the start bit must be cleared before it can
            // start another load.
            if (!(before & kStartLoad) && (value & kStartLoad))
                StartLoad();
        } else if (width == 4 && offset == kRegTail) {
            _st->tail = value;
        } else if (width == 4 && offset == kRegAddress) {
            _st->address = value;
        }
    }

private:
    // A register's 24 bits with bit 24 from its control bit.
    uint32_t Effective(uint32_t reg, uint32_t msbBit) const
    {
        // For example, reg 0xAB123456 with control bit 0x04 set gives 0x01123456; bits 24 to 31 of
        // reg are dropped.
        return (reg & 0xFFFFFFu) | ((_st->control & msbBit) ? 0x1000000u : 0u);
    }

    // Requires a configured load and this process's monotonic clock to have reached doneAtNs.
    bool DoneNow() const { return _st->load.result == kLoadConfigured && plat::MonotonicNs() >= _st->doneAtNs; }

    uint8_t CpuByte(size_t offset) const { return kReverse.entry[_array[offset]]; }

    void StartLoad()
    {
        LoadRecord& r = _st->load;
        r.loads++;
        r.start = Effective(_st->address, kAddressMsb);
        r.tail = Effective(_st->tail, kTailMsb);
        // For example, start 0x4C0000 is slot 2; a start at or beyond 13 × 0x260000 = 0x1EE0000 is
        // recorded as 0xFFFFFFFF.
        r.slot = r.start / kSlotSize < kSlots ? r.start / kSlotSize : 0xFFFFFFFFu;
        r.programLength = 0;
        r.result = Stream(&r.programLength);
        // Set whatever the result; with the default 40 ms it is now plus 40000000 ns, and DoneNow
        // honors it only for configured loads.
        _st->doneAtNs = plat::MonotonicNs() + uint64_t(_st->doneAfterMs) * 1000000u;
    }

    uint32_t Stream(uint32_t* programLength)
    {
        const LoadRecord& r = _st->load;
        // The 'e' byte sits five bytes before start, with the length in the four bytes between;
        // start below 5 is rejected before start - 5 is read.
        if (r.start < 5 || r.start + 8 > kSize || CpuByte(r.start - 5) != 'e')
            return kLoadNoSync;
        for (unsigned i = 0; i < 8; ++i) {
            if (CpuByte(r.start + i) != uint8_t(kSyncWord >> (8 * (7 - i))))
                return kLoadNoSync;
        }
        uint32_t length = 0;
        // The four bytes just before start are read big-endian: 00 01 00 00 gives 65536.
        for (unsigned i = 4; i >= 1; --i)
            length = (length << 8) | CpuByte(r.start - i);
        *programLength = length;
        // The last byte, start + length - 1, may not pass the tail: start 0x100 with tail 0x1FF
        // accepts up to 0x100 bytes. The check tail < start comes first so that tail - start
        // cannot wrap.
        if (length < 8 || r.tail < r.start || length - 1 > r.tail - r.start || length > kSize - r.start)
            return kLoadPastTail;
        std::vector<uint8_t> stream(length);
        for (uint32_t i = 0; i < length; ++i)
            stream[i] = CpuByte(r.start + i);
        // A card is opened for this one load; a card that is not Ok counts as a refusal.
        plat::sim::card::CCard card;
        if (!card.Ok() ||
            !plat::sim::fpga::ProgramImage(card.Shared(), stream.data(), length, plat::sim::fpga::kSourceCPLD, r.slot))
            return kLoadFpgaRefused;
        // The FPGA has taken the stream either way; the neverDone fault only changes the recorded
        // result.
        return _st->neverDone ? kLoadNeverDone : kLoadConfigured;
    }

    uint8_t* _array;
    CpldState* _st;
    CAmdChip _chip;
};

struct Window {
    void* page;
    CCpldModel* model;
};

std::mutex g_lock;
// Pairs each window page with its model; all access is under g_lock.
std::vector<Window> g_windows;

}  // namespace

uint8_t Reverse(uint8_t byte) { return kReverse.entry[byte]; }

const char* LoadResultName(uint32_t result)
{
    switch (result) {
        case kLoadNone: return "none";
        case kLoadConfigured: return "configured";
        case kLoadNoSync: return "no-sync";
        case kLoadPastTail: return "past-tail";
        case kLoadFpgaRefused: return "fpga-refused";
        case kLoadNeverDone: return "never-done";
        default: return "?";
    }
}

// The CPLD flash (erased) and its state.
static bool AddFiles(CUnitBuilder& unit, std::string* error)
{
    // The array starts erased to 0xFF. The state record gets its magic, version, size, default
    // done time and an initialized chip state.
    return unit.AddErased("cpld.bin", kSize, 0xFF, error) && unit.Add(
                                                                 "cpld.state", sizeof(CpldState),
                                                                 [](uint8_t* p) {
                                                                     auto* st = reinterpret_cast<CpldState*>(p);
                                                                     st->magic = kStateMagic;
                                                                     st->version = kStateVersion;
                                                                     st->size = sizeof(CpldState);
                                                                     st->doneAfterMs = kDefaultDoneAfterMs;
                                                                     AmdInitState(&st->chip, kChipMagic, kStateVersion);
                                                                 },
                                                                 error);
}

bool Create(std::string* error) { return CreateModelFiles(AddFiles, error); }

bool Exists()
{
    struct stat st;
    return stat(ArrayPath().c_str(), &st) == 0 && stat(StatePath().c_str(), &st) == 0;
}

void* MapWindow(size_t len)
{
    if (len == 0 || len > kWindowSize) {
        errno = EINVAL;
        return nullptr;
    }
    CpldState* st = MapState();
    if (!st)
        return nullptr;
    auto* array = static_cast<uint8_t*>(MapFile(ArrayPath(), kSize));
    if (!array) {
        // errno is saved because munmap could overwrite it.
        const int err = errno;
        munmap(st, sizeof(CpldState));
        errno = err;
        return nullptr;
    }
    auto* model = new CCpldModel(array, st);
    // A whole private page only gives the 16-byte window an address to register under.
    void* page = mmap(nullptr, 4096, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    plat::SimWindow w;
    w.base = page;
    w.size = kWindowSize;
    w.model = model;
    w.hookAll = &kHookAll;
    if (page == MAP_FAILED || !plat::sim::RegisterWindow(w)) {
        if (page != MAP_FAILED)
            munmap(page, 4096);
        // Deleting the model also unmaps the state and array mapped above.
        delete model;
        errno = ENOMEM;
        return nullptr;
    }
    std::lock_guard<std::mutex> lock(g_lock);
    g_windows.push_back({page, model});
    return page;
}

bool UnmapWindow(void* addr)
{
    // The entry is copied out and erased under the lock, and teardown runs outside it.
    Window w{};
    {
        std::lock_guard<std::mutex> lock(g_lock);
        auto it = std::find_if(g_windows.begin(), g_windows.end(), [&](const Window& x) { return x.page == addr; });
        if (it == g_windows.end()) {
            errno = EINVAL;
            return false;
        }
        w = *it;
        g_windows.erase(it);
    }
    // Unregistered first, then the model it pointed to is deleted.
    plat::sim::UnregisterWindow(w.page);
    delete w.model;
    munmap(w.page, 4096);
    return true;
}

bool IsWindow(const void* addr)
{
    std::lock_guard<std::mutex> lock(g_lock);
    return std::any_of(g_windows.begin(), g_windows.end(), [&](const Window& x) { return x.page == addr; });
}

bool GetFaults(Faults* faults)
{
    // Maps the state afresh for this call; StateRef unmaps it on return.
    StateRef ref;
    if (!ref.st)
        return false;
    AmdGetFaults(ref.st->chip, &faults->chip);
    faults->neverDone = ref.st->neverDone != 0;
    faults->doneAfterMs = ref.st->doneAfterMs;
    return true;
}

bool SetFaults(const Faults& faults)
{
    StateRef ref;
    if (!ref.st)
        return false;
    AmdSetFaults(ref.st->chip, faults.chip);
    ref.st->neverDone = faults.neverDone ? 1 : 0;
    ref.st->doneAfterMs = faults.doneAfterMs;
    return true;
}

bool GetLoad(LoadRecord* record)
{
    StateRef ref;
    if (!ref.st)
        return false;
    *record = ref.st->load;
    return true;
}

bool GetStats(FlashStats* stats)
{
    StateRef ref;
    if (!ref.st)
        return false;
    AmdGetStats(ref.st->chip, stats);
    return true;
}

bool LastDataWrite(uint8_t* value)
{
    StateRef ref;
    if (!ref.st)
        return false;
    *value = uint8_t(ref.st->lastData);
    return true;
}

bool ReadArray(size_t offset, void* out, size_t len)
{
    // Written so that offset + len cannot overflow: offset kSize with len 0 passes, offset kSize -
    // 4 with len 5 fails.
    if (offset > kSize || len > kSize - offset) {
        errno = EINVAL;
        return false;
    }
    auto* array = static_cast<uint8_t*>(MapFile(ArrayPath(), kSize));
    if (!array)
        return false;
    auto* bytes = static_cast<uint8_t*>(out);
    for (size_t i = 0; i < len; ++i)
        bytes[i] = kReverse.entry[array[offset + i]];
    munmap(array, kSize);
    return true;
}

bool SeedSlot(unsigned slot, const uint8_t* file, size_t len, std::string* error)
{
    size_t sync = 0;
    uint32_t length = 0;
    // FindStream looks only at the first 128 bytes, and the file plus an alignment offset of up to
    // 80 must end before kSlotTailOffset.
    if (slot >= kSlots || !FindStream(file, std::min<size_t>(len, 128), &sync, &length) || len > kSlotTailOffset - 80) {
        *error = "image does not fit slot " + std::to_string(slot);
        return false;
    }
    auto* array = static_cast<uint8_t*>(MapFile(ArrayPath(), kSize));
    if (!array) {
        *error = "cannot map " + ArrayPath() + ": " + std::strerror(errno);
        return false;
    }
    // For example, a sync word at offset 36 (36 mod 16 = 4) gives an alignment of 76, placing it
    // at 112 = 7 × 16.
    const uint32_t alignment = 80 - uint32_t(sync % 16);
    uint8_t record[64] = {};
    // Big-endian words: word 0 holds 1, and word 1 holds the alignment.
    record[3] = 1;                   // version
    record[7] = uint8_t(alignment);  // alignmentOffset (below 256)
    uint8_t* base = array + size_t(slot) * kSlotSize;
    for (size_t i = 0; i < sizeof record; ++i)
        base[i] &= kReverse.entry[record[i]];
    for (size_t i = 0; i < len; ++i)
        base[alignment + i] &= kReverse.entry[file[i]];
    munmap(array, kSize);
    return true;
}

}  // namespace plat::sim::cpld
