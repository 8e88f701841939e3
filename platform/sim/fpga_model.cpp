#include "platform/sim/fpga_model.h"

#include "platform/sim/card_model.h"

#include <cstring>

namespace plat::sim::fpga {

namespace card = plat::sim::card;

static_assert(sizeof(FpgaState) <= sizeof(card::CardShared::fpgaModel), "FPGA state must fit its room");
static_assert(alignof(FpgaState) <= 8);

namespace {

constexpr uint32_t kProgramBit = 0x100;  // written: program pulse; read: not ready for data
constexpr uint32_t kDoneBit = 0x200;
constexpr uint64_t kSyncWord = 0xFFFFFFFFAA995566ull;
constexpr size_t kBitfileInfoDesignName = 48;

struct CrcTable {
    uint32_t entry[256];
    constexpr CrcTable() : entry()
    {
        for (uint32_t i = 0; i < 256; ++i) {
            uint32_t c = i;
            for (int k = 0; k < 8; ++k)
                c = (c & 1) ? (0xEDB88320u ^ (c >> 1)) : (c >> 1);
            entry[i] = c;
        }
    }
};
constexpr CrcTable kCrc;

void TakeByte(FpgaState& s, uint8_t byte)
{
    s.bytesStored.fetch_add(1, std::memory_order_relaxed);
    if (s.syncSeen.load(std::memory_order_relaxed)) {
        const uint32_t c = s.crcState.load(std::memory_order_relaxed);
        s.crcState.store(kCrc.entry[(c ^ byte) & 0xFF] ^ (c >> 8), std::memory_order_relaxed);
        const uint32_t n = s.streamBytes.fetch_add(1, std::memory_order_relaxed) + 1;
        if (n <= 16) {
            // The two words of the packet header after the sync word announce the stream's length.
            const uint64_t header = (s.lastBytes.load(std::memory_order_relaxed) << 8) | byte;
            s.lastBytes.store(header, std::memory_order_relaxed);
            const uint32_t first = uint32_t(header >> 32), second = uint32_t(header);
            if (n == 16 && first == kPacketFrameData && (second & ~kPacketCountMask) == kPacketType2Write)
                s.announcedBytes.store(16 + (second & kPacketCountMask) * 4, std::memory_order_relaxed);
        }
        return;
    }
    const uint64_t last = (s.lastBytes.load(std::memory_order_relaxed) << 8) | byte;
    s.lastBytes.store(last, std::memory_order_relaxed);
    if (last != kSyncWord || s.bytesStored.load(std::memory_order_relaxed) < 8)
        return;
    // The sync word is the first part of the checked stream.
    uint32_t c = 0xFFFFFFFFu;
    for (int i = 7; i >= 0; --i)
        c = kCrc.entry[(c ^ uint8_t(kSyncWord >> (8 * i))) & 0xFF] ^ (c >> 8);
    s.crcState.store(c, std::memory_order_relaxed);
    s.streamBytes.store(8, std::memory_order_relaxed);
    s.lastBytes.store(0, std::memory_order_relaxed);
    s.syncSeen.store(1, std::memory_order_release);
}

// A store into the FPGA-configuration window: data for the configuration port at offset 0.
void WindowStore(card::CCard& c, size_t offset, uint32_t value, unsigned width)
{
    FpgaState& s = State(c.Shared());
    if (offset != 0 || s.phase.load() != kReceiving)
        return;  // only the port's own address takes data, and only while the FPGA is listening
    if (width == 1) {
        s.byteStores.fetch_add(1, std::memory_order_relaxed);
        TakeByte(s, uint8_t(value));
    } else if (width == 4) {
        s.wordStores.fetch_add(1, std::memory_order_relaxed);
        for (int i = 3; i >= 0; --i)
            TakeByte(s, uint8_t(value >> (8 * i)));
    }
}

// The program pulse: DONE goes, a new stream begins. True when the FPGA is ready for data.
bool Pulse(FpgaState& s)
{
    s.syncSeen.store(0);
    s.bytesStored.store(0);
    s.streamBytes.store(0);
    s.wordStores.store(0);
    s.byteStores.store(0);
    s.crcState.store(0xFFFFFFFFu);
    s.lastBytes.store(0);
    s.announcedBytes.store(kUnannounced);
    s.statusReads.store(0);
    s.pulses.fetch_add(1);
    return !(s.faults.load() & kFaultNeverReady);
}

// True once every byte the stream's packet header announced has arrived.
bool WholeStream(const FpgaState& s)
{
    const uint32_t announced = s.announcedBytes.load(std::memory_order_relaxed);
    return announced != kUnannounced && s.streamBytes.load(std::memory_order_relaxed) >= announced;
}

// The stream ended: the image is configured unless "never done" is armed.
bool EndStream(card::CardShared& shared, FpgaState& s, uint32_t source, uint32_t slot)
{
    if (s.faults.load() & kFaultNeverDone) {
        s.phase.store(kNoDone);
        return false;
    }
    s.imageCrc32.store(StreamCrc32(s));
    s.imageBytes.store(s.streamBytes.load());
    s.imageWords.store(s.wordStores.load());
    s.imageSource.store(source);
    s.imageSlot.store(slot);
    s.images.fetch_add(1);
    shared.reg17.fetch_or(kDoneBit);
    s.phase.store(kDone);
    return true;
}

void ProgramWrite(card::CCard& c, uint32_t value)
{
    if (!(value & kProgramBit))
        return;  // other values are latched as they are
    FpgaState& s = State(c.Shared());
    const bool ready = Pulse(s);
    c.Shared().reg17.store(ready ? (value & ~(kProgramBit | kDoneBit)) : (value & ~kDoneBit));
    s.phase.store(ready ? kReceiving : kNotReady);
}

uint32_t ProgramRead(card::CCard& c, uint32_t stored)
{
    FpgaState& s = State(c.Shared());
    const uint32_t phase = s.phase.load();
    if (phase == kIdle)
        return stored;
    s.statusReads.fetch_add(1);
    if (phase == kReceiving && s.syncSeen.load(std::memory_order_acquire) && WholeStream(s)) {
        // The programmer turned to the status after the whole stream: the image is configured.
        EndStream(c.Shared(), s, kSourcePort, 0);
    }
    return c.Shared().reg17.load();
}

}  // namespace

FpgaState& State(card::CardShared& shared) { return *reinterpret_cast<FpgaState*>(shared.fpgaModel); }

uint32_t StreamCrc32(const FpgaState& state) { return state.crcState.load() ^ 0xFFFFFFFFu; }

void InstallHooks()
{
    card::SetProgramRegisterHooks(ProgramRead, ProgramWrite);
    card::SetWindowHooks(card::kFPGAConfig, nullptr, WindowStore);
}

void DesignName(card::CardShared& shared, char out[17])
{
    std::memcpy(out, shared.bitfileInfo + kBitfileInfoDesignName, 16);
    out[16] = '\0';
}

bool ProgramImage(card::CardShared& shared, const uint8_t* stream, size_t len, uint32_t source, uint32_t slot)
{
    FpgaState& s = State(shared);
    const bool ready = Pulse(s);
    shared.reg17.fetch_and(~kDoneBit);
    if (!ready) {
        s.phase.store(kNotReady);
        return false;
    }
    s.phase.store(kReceiving);
    for (size_t i = 0; i < len; ++i)
        TakeByte(s, stream[i]);
    if (!s.syncSeen.load() || s.streamBytes.load() != len || !WholeStream(s)) {
        s.phase.store(kNoDone);  // no sync word at the start, or short of its announced length
        return false;
    }
    return EndStream(shared, s, source, slot);
}

const char* SourceName(uint32_t source)
{
    switch (source) {
        case kSourcePort: return "configuration port";
        case kSourceCPLD: return "cpld";
        case kSourceProgrammer: return "fpgaloadd";
        default: return "?";
    }
}

const char* PhaseName(uint32_t phase)
{
    switch (phase) {
        case kIdle: return "idle";
        case kNotReady: return "not-ready";
        case kReceiving: return "receiving";
        case kDone: return "done";
        case kNoDone: return "no-done";
        default: return "?";
    }
}

}  // namespace plat::sim::fpga
