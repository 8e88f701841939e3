// The simulated FPGA's configuration port, behind card register 17 (the program register, reached
// through the driver) and the first word of the FPGA-configuration window.
//
//   - Writing register 17 with bit 0x100 set is the program pulse: the FPGA clears its DONE bit and
//     starts a new stream. Unless the fault "never ready" is armed it is ready at once, so a read
//     shows bit 0x100 clear; with the fault the bit stays set and nothing is taken in.
//   - Byte stores and 32-bit word stores into the window (at offset 0) are the configuration data;
//     a word carries its most significant byte first. The model looks for the sync word
//     FF FF FF FF AA 99 55 66 and from its first byte on counts the bytes and keeps their CRC-32
//     (the zlib polynomial, reflected, initial and final XOR 0xFFFFFFFF).
//   - The first read of register 17 once the whole announced stream has arrived (see the packet
//     header below) ends the stream: the image becomes the last image programmed and DONE (bit
//     0x200) is set, unless the fault "never done" is armed. A stream shorter than it announced
//     never reports DONE, as on the real device.
//   - Before the first pulse register 17 reads and writes as a plain word.
//
// The state lives in the card's shared file, so every process sees the same FPGA.
#pragma once

#include <atomic>
#include <cstdint>

namespace plat::sim::card {
class CCard;
struct CardShared;
}  // namespace plat::sim::card

namespace plat::sim::fpga {

enum Phase : uint32_t {
    kIdle = 0,       // no pulse seen since the card was created
    kNotReady = 1,   // pulse seen, the FPGA does not take data ("never ready")
    kReceiving = 2,  // pulse seen, taking data
    kDone = 3,       // stream ended, DONE set
    kNoDone = 4,     // stream ended, DONE never came ("never done")
};

enum Fault : uint32_t {
    kFaultNeverReady = 1u << 0,
    kFaultNeverDone = 1u << 1,
};

struct FpgaState {
    std::atomic<uint32_t> phase;
    std::atomic<uint32_t> faults;  // Fault bits
    // The stream since the last pulse.
    std::atomic<uint32_t> syncSeen;
    std::atomic<uint32_t> bytesStored;  // every data byte stored, before the sync word too
    std::atomic<uint32_t> streamBytes;  // bytes from the first byte of the sync word on
    std::atomic<uint32_t> wordStores;   // 32-bit stores
    std::atomic<uint32_t> byteStores;   // 8-bit stores
    std::atomic<uint32_t> crcState;     // running CRC-32 register (before the final XOR)
    std::atomic<uint64_t> lastBytes;    // the last eight bytes, to find the sync word
    std::atomic<uint32_t> statusReads;  // reads of register 17 since the pulse
    std::atomic<uint32_t> pulses;       // program pulses since the card was created
    // The last image programmed (stream ended with DONE).
    std::atomic<uint32_t> images;
    std::atomic<uint32_t> imageCrc32;
    std::atomic<uint32_t> imageBytes;
    std::atomic<uint32_t> imageWords;
    std::atomic<uint32_t> imageSource;  // Source of the last image
    std::atomic<uint32_t> imageSlot;    // its CPLD slot (kSourceCPLD)
    // The stream's length as its packet header announces it (kUnannounced until the header came).
    std::atomic<uint32_t> announcedBytes;
};

// The configuration stream after the sync word begins with a packet header announcing the frame
// data, as the real device expects: a type-1 write of the frame-data register (kPacketFrameData)
// and a type-2 write (kPacketType2Write | word count). The FPGA configures (DONE) only once all
// the words it announced have arrived; a short or headerless stream never reports DONE.
constexpr uint32_t kPacketFrameData = 0x30004000u;
constexpr uint32_t kPacketType2Write = 0x50000000u;
constexpr uint32_t kPacketCountMask = 0x07FFFFFFu;
constexpr uint32_t kUnannounced = 0xFFFFFFFFu;

// Where the last image came from.
enum Source : uint32_t {
    kSourcePort = 0,        // the configuration port (the card's loader)
    kSourceCPLD = 1,        // a CPLD load from its flash
    kSourceProgrammer = 2,  // the external programmer (fpgaloadd)
};

// Configures the FPGA with a whole stream at once, as the CPLD and the external programmer do: a
// program pulse, then len bytes that begin with the sync word. True when the FPGA is configured
// (DONE set); false under "never ready" or "never done", or for a stream without the sync word
// in front.
bool ProgramImage(card::CardShared& shared, const uint8_t* stream, size_t len, uint32_t source, uint32_t slot);

// The model's state inside the card's control block.
FpgaState& State(card::CardShared& shared);

// Installs the register-17 and window hooks; run by the card model once per process.
void InstallHooks();

// CRC-32 of the stream so far (final XOR applied).
uint32_t StreamCrc32(const FpgaState& state);

// The design name of the bitfile information record the driver keeps (up to 16 characters).
void DesignName(card::CardShared& shared, char out[17]);

const char* PhaseName(uint32_t phase);
const char* SourceName(uint32_t source);  // "configuration port", "cpld", "fpgaloadd"

}  // namespace plat::sim::fpga
