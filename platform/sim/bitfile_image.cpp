/*
 * Builds synthetic FPGA configuration files and reads their headers back. MakeBitfile writes the
 * fixed preamble and four length-prefixed text records tagged 'a' to 'd', the second's tag taken
 * from the spec. An 'e' record with the program length, the sync bytes and seeded pseudo-random
 * data follow. lengthAdjust, secondTag and truncateBytes skew the length, retag the second record
 * or cut the tail, giving files that break the layout. ParseHeader and FindStream read the same
 * layout, so the writer's record order and the readers must change together.
 */
#include "platform/sim/bitfile_image.h"
#include "platform/sim/fpga_model.h"

#include <algorithm>
#include <cstring>

namespace plat::sim {

namespace {

const uint8_t kPreamble[13] = {0x00, 0x09, 0x0F, 0xF0, 0x0F, 0xF0, 0x0F, 0xF0, 0x0F, 0xF0, 0x00, 0x00, 0x01};
const uint8_t kSync[8] = {0xFF, 0xFF, 0xFF, 0xFF, 0xAA, 0x99, 0x55, 0x66};

// Layout: tag byte, a two-byte big-endian length that counts the NUL, the text, then the NUL.
// Example: "ab" under 'a' gives 'a', 0, 3, 'a', 'b', 0.
void Record(std::vector<uint8_t>& out, char tag, const std::string& text)
{
    const size_t length = text.size() + 1;  // with its NUL
    out.push_back(uint8_t(tag));
    out.push_back(uint8_t(length >> 8));
    out.push_back(uint8_t(length));
    out.insert(out.end(), text.begin(), text.end());
    out.push_back(0);
}

// Each word is written big-endian. The same seed always yields the same bytes, so MakeBitfile and
// StreamFromSync agree. x advances on the two header words too, so each data word depends on its
// position.
std::vector<uint8_t> Data(const BitfileSpec& spec)
{
    std::vector<uint8_t> data;
    data.reserve(size_t(spec.dataWords) * 4);
    uint32_t x = spec.seed * 2654435761u + 0x9E3779B9u;
    for (uint32_t i = 0; i < spec.dataWords; ++i) {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        // The first two words are the packet header that announces the rest (fpga_model.h).
        const uint32_t word = i == 0   ? fpga::kPacketFrameData
                              : i == 1 ? fpga::kPacketType2Write | ((spec.dataWords - 2) & fpga::kPacketCountMask)
                                       : x;
        for (int b = 3; b >= 0; --b)
            data.push_back(uint8_t(word >> (8 * b)));
    }
    return data;
}

}  // namespace

std::vector<uint8_t> MakeBitfile(const BitfileSpec& spec)
{
    std::vector<uint8_t> out(kPreamble, kPreamble + sizeof kPreamble);
    Record(out, 'a', spec.design);
    Record(out, spec.secondTag, spec.part);
    Record(out, 'c', spec.date);
    Record(out, 'd', spec.time);
    // Counts the 8 sync bytes plus the data, so 8192 words give 32776. lengthAdjust is added in 64
    // bits before the cast, so a negative adjustment lowers the value.
    const uint32_t length = uint32_t(int64_t(8) + int64_t(spec.dataWords) * 4 + spec.lengthAdjust);
    out.push_back('e');
    for (int b = 3; b >= 0; --b)
        out.push_back(uint8_t(length >> (8 * b)));
    out.insert(out.end(), kSync, kSync + sizeof kSync);
    const std::vector<uint8_t> data = Data(spec);
    out.insert(out.end(), data.begin(), data.end());
    // Truncation is capped at the whole file, so an oversized truncateBytes leaves an empty
    // vector.
    out.resize(out.size() - std::min<size_t>(spec.truncateBytes, out.size()));
    return out;
}

std::vector<uint8_t> StreamFromSync(const BitfileSpec& spec)
{
    std::vector<uint8_t> out(kSync, kSync + sizeof kSync);
    const std::vector<uint8_t> data = Data(spec);
    out.insert(out.end(), data.begin(), data.end());
    return out;
}

// Preamble, 3 header bytes per record, the texts, their 4 NULs, the 5-byte 'e' record and the 8
// sync bytes. This is the offset of the first data byte, 8 past the syncOffset that ParseHeader
// reports for an unaltered file.
size_t HeaderBytes(const BitfileSpec& spec)
{
    return sizeof kPreamble + 4 * 3 + spec.design.size() + spec.part.size() + spec.date.size() + spec.time.size() + 4 +
           5 + sizeof kSync;
}

// Pads the design with 'd' so the whole header totals headerBytes. Example: if the header without
// a design came to 71 bytes, a target of 80 gives "ddddddddd".
std::string DesignForHeaderBytes(const BitfileSpec& spec, size_t headerBytes)
{
    BitfileSpec s = spec;
    s.design.clear();
    const size_t base = HeaderBytes(s);
    return std::string(headerBytes - base, 'd');
}

// The id is clamped, so -1 gives the first seed image and any id past the end gives the last.
BitfileSpec SeedImage(int id)
{
    static const char* const kNames[kSeedImages] = {"kx9sim_dc", "kx9sim_uc", "kx9sim_xd", "kx9sim_xu"};
    BitfileSpec spec;
    spec.design = kNames[std::clamp(id, 0, kSeedImages - 1)];
    spec.part = "kx9sim-fpga";
    spec.date = "2026/01/15";
    spec.time = "10:00:0" + std::to_string(std::clamp(id, 0, kSeedImages - 1));
    spec.dataWords = 8192;  // 32 KiB of configuration data: small, so a unit is made quickly
    spec.seed = 101 + uint32_t(std::clamp(id, 0, kSeedImages - 1));
    return spec;
}

const char* SeedImagePath(int id)
{
    static const char* const kPaths[kSeedImages] = {
        "/usr/local/bin/kx9_top_dc.bit.gz", "/usr/local/bin/kx9_top_uc.bit.gz", "/usr/local/bin/kx9_top_xd.bit.gz",
        "/usr/local/bin/kx9_top_xu.bit.gz"};
    return kPaths[std::clamp(id, 0, kSeedImages - 1)];
}

// Starts at 5 because the 'e' tag and four length bytes precede the sync. The first sync match
// decides: without 'e' before it the call fails rather than searching further.
bool FindStream(const uint8_t* bytes, size_t len, size_t* syncOffset, uint32_t* programLength)
{
    for (size_t i = 5; i + sizeof kSync <= len; ++i) {
        if (!std::equal(kSync, kSync + sizeof kSync, bytes + i))
            continue;
        if (bytes[i - 5] != 'e')
            return false;
        *syncOffset = i;
        *programLength =
            uint32_t(bytes[i - 4]) << 24 | uint32_t(bytes[i - 3]) << 16 | uint32_t(bytes[i - 2]) << 8 | bytes[i - 1];
        return true;
    }
    return false;
}

bool ParseHeader(const uint8_t* bytes, size_t len, BitfileHeader* header)
{
    if (len < sizeof kPreamble || !std::equal(kPreamble, kPreamble + sizeof kPreamble, bytes))
        return false;
    size_t at = sizeof kPreamble;
    std::string* texts[4] = {&header->design, &header->part, &header->date, &header->time};
    for (int i = 0; i < 4; ++i) {
        // Tags must be exactly 'a', 'b', 'c', 'd' in order, so a file made with another secondTag
        // fails here. Each text stops at its first NUL within n bytes.
        if (at + 3 > len || bytes[at] != uint8_t('a' + i))
            return false;
        const size_t n = size_t(bytes[at + 1]) << 8 | bytes[at + 2];
        at += 3;
        if (n > len - at)
            return false;
        texts[i]->assign(reinterpret_cast<const char*>(bytes + at),
                         strnlen(reinterpret_cast<const char*>(bytes + at), n));
        at += n;
    }
    if (at + 5 + sizeof kSync > len || bytes[at] != 'e')
        return false;
    header->programLength =
        uint32_t(bytes[at + 1]) << 24 | uint32_t(bytes[at + 2]) << 16 | uint32_t(bytes[at + 3]) << 8 | bytes[at + 4];
    at += 5;
    if (!std::equal(kSync, kSync + sizeof kSync, bytes + at))
        return false;
    header->syncOffset = at;
    return true;
}

}  // namespace plat::sim
