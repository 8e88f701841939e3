// Per-format tables and the pure conversions between formats and register or detector codes.
#include "qrb6projects/classes/videoformats.h"

#include "qrb6projects/classes/boardcaps.h"

namespace {

// Every unassigned row, and format 35 (525 at 24 frames), points at this one empty text.
constexpr const char* kEmptyName = "";

}  // namespace

// Standard, geometry, frame rate, SMPTE 372 flag and name of each format. The names keep their
// trailing blanks exactly.
const QRB6VideoFormatRow kVideoFormatTable[QRB6_FORMAT_COUNT] = {
    /*  0 */ {6, 0, 0, 0, kEmptyName},
    /*  1 */ {0, 0, 5, 0, "1080i 50.00 Hz.   "},
    /*  2 */ {0, 0, 4, 0, "1080i 59.94 Hz.   "},
    /*  3 */ {0, 0, 3, 0, "1080i 60.00 Hz.   "},
    /*  4 */ {1, 1, 2, 0, "720p 59.94 Hz.    "},
    /*  5 */ {1, 1, 1, 0, "720p 60.00 Hz.    "},
    /*  6 */ {0, 0, 7, 0, "1080psf 23.98 Hz."},
    /*  7 */ {0, 0, 6, 0, "1080psf 24.00 Hz."},
    /*  8 */ {4, 0, 4, 0, "1080p 29.97 Hz.   "},
    /*  9 */ {4, 0, 3, 0, "1080p 30.00 Hz.   "},
    /* 10 */ {4, 0, 5, 0, "1080p 25.00 Hz.   "},
    /* 11 */ {4, 0, 7, 0, "1080p 23.98 Hz.   "},
    /* 12 */ {4, 0, 6, 0, "1080p 24.00 Hz.   "},
    /* 13 */ {4, 10, 7, 0, "1080p 2K 23.98 Hz.   "},
    /* 14 */ {4, 10, 6, 0, "1080p 2K 24.00 Hz.   "},
    /* 15 */ {0, 10, 7, 0, "1080psf 2K 23.98 Hz.   "},
    /* 16 */ {0, 10, 6, 0, "1080psf 2K 24.00 Hz.   "},
    /* 17 */ {1, 1, 8, 0, "720p 50 Hz."},
    /* 18 */ {0, 0, 5, 1, "1080p 50.00 Hz."},
    /* 19 */ {0, 0, 4, 1, "1080p 59.94 Hz."},
    /* 20 */ {0, 0, 3, 1, "1080p 60.00 Hz."},
    /* 21 */ {1, 1, 7, 0, "720p 23.98 Hz."},
    /* 22 */ {6, 0, 0, 0, kEmptyName},
    /* 23 */ {6, 0, 0, 0, kEmptyName},
    /* 24 */ {6, 0, 0, 0, kEmptyName},
    /* 25 */ {6, 0, 0, 0, kEmptyName},
    /* 26 */ {6, 0, 0, 0, kEmptyName},
    /* 27 */ {6, 0, 0, 0, kEmptyName},
    /* 28 */ {6, 0, 0, 0, kEmptyName},
    /* 29 */ {6, 0, 0, 0, kEmptyName},
    /* 30 */ {6, 0, 0, 0, kEmptyName},
    /* 31 */ {6, 0, 0, 0, kEmptyName},
    /* 32 */ {2, 2, 4, 0, "525 59.94Hz"},
    /* 33 */ {3, 3, 5, 0, "625 50.00Hz"},
    /* 34 */ {2, 2, 7, 0, "525 23.98Hz"},
    /* 35 */ {2, 2, 6, 0, kEmptyName},
    /* 36 */ {6, 0, 0, 0, kEmptyName},
    /* 37 */ {6, 0, 0, 0, kEmptyName},
    /* 38 */ {6, 0, 0, 0, kEmptyName},
    /* 39 */ {6, 0, 0, 0, kEmptyName},
    /* 40 */ {6, 0, 0, 0, kEmptyName},
    /* 41 */ {6, 0, 0, 0, kEmptyName},
    /* 42 */ {6, 0, 0, 0, kEmptyName},
    /* 43 */ {6, 0, 0, 0, kEmptyName},
    /* 44 */ {6, 0, 0, 0, kEmptyName},
    /* 45 */ {6, 0, 0, 0, kEmptyName},
    /* 46 */ {6, 0, 0, 0, kEmptyName},
    /* 47 */ {6, 0, 0, 0, kEmptyName},
    /* 48 */ {6, 0, 0, 0, kEmptyName},
    /* 49 */ {6, 0, 0, 0, kEmptyName},
    /* 50 */ {6, 0, 0, 0, kEmptyName},
    /* 51 */ {6, 0, 0, 0, kEmptyName},
    /* 52 */ {6, 0, 0, 0, kEmptyName},
    /* 53 */ {6, 0, 0, 0, kEmptyName},
    /* 54 */ {6, 0, 0, 0, kEmptyName},
    /* 55 */ {6, 0, 0, 0, kEmptyName},
    /* 56 */ {6, 0, 0, 0, kEmptyName},
    /* 57 */ {6, 0, 0, 0, kEmptyName},
    /* 58 */ {6, 0, 0, 0, kEmptyName},
    /* 59 */ {6, 0, 0, 0, kEmptyName},
    /* 60 */ {6, 0, 0, 0, kEmptyName},
    /* 61 */ {6, 0, 0, 0, kEmptyName},
    /* 62 */ {6, 0, 0, 0, kEmptyName},
    /* 63 */ {6, 0, 0, 0, kEmptyName},
    /* 64 */ {5, 11, 14, 0, "1556psf 2K 14.98Hz"},
    /* 65 */ {5, 11, 13, 0, "1556psf 2K 15.00Hz"},
    /* 66 */ {5, 11, 7, 0, "1556psf 2K 23.98Hz"},
    /* 67 */ {5, 11, 6, 0, "1556psf 2K 24.00Hz"},
};

