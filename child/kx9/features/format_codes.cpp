/*
 * Converts between format codes, format indexes and QRB6VideoFormat values, answers rate-family
 * and SD/HD questions, and maps AFD and Audio Map menu values to hardware codes. Code and index
 * share one table, where index i is code i + 2. Both lookups range-check and fall back to the
 * unknown format. No function keeps state.
 */
#include "child/kx9/features/format_codes.h"

namespace {

// Codes 2 to 11 in index order.
constexpr QRB6VideoFormat kFormatOfIndex[10] = {
    QRB6_FORMAT_1080i_6000,   QRB6_FORMAT_1080i_5994, QRB6_FORMAT_1080i_5000, QRB6_FORMAT_1080psf_2400,
    QRB6_FORMAT_1080psf_2398, QRB6_FORMAT_720p_6000,  QRB6_FORMAT_720p_5994,  QRB6_FORMAT_720p_5000,
    QRB6_FORMAT_525_5994,     QRB6_FORMAT_625_5000,
};

// Each index here is its code minus 2: 1080i 50, 720p 50 and 625.
bool Is50HzCode(int32_t code) { return code == 4 || code == 9 || code == 11; }
bool Is50HzIndex(int32_t index) { return index == 2 || index == 7 || index == 9; }

}  // namespace

int32_t ToFormatCode(QRB6VideoFormat format)
{
    // psf and p at the same rate share one code. Any other card format gives 1.
    switch (format) {
        case QRB6_FORMAT_UNKNOWN: return 0;
        case QRB6_FORMAT_1080i_5000: return 4;
        case QRB6_FORMAT_1080i_5994: return 3;
        case QRB6_FORMAT_1080i_6000: return 2;
        case QRB6_FORMAT_720p_5994: return 8;
        case QRB6_FORMAT_720p_6000: return 7;
        case QRB6_FORMAT_1080psf_2398:
        case QRB6_FORMAT_1080p_2398: return 6;
        case QRB6_FORMAT_1080psf_2400:
        case QRB6_FORMAT_1080p_2400: return 5;
        case QRB6_FORMAT_720p_5000: return 9;
        case QRB6_FORMAT_525_5994: return 10;
        case QRB6_FORMAT_625_5000: return 11;
        default: return kFormatCodeUnsupported;
    }
}

QRB6VideoFormat ToQRB6VideoFormat(int32_t code)
{
    // Example: code 9 reads kFormatOfIndex[7], 720p 50. Code 1 or 12 gives the unknown format.
    return (code >= 2 && code <= 11) ? kFormatOfIndex[code - 2] : QRB6_FORMAT_UNKNOWN;
}

QRB6VideoFormat ToQRB6VideoFormatFromIndex(int32_t index)
{
    return (index >= 0 && index <= 9) ? kFormatOfIndex[index] : QRB6_FORMAT_UNKNOWN;
}

int32_t OutputFormatToNameIndex(int32_t code) { return (code >= 2 && code <= 11) ? code - 2 : kFormatIndexNone; }

int32_t GetFollowFormatIndex(int32_t outputFormat, int32_t inputCode, int32_t referenceCode)
{
    // Example: Follow REF with reference code 4 gives index 2, output 7 gives 5 directly, and
    // Follow INPUT with no input (0) gives 10.
    if (outputFormat == 1)
        return OutputFormatToNameIndex(referenceCode);
    if (outputFormat >= 2 && outputFormat <= 11)
        return outputFormat - 2;
    return OutputFormatToNameIndex(inputCode);
}

int32_t GetSDIndexForRate(int32_t code) { return Is50HzCode(code) ? 9 : 8; }
int32_t GetSDCodeForRate(int32_t code) { return Is50HzCode(code) ? 11 : 10; }
int32_t GetSDIndexForIndexRate(int32_t index) { return Is50HzIndex(index) ? 9 : 10; }
int32_t GetSDStandardForIndexRate(int32_t index) { return Is50HzIndex(index) ? 3 : 2; }
bool IsHDFormatIndex(int32_t index) { return !IsSDFormatIndex(index); }
bool IsSDFormatIndex(int32_t index) { return index == 8 || index == 9; }
bool IsHDFormat(int32_t code) { return !IsSDFormat(code); }
bool IsSDFormat(int32_t code) { return code == 10 || code == 11; }
bool IsMixedRateIndex(int32_t value) { return value == 2 || value == 3; }
bool Is625Index(int32_t index) { return index == 9; }

int32_t GetDownconvertCode(int32_t afdDefault)
{
    // Hold Last (0), Letterbox (4) and any unknown value all give letterbox, code 0.
    switch (afdDefault) {
        case 1:
        case 2:
        case 3: return afdDefault;
        default: return 0;
    }
}

int32_t ToAudioSourceCode(int32_t mapValue, bool& mute)
{
    // mute is written on every call and is set only for 0. The returned code is computed
    // separately.
    mute = mapValue == 0;
    // Example: 3 (AES Ch3) gives 26, 12 (Analog Ch4) gives 19, 20 (SDI 1 Ch4) gives 3, and 27 (SDI
    // 2 Ch3) gives 10.
    if (mapValue >= 1 && mapValue <= 8)
        return 23 + mapValue;  // AES Ch1-8: 24-31
    if (mapValue >= 9 && mapValue <= 16)
        return 15 + (mapValue - 8);  // Analog Ch1-8: 16-23
    if (mapValue >= 17 && mapValue <= 24)
        return (mapValue - 16) - 1;  // SDI 1 Ch1-8: 0-7
    if (mapValue >= 25 && mapValue <= 32)
        return (mapValue - 24) + 7;  // SDI 2 Ch1-8: 8-15
    // The fallback 24 equals AES Ch1's code, so 0 and out-of-range values both select it. Only 0
    // also sets mute.
    return 24;
}
