/*
 * Checks the CRC16 class against fixed check values and against a bitwise reference of the same
 * polynomial, run on random data at every start offset and many lengths. Split updates, zero and
 * negative lengths, and words fed as big-endian bytes must all continue one CRC. It also checks
 * the stored form, which replaces 0x0000 and 0xFFFF with 0xA55A, and an 8-bit additive checksum.
 */
#include "pantry/config/crc16.h"
#include "pantry/config/memory_serializer.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <vector>

namespace {

// The bitwise definition: polynomial 0x1021, MSB first, no final XOR.
uint16_t Reference(uint16_t crc, const unsigned char* p, size_t n)
{
    for (size_t i = 0; i < n; ++i) {
        // Each byte enters the top of the register, then eight shifts each XOR in 0x1021 when a 1
        // leaves the top bit. The caller's seed is the starting register, 0 or 0x1D0F below.
        crc = uint16_t(crc ^ (p[i] << 8));
        for (int b = 0; b < 8; ++b)
            crc = (crc & 0x8000) ? uint16_t((crc << 1) ^ 0x1021) : uint16_t(crc << 1);
    }
    return crc;
}

}  // namespace

TEST(CRC16, PublishedCheckValues)
{
    struct Case {
        const char* text;
        uint16_t crc;
    } cases[] = {{"123456789", 0x31C3}, {"abc", 0x9DD6}, {"", 0x0000}, {"1234", 0xD789}};
    for (const auto& k : cases) {
        CRC16 crc;
        // A fresh object starts from 0, so Update and Compute seeded with 0 must agree; the empty
        // text gives 0.
        EXPECT_EQ(crc.Update(k.text, int32_t(std::strlen(k.text))), k.crc) << k.text;
        EXPECT_EQ(CRC16::Compute(0, k.text, int32_t(std::strlen(k.text))), k.crc) << k.text;
    }
}

TEST(CRC16, SplitUpdatesContinueOneCRC)
{
    CRC16 crc;
    crc.Update("1234", 4);
    EXPECT_EQ(crc.Update("56789", 5), 0x31C3);
    // Zero and negative lengths change nothing and just answer the running value.
    EXPECT_EQ(crc.Update("x", 0), 0x31C3);
    EXPECT_EQ(crc.Update("x", -3), 0x31C3);
    crc.Reset();
    EXPECT_EQ(crc.Update("", 0), 0);
    // 0xD789 is the CRC of "1234", so seeding Compute with it continues the same CRC as the split
    // Update above.
    EXPECT_EQ(CRC16::Compute(0xD789, "56789", 5), 0x31C3);
}

TEST(CRC16, WordsFeedNibblesLikeBigEndianBytes)
{
    // The word 0x31323334 matches the bytes of "1234", so a word feeds its highest byte first.
    EXPECT_EQ(CRC16::UpdateWord(0x31323334, 0), 0xD789);
    const uint32_t words[] = {0x31323334, 0xDEADBEEF, 0, 0xFFFFFFFF, 0x00A55A00};
    unsigned char bytes[sizeof words];
    for (size_t i = 0; i < 5; ++i)
        PutBigEndian32(bytes + 4 * i, words[i]);
    CRC16 crc;
    EXPECT_EQ(CRC16::ComputeWords(words, 5), crc.Update(bytes, sizeof bytes));
}

TEST(CRC16, FastPathMatchesTheBitwiseDefinitionAtEveryLengthAndOffset)
{
    std::mt19937 gen(7);
    std::vector<unsigned char> data(300);
    for (auto& b : data)
        b = static_cast<unsigned char>(gen());
    // Lengths step by 7, so n mod 8 takes every value (0, 7, 6, 5, …). With offsets 0 to 7, every
    // alignment of start and end is hit.
    for (size_t offset = 0; offset < 8; ++offset)
        for (size_t n = 0; n + offset <= data.size(); n += 7) {
            CRC16 crc;
            crc.Update(&data[offset], int32_t(n));
            // An Update of length 0 answers the running CRC, which is compared with the reference.
            ASSERT_EQ(crc.Update(&data[offset + n], 0), Reference(0, &data[offset], n)) << offset << " " << n;
            ASSERT_EQ(CRC16::Compute(0x1D0F, &data[offset], int32_t(n)), Reference(0x1D0F, &data[offset], n));
        }
}

TEST(CRC16, StoredFormNeverLooksLikeErasedOrZeroedFlash)
{
    // The two values equal to all-zero or all-ones flash become 0xA55A; every other value is
    // stored unchanged.
    EXPECT_EQ(CRC16StoredForm(0x0000), 0xA55A);
    EXPECT_EQ(CRC16StoredForm(0xFFFF), 0xA55A);
    EXPECT_EQ(CRC16StoredForm(0x31C3), 0x31C3);
    EXPECT_EQ(CRC16StoredForm(0xA55A), 0xA55A);
}

TEST(Checksum8, AddsModulo256)
{
    const unsigned char bytes[] = {0xFF, 0x02};
    Checksum8 sum;
    EXPECT_EQ(sum.Update(bytes, 0), 0);
    // 0xFF plus 0x02 is 0x101, kept as 0x01 modulo 256. The next call adds 0x02 to that, giving
    // 0x03, so the sum carries across calls.
    EXPECT_EQ(sum.Update(bytes, 2), 0x01);
    EXPECT_EQ(sum.Update(bytes + 1, 1), 0x03);
}
