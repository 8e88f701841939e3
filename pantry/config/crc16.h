// CRC-16/XMODEM (polynomial 0x1021, initial value 0, most significant bit first, no final XOR),
// which guards every record and sector header the unit keeps in flash, and an 8-bit byte sum.
#pragma once

#include <cstdint>

class CRC16 {
public:
    CRC16() { Reset(); }

    void Reset() { _crc = 0; }
    // Feeds count bytes into the accumulator and returns it; a count of 0 or less feeds nothing.
    // Successive calls continue one CRC.
    uint16_t Update(const void* bytes, int32_t count);
    // The same computation from the given initial value; the accumulator is left untouched.
    static uint16_t Compute(uint16_t initial, const void* bytes, int32_t count);
    // CRC from 0 over count 32-bit words, each fed most significant nibble first.
    static uint16_t ComputeWords(const uint32_t* words, int32_t count);
    // Feeds the word's eight nibbles, most significant first: the same as its four bytes in
    // big-endian order.
    static uint16_t UpdateWord(uint32_t word, uint16_t crc);

private:
    uint16_t _crc;
};

// The form in which a CRC is stored and compared: 0x0000 and 0xFFFF (erased or zeroed flash)
// become 0xA55A.
inline constexpr uint16_t kStoredCRCSubstitute = 0xA55A;
inline uint16_t CRC16StoredForm(uint16_t crc) { return (crc == 0x0000 || crc == 0xFFFF) ? kStoredCRCSubstitute : crc; }

class Checksum8 {
public:
    // Adds count bytes to the sum modulo 256 and returns it; successive calls continue the sum.
    uint8_t Update(const void* bytes, uint16_t count);

private:
    uint8_t _sum = 0;
};
