// Video formats, standards, frame geometries, frame rates and frame-buffer pixel formats of the
// card, the per-format tables that tie a format to the control fields of register 0, and the
// decoders that turn detector codes into a format. Everything here is pure: no card, no register.
#pragma once

#include <cstdint>

#include "qrb6projects/classes/qrb6types.h"

// Every enumeration is a 32-bit value; a value outside the named ones may travel through them
// (register contents, caller arguments), so each has a fixed underlying type.
enum QRB6VideoFormat : uint32_t {
    QRB6_FORMAT_UNKNOWN = 0,
    QRB6_FORMAT_1080i_5000 = 1,
    QRB6_FORMAT_1080i_5994 = 2,
    QRB6_FORMAT_1080i_6000 = 3,
    QRB6_FORMAT_720p_5994 = 4,
    QRB6_FORMAT_720p_6000 = 5,
    QRB6_FORMAT_1080psf_2398 = 6,
    QRB6_FORMAT_1080psf_2400 = 7,
    QRB6_FORMAT_1080p_2997 = 8,
    QRB6_FORMAT_1080p_3000 = 9,
    QRB6_FORMAT_1080p_2500 = 10,
    QRB6_FORMAT_1080p_2398 = 11,
    QRB6_FORMAT_1080p_2400 = 12,
    QRB6_FORMAT_1080p_2K_2398 = 13,
    QRB6_FORMAT_1080p_2K_2400 = 14,
    QRB6_FORMAT_1080psf_2K_2398 = 15,
    QRB6_FORMAT_1080psf_2K_2400 = 16,
    QRB6_FORMAT_720p_5000 = 17,
    QRB6_FORMAT_1080p_5000 = 18,  // dual link (SMPTE 372)
    QRB6_FORMAT_1080p_5994 = 19,  // dual link (SMPTE 372)
    QRB6_FORMAT_1080p_6000 = 20,  // dual link (SMPTE 372)
    QRB6_FORMAT_720p_2398 = 21,
    QRB6_FORMAT_525_5994 = 32,
    QRB6_FORMAT_625_5000 = 33,
    QRB6_FORMAT_525_2398 = 34,
    QRB6_FORMAT_525_2400 = 35,
    QRB6_FORMAT_2K_1498 = 64,
    QRB6_FORMAT_2K_1500 = 65,
    QRB6_FORMAT_2K_2398 = 66,
    QRB6_FORMAT_2K_2400 = 67,
    QRB6_FORMAT_COUNT = 68,  // number of rows of the per-format tables
};

enum QRB6Standard : uint32_t {
    QRB6_STANDARD_1080 = 0,  // interlaced or segmented frame (and SMPTE 372 progressive)
    QRB6_STANDARD_720 = 1,
    QRB6_STANDARD_525 = 2,
    QRB6_STANDARD_625 = 3,
    QRB6_STANDARD_1080p = 4,
    QRB6_STANDARD_2K = 5,  // 2048 x 1556
    QRB6_STANDARD_INVALID = 6,
};

enum QRB6FrameGeometry : uint32_t {
    QRB6_FG_1920x1080 = 0,
    QRB6_FG_1280x720 = 1,
    QRB6_FG_720x486 = 2,
    QRB6_FG_720x576 = 3,
    QRB6_FG_525_VANC = 6,
    QRB6_FG_625_VANC = 7,
    QRB6_FG_1080_VANC = 8,
    QRB6_FG_720_VANC = 9,
    QRB6_FG_2048x1080 = 10,
    QRB6_FG_2048x1556 = 11,
    QRB6_FG_2048x1556_VANC = 12,
    QRB6_FG_2048x1080_VANC = 13,
    QRB6_FG_525_TALL_VANC = 14,
    QRB6_FG_625_TALL_VANC = 15,
};

enum QRB6FrameRate : uint32_t {
    QRB6_FRAMERATE_UNKNOWN = 0,
    QRB6_FRAMERATE_6000 = 1,
    QRB6_FRAMERATE_5994 = 2,
    QRB6_FRAMERATE_3000 = 3,
    QRB6_FRAMERATE_2997 = 4,
    QRB6_FRAMERATE_2500 = 5,
    QRB6_FRAMERATE_2400 = 6,
    QRB6_FRAMERATE_2398 = 7,
    QRB6_FRAMERATE_5000 = 8,
    QRB6_FRAMERATE_1500 = 13,
    QRB6_FRAMERATE_1498 = 14,
};

