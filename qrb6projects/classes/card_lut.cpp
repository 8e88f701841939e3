// Colour look-up tables and the colour-space converter: curve loading into the LUT windows of the
// register space, the matrix-standard choice and the converter coefficients.
#include "qrb6projects/classes/card.h"

#include "qrb6projects/classes/boardcaps.h"
#include "qrb6projects/classes/lut.h"

#include "platform/window.h"

namespace {

// Formats 32 to 35 count as SD here, and both the matrix choice and the curve choice depend on
// this test.
bool IsSDFormat(QRB6VideoFormat f) { return f >= 32 && f <= 35; }

// Channel 1's converter registers start at 142, channel 2's at 147.
ULWord CSCBase(ULWord channel) { return channel == 1 ? 142 : 147; }

}  // namespace

bool CQRB6Card::UpdateCSCMatrixSelect(QRB6VideoFormat format, ULWord channel)
{
    if (channel != 1 || !BoardHasSwitchableCSCMatrix(_boardID))
        return true;
    // Register 10042 holds the matrix mode; a failed read falls back to mode 1, which selects
    // matrix bit 1.
    ULWord mode = 1;
    if (!ReadRegister(10042, &mode))
        mode = 1;
    // QRB6_FORMAT_UNKNOWN stands for the card's current format. GetVideoFormat's result is not
    // checked.
    if (format == QRB6_FORMAT_UNKNOWN)
        GetVideoFormat(format);
    // Mode 0 picks 1 for SD and 0 otherwise, mode 2 always picks 0, and any other mode picks 1.
    // Example: mode 0 with format 33 writes 1.
    ULWord bit;
    if (mode == 0)
        bit = IsSDFormat(format) ? 1 : 0;
    else if (mode == 2)
        bit = 0;
    else
        bit = 1;
    return SetCSCMatrixSelect(bit, 1);
}

bool CQRB6Card::UpdateColorLUTs(QRB6VideoFormat format, ULWord channel)
{
    if (channel != 1 || !BoardHasColorLUTs(_boardID))
        return true;
    const bool bothChannels = BoardHasColorLUTsOnBothChannels(_boardID);
    ULWord mode = 0;
    // Register 10043 holds the curve mode; a failed read falls back to 0, which leaves the LUTs
    // unchanged.
    if (!ReadRegister(10043, &mode))
        mode = 0;
    if (format == QRB6_FORMAT_UNKNOWN)
        GetVideoFormat(format);
    ULWord needed;
    switch (mode) {
        case 0: needed = QRB6_LUT_UNCHANGED; break;
        case 1: needed = IsSDFormat(format) ? QRB6_LUT_POWER : QRB6_LUT_TRANSFER; break;
        case 2: needed = QRB6_LUT_LINEAR; break;
        case 3: needed = QRB6_LUT_POWER; break;
        case 4: needed = QRB6_LUT_TRANSFER; break;
        default: needed = QRB6_LUT_LINEAR; break;
    }
    // Register 10044 records the curve last loaded, so asking for the same curve again skips the
    // reload. The record is written only after all loads are issued.
    ULWord loaded = 0;
    if (!ReadRegister(10044, &loaded))
        loaded = 0;
    if (needed == QRB6_LUT_UNCHANGED || needed == loaded)
        return true;
    // The forward curve goes into bank 0 and the inverse into bank 1. LoadColorLUT's results are
    // not checked.
    double curve[kColorLUTEntries];
    BuildColorLUT(needed, false, curve);
    LoadColorLUT(curve, 1, 0);
    if (bothChannels)
        LoadColorLUT(curve, 2, 0);
    BuildColorLUT(needed, true, curve);
    LoadColorLUT(curve, 1, 1);
    if (bothChannels)
        LoadColorLUT(curve, 2, 1);
    WriteRegister(10044, needed);
    return true;
}

bool CQRB6Card::BuildColorLUT(ULWord type, bool inverse, double table[1024])
{
    BuildColorLUTCurve(type, inverse, table);
    return true;
}

