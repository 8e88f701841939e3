// Synthetic FPGA images of the simulated unit: the public .bit container (preamble, header records
// 'a' to 'e', sync word, configuration data) around our own pseudo-random content. `kx9sim create`
// seeds the unit's bitfiles and CPLD slots with them, and tests build variants (odd header lengths,
// wrong records, bad program lengths).
//
// Also the reading side the simulated programmers share: where the configuration stream of an
// image starts and how long the 'e' record says it is.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace plat::sim {

struct BitfileSpec {
    std::string design = "kx9_fixture_top;UserID=0x00C0FFEE";
    std::string part = "fixture-part";
    std::string date = "2024/01/31";
    std::string time = "12:34:56";
    uint32_t dataWords = 1024;   // 32-bit words after the sync word, the two packet-header words first
    uint32_t seed = 1;           // content of the data words
    char secondTag = 'b';        // tag of the record after 'a' ('b' in a well-formed file)
    int64_t lengthAdjust = 0;    // added to the program length written in the 'e' record
    uint32_t truncateBytes = 0;  // bytes cut off the end of the file
};

// The whole file.
std::vector<uint8_t> MakeBitfile(const BitfileSpec& spec);
// The configuration stream as the FPGA receives it: from the first byte of the sync word on,
// program-length bytes.
std::vector<uint8_t> StreamFromSync(const BitfileSpec& spec);
// Bytes of the file up to and including the sync word.
size_t HeaderBytes(const BitfileSpec& spec);
// A design name that makes the header exactly `headerBytes` long with the other fields of spec.
std::string DesignForHeaderBytes(const BitfileSpec& spec, size_t headerBytes);

// The four images a fresh unit carries, by bitfile ID 0-3 (down, up, cross-down, cross-up
// converter): design names kx9sim_dc, kx9sim_uc, kx9sim_xd, kx9sim_xu.
constexpr int kSeedImages = 4;
BitfileSpec SeedImage(int id);
// "/usr/local/bin/kx9_top_dc.bit.gz" and so on, by ID.
const char* SeedImagePath(int id);

constexpr uint64_t kSyncWord = 0xFFFFFFFFAA995566ull;
// Finds the first sync word in bytes[0, len) and the program length of the 'e' record just before
// it (tag 'e', 32-bit big-endian length). False when there is no such pair.
bool FindStream(const uint8_t* bytes, size_t len, size_t* syncOffset, uint32_t* programLength);

// The header fields of a .bit file whose records all lie within len bytes: preamble, 'a' design
// name, 'b' part, 'c' date, 'd' time, 'e' program length, then the sync word. False otherwise.
struct BitfileHeader {
    std::string design, part, date, time;
    uint32_t programLength = 0;
    size_t syncOffset = 0;
};
bool ParseHeader(const uint8_t* bytes, size_t len, BitfileHeader* header);

}  // namespace plat::sim