enum QRB6FrameBufferFormat : uint32_t {
    QRB6_FBF_10BIT_YCBCR = 0,
    QRB6_FBF_8BIT_YCBCR_UYVY = 1,
    QRB6_FBF_8BIT_ARGB = 2,
    QRB6_FBF_8BIT_RGBA = 3,
    QRB6_FBF_10BIT_RGB = 4,
    QRB6_FBF_8BIT_YCBCR_YUY2 = 5,
    QRB6_FBF_8BIT_ABGR = 6,
    QRB6_FBF_10BIT_RGB_DPX = 7,
    QRB6_FBF_10BIT_YCBCR_DPX = 8,
    QRB6_FBF_8BIT_DVCPRO = 9,
    QRB6_FBF_8BIT_QREZ = 10,
    QRB6_FBF_8BIT_HDV = 11,
    QRB6_FBF_8BIT_RGB = 12,
    QRB6_FBF_8BIT_BGR = 13,
    QRB6_FBF_10BIT_YCBCRA = 14,
    QRB6_FBF_10BIT_RGB_DPX_LE = 15,
    QRB6_FBF_48BIT_RGB = 16,
    QRB6_FBF_10BIT_YCBCR_COMPRESSED = 17,
    QRB6_FBF_10BIT_YCBCR_DVCPRO_COMPRESSED = 18,
    QRB6_FBF_10BIT_YCBCR_HDV_COMPRESSED = 19,
    QRB6_FBF_10BIT_RGB_PACKED = 20,
    QRB6_FBF_COUNT = 21,
};

// The per-format table: 68 rows indexed by QRB6VideoFormat. A format of 68 or more has no row: the
// lookups below answer format 0's row (standard 6, empty name) for it.
struct QRB6VideoFormatRow {
    ULWord standard;   // QRB6Standard
    ULWord geometry;   // QRB6FrameGeometry
    ULWord rate;       // QRB6FrameRate
    ULWord smpte372;   // 1 for the dual-link 1080p formats
    const char* name;  // exact text, trailing blanks included
};
extern const QRB6VideoFormatRow kVideoFormatTable[QRB6_FORMAT_COUNT];
extern const char* const kFrameBufferFormatName[QRB6_FBF_COUNT];

QRB6Standard StandardOfVideoFormat(QRB6VideoFormat format);
QRB6FrameGeometry GeometryOfVideoFormat(QRB6VideoFormat format);
QRB6FrameRate FrameRateOfVideoFormat(QRB6VideoFormat format);
bool SMPTE372OfVideoFormat(QRB6VideoFormat format);
const char* NameOfVideoFormat(QRB6VideoFormat format);  // "" for a format without a row

// The format whose register-0 fields these are; format 0 and false when none.
bool VideoFormatFromFields(QRB6VideoFormat& format, QRB6FrameRate rate, QRB6FrameGeometry geometry,
                           QRB6Standard standard, bool smpte372);
// An input receiver's (frame-rate code, scan/geometry code, progressive flag) as a format, 0 if none.
// The scan code is compared in its low 8 bits.
QRB6VideoFormat VideoFormatFromDetector(QRB6FrameRate rate, ULWord scan, ULWord progressive);
QRB6VideoFormat VideoFormatFromRateAndStandard(QRB6FrameRate rate, QRB6Standard standard);
QRB6VideoFormat DecodeVideoFormatByte(ULWord statusByte, ULWord rateHigh);

// The board can run a format with these register-0 fields.
bool BoardSupportsRateGeometryStandard(QRB6BoardID board, QRB6FrameRate rate, QRB6FrameGeometry geometry,
                                       QRB6Standard standard);

// Output-timing limits of a format on a board: horizontal default, min, max, vertical default,
// min, max. False when the board has no limits.
bool OutputTimingLimitsForBoard(QRB6BoardID board, QRB6VideoFormat format, int limits[6]);
// The two per-format timing tables of other board models (all zero for rows not listed).
void OutputTimingTableA(QRB6VideoFormat format, int limits[6]);
void OutputTimingTableB(QRB6VideoFormat format, int limits[6]);

// Active lines and picture size of a standard (0 when the standard is not known).
ULWord ActiveLinesOfStandard(QRB6Standard standard);

// Range tests of the card interface.
bool IsCodeBelow12(int code);
bool IsCodeNotBelow12(int code);
bool IsCodeAtMost3(int code);
bool IsCodeAtMost3(int code, int ignored);

// Conversion modes of the main converter (input standard to output standard); 25 = none.
enum QRB6ConversionMode : uint32_t {
    QRB6_CONVERSION_MODE_COUNT = 25,
    QRB6_CONVERSION_MODE_NONE = 25,
};

// FPGA images (bitfiles): 0 keeps the loaded image; the unit's four conversion images are 9 to 12.
enum QRB6BitfileType : uint32_t {
    QRB6_BITFILE_NO_CHANGE = 0,
    QRB6_BITFILE_KX9_DC = 9,   // down-converter (_dc)
    QRB6_BITFILE_KX9_UC = 10,  // up-converter (_uc)
    QRB6_BITFILE_KX9_XD = 11,  // cross-converter to fewer lines (_xd)
    QRB6_BITFILE_KX9_XU = 12,  // cross-converter to more lines (_xu)
};

// Active lines of a format: 1080, 720, 525, 625, 1556, or 0 for a format without lines.
ULWord VideoFormatLines(QRB6VideoFormat format);
