/*
 * Builds flash contents byte by byte for the configuration-sector tests and moves them in and out
 * of the simulated chip. PutWord and GetWord fix the big-endian word layout that every encoder
 * here uses, and StoredCrc gives the checksum appended to legacy blocks, sector headers and
 * records. SectorImage keeps a write position (_pos) and the start of the last record
 * (_lastStart). Header fills the first 32 bytes, each Add call appends at _pos, and TearLast and
 * FillWithInts work from that same position. WriteSector, ReadSector and EraseSectorFile act on
 * whole sectors of the chip's array file.
 */
#include "tests/cfgsectors/fixtures.h"

#include "platform/paths.h"
#include "platform/sim/card_model.h"
#include "platform/sim/flash_model.h"

#include <fcntl.h>
#include <unistd.h>
#include <fstream>

namespace cfgfix {

// Each byte is shifted into the top of the register and run through eight MSB-first steps. The
// final remap means a stored CRC is never 0, which the legacy blocks use as the retired mark, and
// never 0xFFFF, which is what erased flash reads.
uint16_t StoredCrc(const uint8_t* data, size_t n)
{
    uint16_t crc = 0;
    for (size_t i = 0; i < n; ++i) {
        crc = uint16_t(crc ^ (uint16_t(data[i]) << 8));
        for (int b = 0; b < 8; ++b)
            crc = (crc & 0x8000) ? uint16_t((crc << 1) ^ 0x1021) : uint16_t(crc << 1);
    }
    return (crc == 0 || crc == 0xFFFF) ? 0xA55A : crc;
}

void PutWord(Bytes& b, size_t at, uint32_t word)
{
    // Growing pads with 0xFF so skipped bytes read as erased flash; a word placed at the current
    // size simply appends.
    if (b.size() < at + 4)
        b.resize(at + 4, 0xFF);
    b[at] = uint8_t(word >> 24);
    b[at + 1] = uint8_t(word >> 16);
    b[at + 2] = uint8_t(word >> 8);
    b[at + 3] = uint8_t(word);
}

uint32_t GetWord(const Bytes& b, size_t at)
{
    // Reads four bytes big-endian with no size check, so at + 4 must not pass the end of b.
    return (uint32_t(b[at]) << 24) | (uint32_t(b[at + 1]) << 16) | (uint32_t(b[at + 2]) << 8) | uint32_t(b[at + 3]);
}

Bytes LegacyBlock(const LegacyBlockSpec& spec)
{
    // 128 entries of 12 bytes each, all ones until written.
    Bytes b(1536, 0xFF);
    // With two params, count is 4: they go to entries 3 and 4, the CRC covers 48 bytes (entries 0
    // to 3) and lands in entry 5, so the last parameter lies outside the CRC.
    const uint32_t count = uint32_t(2 + spec.params.size());
    auto entry = [&](size_t e, uint32_t id, uint32_t value, uint32_t type) {
        PutWord(b, e * 12, id);
        PutWord(b, e * 12 + 4, value);
        PutWord(b, e * 12 + 8, type);
    };
    entry(0, 0, 0, 0);
    entry(1, 0xFF020000u, spec.version, 9);
    // Only the count word takes the override; the CRC length and the CRC entry's position still
    // follow the built count.
    entry(2, 0xFF030000u, spec.countOverride >= 0 ? uint32_t(spec.countOverride) : count, 5);
    for (size_t i = 0; i < spec.params.size(); ++i)
        entry(3 + i, spec.params[i].paramID, spec.params[i].value, spec.params[i].type);
    uint32_t crc = StoredCrc(b.data(), size_t(count) * 12);
    if (spec.badCrc)
        crc = crc == 0xFFFE ? 1 : crc + 1;
    if (spec.retired)
        crc = 0;
    // With 125 params, count is 127 and the CRC entry would be entry 128, past the block, so none
    // is written.
    if (count + 1 < 128)
        entry(count + 1, 0xFF000000u, crc, 0);
    return b;
}

// headed leaves room for the 32-byte header; otherwise data starts at byte 0.
SectorImage::SectorImage(bool headed) : _bytes(kSectorBytes, 0xFF), _pos(headed ? 32 : 0) {}

SectorImage& SectorImage::Header(uint32_t odometer, HeaderFlaw flaw)
{
    Bytes h;
    // BadMagic writes a value one above kHeaderMagic.
    PutWord(h, 0, flaw == HeaderFlaw::BadMagic ? 0xABBABABFu : kHeaderMagic);
    PutWord(h, 4, 0x10);
    PutWord(h, 8, odometer);
    PutWord(h, 12, 1);
    PutWord(h, 16, 131028);
    PutWord(h, 20, 0xFFFFFFFFu);
    PutWord(h, 24, 0xFFFFFFFFu);
    // The CRC covers the first seven words and goes in the eighth; BadCrc flips one bit of it.
    uint32_t crc = StoredCrc(h.data(), 28);
    if (flaw == HeaderFlaw::BadCrc)
        crc ^= 0x0100;
    PutWord(h, 28, crc);
    // Torn programs only 12 bytes (magic, the 0x10 word, odometer), so the rest of the header
    // reads erased.
    const size_t programmed = flaw == HeaderFlaw::Torn ? 12 : 32;
    for (size_t i = 0; i < programmed; ++i)
        _bytes[i] = h[i];
    return *this;
}

namespace {

Bytes Record(int32_t classID, const Bytes& body)
{
    Bytes r;
    // Length counts the Length, Format and ClassID words (12 bytes), the body and the 4-byte CRC
    // word.
    const uint32_t length = uint32_t(12 + 4 + body.size());
    PutWord(r, 0, length);
    PutWord(r, 4, 0x200);
    PutWord(r, 8, uint32_t(classID));
    r.insert(r.end(), body.begin(), body.end());
    // The CRC covers every byte before it and is stored as a whole word with its upper half zero.
    const uint16_t crc = StoredCrc(r.data(), r.size());
    PutWord(r, r.size(), crc);
    return r;
}

Bytes ValueHead(int32_t configID, uint32_t paramID, int32_t type)
{
    Bytes b;
    PutWord(b, 0, uint32_t(configID));
    PutWord(b, 4, paramID);
    PutWord(b, 8, uint32_t(type));
    return b;
}

}  // namespace

Bytes IntRecord(uint32_t paramID, int32_t type, int32_t value, int32_t configID)
{
    Bytes body = ValueHead(configID, paramID, type);
    // The body is always 16 bytes, so every integer record is 32 bytes.
    PutWord(body, 12, uint32_t(value));
    return Record(0, body);
}

Bytes StringRecord(uint32_t paramID, int32_t type, const std::string& text, int32_t configID)
{
    Bytes body = ValueHead(configID, paramID, type);
    body.insert(body.end(), text.begin(), text.end());
    body.push_back(0);
    // Pads the body to an even size: "abcd" gives 12 + 4 + 1 = 17, padded to 18, so the record is
    // 34 bytes.
    if (body.size() % 2)
        body.push_back(0);
    return Record(1, body);
}

size_t SectorImage::AddRaw(const Bytes& raw)
{
    const size_t at = _pos;
    // Bytes beyond the sector are dropped, yet _pos still advances by the full record size.
    for (size_t i = 0; i < raw.size() && at + i < _bytes.size(); ++i)
        _bytes[at + i] = raw[i];
    // Remembered so TearLast can cut this record.
    _lastStart = at;
    _pos += raw.size();
    return at;
}

size_t SectorImage::AddInt(uint32_t paramID, int32_t type, int32_t value, int32_t configID)
{
    return AddRaw(IntRecord(paramID, type, value, configID));
}

size_t SectorImage::AddString(uint32_t paramID, int32_t type, const std::string& text, int32_t configID)
{
    return AddRaw(StringRecord(paramID, type, text, configID));
}

size_t SectorImage::AddRecord(int32_t classID, const std::vector<uint32_t>& body)
{
    Bytes b;
    for (uint32_t w : body)
        PutWord(b, b.size(), w);
    return AddRaw(Record(classID, b));
}

SectorImage& SectorImage::TearLast(size_t keep)
{
    // Erases from keep bytes into the last record up to _pos and pulls _pos back, so the next Add
    // starts right after the kept bytes.
    for (size_t i = _lastStart + keep; i < _pos && i < _bytes.size(); ++i)
        _bytes[i] = 0xFF;
    _pos = _lastStart + keep;
    return *this;
}

int SectorImage::FillWithInts(uint32_t paramID, int32_t type, size_t room)
{
    // The data start (32) plus the 131024 bytes the loader reads: 131056.
    const size_t loaderEnd = 32 + 131024;
    int n = 0;
    // Each pass adds one 32-byte record with value n and stops once fewer than 32 + room bytes
    // remain. A fill that starts with at least room bytes free therefore ends with room to room +
    // 31 bytes left.
    while (_pos + 32 + room <= loaderEnd) {
        AddInt(paramID, type, n);
        ++n;
    }
    return n;
}

bool CreateUnit(std::string* error)
{
    // Stops at the first failing step, and the unit marker is written only after both steps
    // succeed.
    if (!plat::sim::FlashCreate(error) || !plat::sim::card::CreateCard(error))
        return false;
    std::ofstream(plat::UnitDir() + "/unit") << "kx9\n";
    return true;
}

namespace {

std::string ArrayFile() { return plat::UnitDir() + "/flash.bin"; }

}  // namespace

bool WriteSector(int sector, const Bytes& image, size_t offset)
{
    // Refuses any write that would run into the next sector.
    if (offset + image.size() > kSectorBytes)
        return false;
    const int fd = ::open(ArrayFile().c_str(), O_RDWR | O_CLOEXEC);
    if (fd < 0)
        return false;
    // Sector n starts n * 0x20000 bytes into the array file.
    const off_t at = off_t(sector) * off_t(kSectorBytes) + off_t(offset);
    // The file is written directly, outside the flash model, so no flash program is counted.
    const bool ok = ::pwrite(fd, image.data(), image.size(), at) == ssize_t(image.size());
    ::close(fd);
    return ok;
}

Bytes ReadSector(int sector)
{
    Bytes b(kSectorBytes);
    // Reads through the flash model's array read; an empty result means that read failed.
    if (!plat::sim::FlashReadArray(size_t(sector) * kSectorBytes, b.data(), b.size()))
        b.clear();
    return b;
}

// An erased sector is all ones.
bool EraseSectorFile(int sector) { return WriteSector(sector, Bytes(kSectorBytes, 0xFF)); }

}  // namespace cfgfix
