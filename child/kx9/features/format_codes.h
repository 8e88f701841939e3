// Format codes and format indexes, the two parameter-side names of a video format, and the small
// conversions between them and the card's QRB6VideoFormat.
//
//   code  format            QRB6VideoFormat  index
//   0     none / Follow INPUT        0         10
//   1     unsupported / Follow REF   0         10
//   2     HD 1080i 60                3          0
//   3     HD 1080i 59.94             2          1
//   4     HD 1080i 50                1          2
//   5     1080pSF 24                 7          3
//   6     1080pSF 23.98              6          4
//   7     HD 720p 60                 5          5
//   8     HD 720p 59.94              4          6
//   9     HD 720p 50                17          7
//   10    SD 525 59.94              32          8
//   11    SD 625 50                 33          9
//
// The codes 2 to 11 are the values of the Output Format parameter; for a detected signal 0 means
// none and 1 a signal in a format the unit does not handle. The index (code - 2, 10 for none)
// selects the per-format copies and tables. The 50 Hz family is codes 4, 9, 11 (indexes 2, 7, 9).
#pragma once

#include "qrb6projects/classes/videoformats.h"

#include <cstdint>

constexpr int32_t kFormatCodeNone = 0;
constexpr int32_t kFormatCodeUnsupported = 1;
constexpr int32_t kFormatIndexNone = 10;

// A card format as a code: 1 for every format the unit does not handle (a signal is present).
int32_t ToFormatCode(QRB6VideoFormat format);
// The card format of codes 2 to 11, else 0.
QRB6VideoFormat ToQRB6VideoFormat(int32_t code);
// The card format of indexes 0 to 9, else 0.
QRB6VideoFormat ToQRB6VideoFormatFromIndex(int32_t index);
// The format index of codes 2 to 11, else 10 (the status screens pick a format name with it).
int32_t OutputFormatToNameIndex(int32_t code);
// The index the output runs at: Follow REF (1) -> the reference's, 2 to 11 -> their own, Follow
// INPUT (0) and anything else -> the input's.
int32_t GetFollowFormatIndex(int32_t outputFormat, int32_t inputCode, int32_t referenceCode);

// Rate-family and class tests.
int32_t GetSDIndexForRate(int32_t code);           // 9 for the 50 Hz family, else 8
int32_t GetSDCodeForRate(int32_t code);            // 11 for the 50 Hz family, else 10
int32_t GetSDIndexForIndexRate(int32_t index);     // 9 for the 50 Hz family, else 10
int32_t GetSDStandardForIndexRate(int32_t index);  // 3 (625) for the 50 Hz family, else 2 (525)
bool IsHDFormatIndex(int32_t index);               // all but 8 and 9 (10 counts as HD)
bool IsSDFormatIndex(int32_t index);               // 8 and 9
bool IsHDFormat(int32_t code);                     // all but 10 and 11 (0 and 1 count as HD)
bool IsSDFormat(int32_t code);                     // 10 and 11
bool IsMixedRateIndex(int32_t value);              // 2 and 3
bool Is625Index(int32_t index);                    // 9

// Downcvt AFD Dflt (0 Hold Last, 1 Crop, 2 Anamorphic, 3 14x9, 4 Letterbox) to the down-convert
// code (0 letterbox, 1 crop, 2 anamorphic, 3 14x9): 1 to 3 stay, everything else is 0.
int32_t GetDownconvertCode(int32_t afdDefault);

// An Audio Map channel value (0 Mute, 1-8 AES, 9-16 Analog, 17-24 SDI 1, 25-32 SDI 2, channels 1
// to 8 each) to the 5-bit source code of an output channel (0-7 SDI 1, 8-15 SDI 2, 16-23 analog,
// 24-31 AES). Mute, and any value outside the table, gives 24; mute is set for 0 only.
int32_t ToAudioSourceCode(int32_t mapValue, bool& mute);
