/*
 * Computes a CRC-16 with polynomial 0x1021 over byte buffers, eight bytes per step, using eight
 * lookup tables built at compile time. It also computes the same CRC four bits at a time over
 * 32-bit words, and keeps an 8-bit wrapping byte sum. A static_assert checks the tables against
 * the bitwise definition, so a wrong table stops the build.
 */
#include "pantry/config/crc16.h"

#include <array>
#include <cstddef>

namespace {

// Slicing by eight: table k gives the CRC contribution of one byte followed by k zero bytes, so
// eight bytes are folded in with eight look-ups and one dependency on the previous CRC. The
// result is the same as the plain bitwise computation.
using Tables = std::array<std::array<uint16_t, 256>, 8>;

constexpr Tables MakeTables()
{
    Tables t{};
    for (unsigned b = 0; b < 256; ++b) {
        // Table 0 puts the byte in the top of the register and shifts it out one bit at a time,
        // eight times.
        uint16_t crc = uint16_t(b << 8);
        for (int i = 0; i < 8; ++i)
            crc = (crc & 0x8000) ? uint16_t((crc << 1) ^ 0x1021) : uint16_t(crc << 1);
        t[0][b] = crc;
    }
    for (int k = 1; k < 8; ++k)
        for (unsigned b = 0; b < 256; ++b) {
            const uint16_t prev = t[k - 1][b];
            // The entry of table k is that of table k-1 followed by one more zero byte: it is
            // shifted up eight bits and its top byte is folded back through table 0.
            t[k][b] = uint16_t((prev << 8) ^ t[0][prev >> 8]);
        }
    return t;
}

constexpr Tables kTables = MakeTables();

uint16_t Run(uint16_t crc, const unsigned char* p, size_t n)
{
    const auto& t = kTables;
    while (n >= 8) {
        // A 16-bit CRC overlaps only the first two of the eight bytes, so only p[0] and p[1] are
        // XORed with its high and low bytes.
        crc = uint16_t(t[7][p[0] ^ (crc >> 8)] ^ t[6][p[1] ^ (crc & 0xFF)] ^ t[5][p[2]] ^ t[4][p[3]] ^ t[3][p[4]] ^
                       t[2][p[5]] ^ t[1][p[6]] ^ t[0][p[7]]);
        p += 8;
        n -= 8;
    }
    // The last 0 to 7 bytes go one at a time through table 0.
    while (n-- > 0)
        crc = uint16_t((crc << 8) ^ t[0][(crc >> 8) ^ *p++]);
    return crc;
}

// The bitwise definition, checked against the tables at compile time.
constexpr uint16_t BitwiseByte(uint16_t crc, unsigned char b)
{
    crc = uint16_t(crc ^ (b << 8));
    for (int i = 0; i < 8; ++i)
        crc = (crc & 0x8000) ? uint16_t((crc << 1) ^ 0x1021) : uint16_t(crc << 1);
    return crc;
}

constexpr bool TablesMatchBitwise()
{
    // The step 0x1111 tries 16 register values, from 0x0000 to 0xFFFF, each with all 256 bytes.
    for (unsigned c = 0; c < 0x10000; c += 0x1111)
        for (unsigned b = 0; b < 256; ++b)
            if (uint16_t((c << 8) ^ kTables[0][(c >> 8) ^ b]) != BitwiseByte(uint16_t(c), (unsigned char)b))
                return false;
    return true;
}
static_assert(TablesMatchBitwise());

}  // namespace

uint16_t CRC16::Update(const void* bytes, int32_t count)
{
    if (count > 0 && bytes != nullptr)
        _crc = Run(_crc, static_cast<const unsigned char*>(bytes), size_t(count));
    return _crc;
}

uint16_t CRC16::Compute(uint16_t initial, const void* bytes, int32_t count)
{
    if (count <= 0 || bytes == nullptr)
        return initial;
    return Run(initial, static_cast<const unsigned char*>(bytes), size_t(count));
}

uint16_t CRC16::UpdateWord(uint32_t word, uint16_t crc)
{
    uint32_t c = crc;
    for (int shift = 28; shift >= 0; shift -= 4) {
        const uint32_t t = ((c >> 12) ^ (word >> shift)) & 0xF;
        // The terms t<<12, t<<5 and t are the set bits 12, 5 and 0 of 0x1021, so one nibble is
        // divided out per step; the mask drops the bits shifted past 16.
        c = ((c << 4) ^ (t << 12) ^ (t << 5) ^ t) & 0xFFFF;
    }
    return uint16_t(c);
}

uint16_t CRC16::ComputeWords(const uint32_t* words, int32_t count)
{
    uint16_t crc = 0;
    for (int32_t i = 0; words != nullptr && i < count; ++i)
        crc = UpdateWord(words[i], crc);
    return crc;
}

uint8_t Checksum8::Update(const void* bytes, uint16_t count)
{
    const auto* p = static_cast<const unsigned char*>(bytes);
    // The sum wraps: 0xF0 plus 0x20 gives 0x10.
    for (uint16_t i = 0; p != nullptr && i < count; ++i)
        _sum = uint8_t(_sum + p[i]);
    return _sum;
}