const char* const kFrameBufferFormatName[QRB6_FBF_COUNT] = {
    "10 Bit YCbCr",
    "8 Bit YCbCr - UYVY",
    "8 Bit ARGB",
    "8 Bit RGBA",
    "10 Bit RGB",
    "8 Bit YCbCr - YUY2",
    "8 Bit ABGR",
    "10 Bit RGB - DPX compatible",
    "10 Bit YCbCr - DPX compatible",
    "8 Bit DVCPro YCbCr - UYVY",
    "8 Bit QRez YCbCr - UYVY",
    "8 Bit HDV YCbCr - UYVY",
    "8 Bit RGB",
    "8 Bit BGR",
    "10 Bit YCbCrA",
    "10 Bit RGB - DPX Little Endian",
    "48 Bit RGB",
    "10 Bit YCbCr - Compressed",
    "10 Bit YCbCr DVCPro - Compressed",
    "10 Bit YCbCr HDV - Compressed",
    "10 Bit RGB Packed",
};

namespace {

// The row of a format; format 0's row for a value without one.
const QRB6VideoFormatRow& Row(QRB6VideoFormat f)
{
    return kVideoFormatTable[static_cast<uint32_t>(f) < QRB6_FORMAT_COUNT ? static_cast<uint32_t>(f) : 0];
}

}  // namespace

QRB6Standard StandardOfVideoFormat(QRB6VideoFormat f) { return static_cast<QRB6Standard>(Row(f).standard); }

QRB6FrameGeometry GeometryOfVideoFormat(QRB6VideoFormat f) { return static_cast<QRB6FrameGeometry>(Row(f).geometry); }

QRB6FrameRate FrameRateOfVideoFormat(QRB6VideoFormat f) { return static_cast<QRB6FrameRate>(Row(f).rate); }

bool SMPTE372OfVideoFormat(QRB6VideoFormat f) { return Row(f).smpte372 != 0; }

const char* NameOfVideoFormat(QRB6VideoFormat f) { return Row(f).name; }