bool CQRB6Card::LoadColorLUT(const double table[1024], ULWord channel, ULWord bank)
{
    // Registers 512, 1024 and 1536 are resolved to mapped addresses, and each packed word is
    // stored into all three windows.
    uintptr_t windows[3];
    const ULWord regs[3] = {512, 1024, 1536};
    for (int w = 0; w < 3; ++w)
        if (!GetRegisterAddress(regs[w], windows[w]))
            return false;
    // Any zero address skips the load entirely but still reports success.
    for (int w = 0; w < 3; ++w)
        if (windows[w] == 0)
            return true;
    // Channel 1 uses banks 0 and 1; every other channel value uses banks 2 and 3.
    SetColorLUTBank(channel == 1 ? bank : bank + 2);
    for (unsigned i = 0; i < kColorLUTWords; ++i) {
        // Each word packs two adjacent table entries, so kColorLUTWords words consume
        // 2*kColorLUTWords doubles.
        const ULWord word = PackColorLUTWord(table[2 * i], table[2 * i + 1]);
        for (int w = 0; w < 3; ++w)
            plat::Store32(reinterpret_cast<ULWord*>(windows[w]) + i, word);
    }
    return true;
}

bool CQRB6Card::GetCSCControlBit28(ULWord* value, ULWord channel)
{
    ULWord bit = 0;
    // Unlike the plain field getters, this sets *value to 0 on a failed read.
    const bool read = ReadRegister(CSCBase(channel), &bit, 0x10000000, 28);
    *value = (read && bit != 0) ? 1 : 0;
    return read;
}

namespace {

// Coefficient 2k in the low field and 2k+1 in the high field of the k-th register of the set, in
// the 11-bit layout and in the 13-bit one.
struct CoefficientField {
    ULWord mask;
    ULWord shift;
};
// Indexed as [wide][i % 2]: even coefficients use the low field and odd ones the high field. In
// the 13-bit layout the high field starts at bit 14.
constexpr CoefficientField kCSCFields[2][2] = {
    {{0x7FF, 0}, {0x7FF0000, 16}},   // 11-bit
    {{0x1FFF, 0}, {0x7FFC000, 14}},  // 13-bit
};

// Runs access(i, register, field) for the ten coefficients; the result of the last one.
template <class Access>
bool ForEachCoefficient(ULWord base, bool wide, Access access)
{
    bool result = false;
    // Example: coefficient 5 goes to the high field of register base + 2, which is register 144
    // for channel 1. Every access runs even after one fails, and only the last access's result is
    // returned.
    for (ULWord i = 0; i < 10; ++i)
        result = access(i, base + i / 2, kCSCFields[wide][i % 2]);
    return result;
}

}  // namespace

bool CQRB6Card::SetCSCCoefficients(const ULWord coefficients[10], ULWord channel)
{
    return ForEachCoefficient(CSCBase(channel), false, [&](ULWord i, ULWord reg, const CoefficientField& f) {
        return WriteRegister(reg, coefficients[i], f.mask, f.shift);
    });
}

bool CQRB6Card::GetCSCCoefficients(ULWord coefficients[10], ULWord channel)
{
    return ForEachCoefficient(CSCBase(channel), false, [&](ULWord i, ULWord reg, const CoefficientField& f) {
        return ReadRegister(reg, &coefficients[i], f.mask, f.shift);
    });
}

bool CQRB6Card::SetCSCCoefficients13(ULWord coefficients[10], ULWord channel)
{
    return ForEachCoefficient(CSCBase(channel), true, [&](ULWord i, ULWord reg, const CoefficientField& f) {
        // Even coefficients are packed in place before writing, so the caller's array is changed;
        // odd ones are written as given.
        if (i % 2 == 0)
            coefficients[i] = PackCSCCoefficient13(coefficients[i]);  // packed in the caller's array
        return WriteRegister(reg, coefficients[i], f.mask, f.shift);
    });
}

bool CQRB6Card::GetCSCCoefficients13(ULWord coefficients[10], ULWord channel)
{
    return ForEachCoefficient(CSCBase(channel), true, [&](ULWord i, ULWord reg, const CoefficientField& f) {
        // Odd coefficients are read raw and even ones are unpacked. A failed even read leaves that
        // array entry untouched.
        if (i % 2 != 0)
            return ReadRegister(reg, &coefficients[i], f.mask, f.shift);
        ULWord field = 0;
        const bool read = ReadRegister(reg, &field, f.mask, f.shift);
        if (read)
            coefficients[i] = UnpackCSCCoefficient13(field);
        return read;
    });
}
