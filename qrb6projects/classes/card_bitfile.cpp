// The bitfile switch decision of the card, the conversion-mode setter and getter, and the two
// virtual registers that name the other end of a conversion. The unit's board never switches images
// through the SDK: its bitfile feature loads the conversion images itself, so the decision always
// answers "no change" here (and so does every board that this build does not know).
#include "qrb6projects/classes/card.h"

namespace {

constexpr ULWord kBitfileLockRegister = 10100;  // bit 30: switching locked
constexpr ULWord kBitfileLockBit = 0x40000000;
constexpr ULWord kSecondaryInputSelect = 10020;
constexpr ULWord kSecondaryVideoFormat = 10021;

struct ConversionModeRow {
    ULWord input;   // standard entering the main converter
    ULWord output;  // standard leaving it
    ULWord bit6;
};

const ConversionModeRow kConversionModes[QRB6_CONVERSION_MODE_COUNT] = {
    /*  0 */ {0, 2, 0}, /*  1 */ {0, 3, 0}, /*  2 */ {1, 2, 0}, /*  3 */ {1, 3, 0}, /*  4 */ {2, 0, 0},
    /*  5 */ {2, 1, 0}, /*  6 */ {3, 0, 0}, /*  7 */ {3, 1, 0}, /*  8 */ {1, 0, 0}, /*  9 */ {1, 0, 0},
    /* 10 */ {1, 0, 0}, /* 11 */ {0, 2, 0}, /* 12 */ {0, 2, 1}, /* 13 */ {0, 2, 0}, /* 14 */ {0, 2, 0},
    /* 15 */ {0, 2, 1}, /* 16 */ {0, 2, 0}, /* 17 */ {0, 1, 0}, /* 18 */ {0, 1, 0}, /* 19 */ {0, 1, 0},
    /* 20 */ {0, 1, 0}, /* 21 */ {1, 0, 0}, /* 22 */ {2, 0, 0}, /* 23 */ {2, 2, 0}, /* 24 */ {3, 3, 0},
};

}  // namespace

QRB6BitfileType CQRB6Card::BitfileSwitchNeeded(QRB6BoardID boardID, QRB6VideoFormat, bool)
{
    ULWord lock = 0;
    if (ReadRegister(kBitfileLockRegister, &lock) && (lock & kBitfileLockBit) != 0)
        return QRB6_BITFILE_NO_CHANGE;
    // The unit's board, a board without an ID and every board this build does not know keep the
    // loaded image.
    (void)boardID;
    return QRB6_BITFILE_NO_CHANGE;
}

bool CQRB6Card::CheckBitfile(QRB6VideoFormat format)
{
    const QRB6BitfileType needed = BitfileSwitchNeeded(GetBoardID(), format, false);
    if (needed == QRB6_BITFILE_NO_CHANGE)
        return false;
    SwitchBitfile(GetBoardID(), needed);  // its failures are reported by the switch itself
    return true;
}

int CQRB6Card::CompareVideoFormatLines(QRB6VideoFormat a, QRB6VideoFormat b)
{
    const ULWord la = GetVideoFormatLines(a);
    const ULWord lb = GetVideoFormatLines(b);
    return la < lb ? -1 : (la > lb ? 1 : 0);
}

ULWord CQRB6Card::GetVideoFormatLines(QRB6VideoFormat format) { return VideoFormatLines(format); }

bool CQRB6Card::SetSecondaryVideoFormat(QRB6VideoFormat format)
{
    const bool written = WriteRegister(kSecondaryVideoFormat, format);
    CheckBitfile(QRB6_FORMAT_UNKNOWN);
    return written;
}

bool CQRB6Card::SetSecondaryInputSelect(ULWord value)
{
    const bool written = WriteRegister(kSecondaryInputSelect, value);
    CheckBitfile(QRB6_FORMAT_UNKNOWN);
    return written;
}

bool CQRB6Card::SetConversionMode(QRB6ConversionMode mode)
{
    if (static_cast<uint32_t>(mode) >= QRB6_CONVERSION_MODE_COUNT)
        return false;
    const ConversionModeRow& row = kConversionModes[mode];
    SetConverterInputStandard(row.input);
    SetConverterOutputStandard(row.output);
    SetConverterControlBit6(row.bit6);
    // Boards with several images pick the one for the mode from the loaded image's type; the
    // unit's board does not.
    BITFILE_INFO_STRUCT info{};
    DriverGetBitFileInformation(info);
    return true;
}

bool CQRB6Card::GetConversionMode(QRB6ConversionMode* mode)
{
    ULWord input = 0, output = 0;
    GetConverterInputStandard(&input);
    GetConverterOutputStandard(&output);
    ULWord m = QRB6_CONVERSION_MODE_NONE;
    bool known = true;
    switch (input) {
        case 0: m = output == 2 ? 0 : output == 3 ? 1 : m; break;
        case 1: m = output == 2 ? 2 : output == 3 ? 3 : m; break;
        case 2: m = output == 0 ? 4 : output == 1 ? 5 : output == 2 ? 23 : m; break;
        case 3: m = output == 0 ? 6 : output == 1 ? 7 : output == 3 ? 24 : m; break;
        default: known = false; break;
    }
    *mode = static_cast<QRB6ConversionMode>(m);
    return known;
}