bool VideoFormatFromFields(QRB6VideoFormat& format, QRB6FrameRate rate, QRB6FrameGeometry geometry,
                           QRB6Standard standard, bool smpte372)
{
    format = QRB6_FORMAT_UNKNOWN;
    ULWord f = 0;
    const bool wide = geometry == QRB6_FG_2048x1080;
    switch (standard) {
        case 0:
            switch (rate) {
                case 3: f = smpte372 ? 20 : 3; break;
                case 4: f = smpte372 ? 19 : 2; break;
                case 5: f = smpte372 ? 18 : 1; break;
                case 6: f = wide ? 16 : 7; break;
                case 7: f = wide ? 15 : 6; break;
                default: break;
            }
            break;
        case 1:
            switch (rate) {
                case 2: f = 4; break;
                case 1: f = 5; break;
                case 7: f = 21; break;
                case 8: f = 17; break;
                default: break;
            }
            break;
        case 2:
            switch (rate) {
                case 4: f = 32; break;
                case 6: f = 35; break;
                case 7: f = 34; break;
                default: break;
            }
            break;
        case 3: f = 33; break;
        case 4:
            switch (rate) {
                case 3: f = 9; break;
                case 4: f = 8; break;
                case 5: f = 10; break;
                case 6: f = wide ? 14 : 12; break;
                case 7: f = wide ? 13 : 11; break;
                default: break;
            }
            break;
        case 5:
            switch (rate) {
                case 7: f = 66; break;
                case 6: f = 67; break;
                case 13: f = 65; break;
                case 14: f = 64; break;
                default: break;
            }
            break;
        default: break;
    }
    if (f == 0)
        return false;
    format = static_cast<QRB6VideoFormat>(f);
    return true;
}

namespace {

ULWord Format525(ULWord rate)
{
    switch (rate) {
        case 4: return 32;
        case 6: return 35;
        case 7: return 34;
        default: return 0;
    }
}

ULWord Format720(ULWord rate)
{
    switch (rate) {
        case 1: return 5;
        case 2: return 4;
        case 7: return 21;
        case 8: return 17;
        default: return 0;
    }
}

ULWord Format1080(ULWord rate, bool progressive)
{
    switch (rate) {
        case 3: return progressive ? 9 : 3;
        case 4: return progressive ? 8 : 2;
        case 5: return progressive ? 10 : 1;
        case 6: return progressive ? 12 : 7;
        case 7: return progressive ? 11 : 6;
        default: return 0;
    }
}

ULWord Format2K1556(ULWord rate)
{
    switch (rate) {
        case 6: return 67;
        case 7: return 66;
        case 13: return 65;
        case 14: return 64;
        default: return 0;
    }
}

}  // namespace

QRB6VideoFormat VideoFormatFromDetector(QRB6FrameRate rate, ULWord scan, ULWord progressive)
{
    ULWord f = 0;
    const bool prog = progressive != 0;
    switch (scan & 0xFF) {
        case 1: f = Format525(rate); break;
        case 2: f = rate == 5 ? 33 : 0; break;
        case 3: f = Format720(rate); break;
        case 4: f = Format1080(rate, prog); break;
        case 8:
            if (rate == 6)
                f = prog ? 14 : 16;
            else if (rate == 7)
                f = prog ? 13 : 15;
            break;
        case 9: f = Format2K1556(rate); break;
        default: break;
    }
    return static_cast<QRB6VideoFormat>(f);
}

QRB6VideoFormat VideoFormatFromRateAndStandard(QRB6FrameRate rate, QRB6Standard standard)
{
    ULWord f = 0;
    switch (standard) {
        case 0: f = Format1080(rate, false); break;
        case 1: f = Format720(rate); break;
        case 2: f = Format525(rate); break;
        case 3: f = rate == 5 ? 33 : 0; break;
        case 4: f = Format1080(rate, true); break;
        case 5: f = Format2K1556(rate); break;
        default: break;
    }
    return static_cast<QRB6VideoFormat>(f);
}

QRB6VideoFormat DecodeVideoFormatByte(ULWord statusByte, ULWord rateHigh)
{
    const ULWord scan = (statusByte >> 4) & 7;
    const ULWord rate = ((statusByte & 7) | (rateHigh << 3)) & 0xFF;
    const bool prog = (statusByte & 0x80) != 0;
    ULWord f = 0;
    switch (scan) {
        case 1: f = Format525(rate); break;
        case 2: f = rate == 5 ? 33 : 0; break;
        case 3:
            // Unlike the detector table, 720p 23.98 is not decoded here.
            f = rate == 7 ? 0 : Format720(rate);
            break;
        case 4: f = Format1080(rate, prog); break;
        default: break;
    }
    return static_cast<QRB6VideoFormat>(f);
}

