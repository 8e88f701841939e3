// Colour look-up table curves and the colour-space converter's coefficient packing: the pure math
// behind the card's LUT loader and converter accessors.
#pragma once

#include <cstdint>

#include "qrb6projects/classes/qrb6types.h"

enum QRB6ColorLUTType : uint32_t {
    QRB6_LUT_UNCHANGED = 1,
    QRB6_LUT_LINEAR = 2,
    QRB6_LUT_POWER = 3,     // 9/11 power law forward, 11/9 inverse
    QRB6_LUT_TRANSFER = 4,  // 1.8 power law to and from the ITU-R BT.709 transfer characteristic
};

constexpr unsigned kColorLUTEntries = 1024;  // one curve value per 10-bit code
constexpr unsigned kColorLUTWords = 512;     // two entries per LUT word

// Fills the 1024 values (each 0..1023) of a curve.
void BuildColorLUTCurve(ULWord type, bool inverse, double table[kColorLUTEntries]);

// LUT word i from curve entries 2i (bits 6-15) and 2i+1 (bits 22-31), each rounded and clamped to
// 0..1023.
ULWord PackColorLUTWord(double even, double odd);

int32_t ClampValue(int32_t low, int32_t value, int32_t high);

// The 13-bit form of a converter coefficient in the low field: the two least significant bits
// move to bits 11-12.
ULWord PackCSCCoefficient13(ULWord c);
ULWord UnpackCSCCoefficient13(ULWord field);
