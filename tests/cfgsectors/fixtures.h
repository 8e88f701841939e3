// Fixtures for the configuration-sector tests: a private unit (erased flash and a card) and a
// writer of sector images built byte by byte from the stored formats, independent of the code
// under test (its own CRC, its own encoders):
//
//   - legacy blocks of sector 510: 128 entries of {paramID, value, type}, the marks of entries 0 to
//     2, the CRC entry at count + 1 over the first count x 12 bytes;
//   - ping-pong sector images: the 32-byte header (odometer, optionally flawed) and entries
//     (IntegerValue, StringValue records with Length, Format 0x200 and CRC), raw bytes, torn tails.
//
// Images go straight into the simulated chip's array file (no flash operation is counted), and
// sectors are read back the same way.
#pragma once

#include "tests/support/temp_root.h"

#include <cstdint>
#include <string>
#include <vector>

namespace cfgfix {

using Bytes = std::vector<uint8_t>;

constexpr size_t kSectorBytes = 0x20000;
constexpr uint32_t kHeaderMagic = 0xABBABABEu;
constexpr int kSectorA = 511;  // file 2
constexpr int kSectorB = 509;  // file 3
constexpr int kSectorLegacy = 510;

// CRC-16 (polynomial 0x1021, initial 0, MSB first), with 0 and 0xFFFF stored as 0xA55A.
uint16_t StoredCrc(const uint8_t* data, size_t n);
void PutWord(Bytes& b, size_t at, uint32_t word);
uint32_t GetWord(const Bytes& b, size_t at);

// ---- legacy blocks
struct LegacyEntry {
    uint32_t paramID;
    uint32_t value;
    uint32_t type;
};

struct LegacyBlockSpec {
    uint32_t version = 1;
    std::vector<LegacyEntry> params;  // entries 3 and on
    bool retired = false;             // CRC entry holds 0
    bool badCrc = false;              // CRC entry holds the right CRC + 1
    int64_t countOverride = -1;       // count word as given (the CRC entry stays at params + 3)
};

// One 1536-byte block; entries after the CRC entry are all ones. count = 2 + params.
Bytes LegacyBlock(const LegacyBlockSpec& spec);

// ---- ping-pong sector images
enum class HeaderFlaw { None, BadCrc, BadMagic, Torn };

class SectorImage {
public:
    // An erased sector; headed: the data starts at 32 (the header itself is written by Header()).
    explicit SectorImage(bool headed = true);

    // Writes the header with the odometer (Torn: only the first 6 words programmed).
    SectorImage& Header(uint32_t odometer, HeaderFlaw flaw = HeaderFlaw::None);
    // Appends a record; answers its offset in the sector.
    size_t AddInt(uint32_t paramID, int32_t type, int32_t value, int32_t configID = 0);
    size_t AddString(uint32_t paramID, int32_t type, const std::string& text, int32_t configID = 0);
    // A record with any class ID and body words (its CRC right).
    size_t AddRecord(int32_t classID, const std::vector<uint32_t>& body);
    size_t AddRaw(const Bytes& raw);
    // Cuts the last record after keep bytes: the rest reads erased.
    SectorImage& TearLast(size_t keep);
    // Fills records of one integer parameter until fewer than `room` bytes are left before the
    // loader's end (data + 131024).
    int FillWithInts(uint32_t paramID, int32_t type, size_t room);

    size_t Pos() const { return _pos; }
    const Bytes& bytes() const { return _bytes; }
    Bytes& bytes() { return _bytes; }

private:
    Bytes _bytes;
    size_t _pos;
    size_t _lastStart = 0;
};

// The record bytes of one value (Length through CRC).
Bytes IntRecord(uint32_t paramID, int32_t type, int32_t value, int32_t configID = 0);
Bytes StringRecord(uint32_t paramID, int32_t type, const std::string& text, int32_t configID = 0);

// ---- the simulated chip
// Erased flash chip, card and unit marker under the current root prefix.
bool CreateUnit(std::string* error);
// Writes (or reads) a whole sector, or bytes at an offset of it, in the chip's array file.
bool WriteSector(int sector, const Bytes& image, size_t offset = 0);
Bytes ReadSector(int sector);
bool EraseSectorFile(int sector);

}  // namespace cfgfix