bool BoardSupportsRateGeometryStandard(QRB6BoardID board, QRB6FrameRate rate, QRB6FrameGeometry geometry,
                                       QRB6Standard standard)
{
    if (board == QRB6_BOARDID_KX9) {
        if (rate >= 9 && rate <= 14)
            return false;
        if (geometry >= 6 && geometry <= 13)
            return false;
    }
    QRB6VideoFormat f;
    if (!VideoFormatFromFields(f, rate, geometry, standard, false))
        return false;
    return BoardSupportsVideoFormat(board, f);
}

namespace {

void Fill(int limits[6], const int (&values)[6])
{
    for (int i = 0; i < 6; ++i)
        limits[i] = values[i];
}

}  // namespace

bool OutputTimingLimitsForBoard(QRB6BoardID board, QRB6VideoFormat /*format*/, int limits[6])
{
    // Only the unit's board and the default row are known to this build; no board model here takes
    // its limits from the timing tables.
    if (board == QRB6_BOARDID_KX9)
        Fill(limits, {4096, 0, 12288, 2048, 0, 6144});
    else
        Fill(limits, {4096, 2048, 6144, 2048, 1024, 3072});
    return true;
}

void OutputTimingTableA(QRB6VideoFormat format, int limits[6])
{
    switch (format) {
        case 1:
        case 2:
        case 3:
        case 6:
        case 7:
        case 8:
        case 9:
        case 10:
        case 11:
        case 12:
        case 13:
        case 14:
        case 15:
        case 16:
        case 18:
        case 19:
        case 20: Fill(limits, {1904, 0, 2192, 1123, 1, 1124}); break;
        case 4:
        case 5:
        case 17:
        case 21: Fill(limits, {1263, 0, 1648, 745, 1, 746}); break;
        case 32: Fill(limits, {1440, 0, 1715, 525, 1, 525}); break;
        case 33: Fill(limits, {1440, 0, 1727, 623, 1, 625}); break;
        case 64:
        case 65:
        case 66:
        case 67: Fill(limits, {2204, 0, 2304, 1978, 1, 2048}); break;
        default: Fill(limits, {0, 0, 0, 0, 0, 0}); break;
    }
}

void OutputTimingTableB(QRB6VideoFormat format, int limits[6])
{
    switch (format) {
        case 1:
        case 2:
        case 3:
        case 6:
        case 7:
        case 8:
        case 9:
        case 10:
        case 11:
        case 12:
        case 13:
        case 14:
        case 15:
        case 16:
        case 18:
        case 19:
        case 20: Fill(limits, {1975, 0, 2192, 1, 1, 1124}); break;
        case 4:
        case 5:
        case 17:
        case 21: Fill(limits, {1383, 0, 1648, 6, 1, 746}); break;
        case 32: Fill(limits, {1600, 0, 1715, 266, 1, 525}); break;
        case 33: Fill(limits, {1592, 0, 1727, 313, 1, 625}); break;
        default: Fill(limits, {0, 0, 0, 0, 0, 0}); break;
    }
}

ULWord ActiveLinesOfStandard(QRB6Standard standard)
{
    switch (standard) {
        case 0:
        case 4: return 1080;
        case 1: return 720;
        case 2: return 486;
        case 3: return 576;
        case 5: return 1556;
        default: return 0;
    }
}

bool IsCodeBelow12(int code) { return code >= 0 && code <= 11; }
bool IsCodeNotBelow12(int code) { return !IsCodeBelow12(code); }
bool IsCodeAtMost3(int code) { return code <= 3; }
bool IsCodeAtMost3(int code, int) { return code <= 3; }

ULWord VideoFormatLines(QRB6VideoFormat format)
{
    switch (format) {
        case 1:
        case 2:
        case 3:
        case 6:
        case 7:
        case 8:
        case 9:
        case 10:
        case 11:
        case 12:
        case 13:
        case 14:
        case 15:
        case 16:
        case 18:
        case 19:
        case 20: return 1080;
        case 4:
        case 5:
        case 17:
        case 21: return 720;
        case 32:
        case 34:
        case 35: return 525;
        case 33: return 625;
        case 64:
        case 65:
        case 66:
        case 67: return 1556;
        default: return 0;
    }
}
