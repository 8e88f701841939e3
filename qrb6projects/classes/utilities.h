// Free functions of the SDK that need no card: pixel-line packing, unpacking and filling for the
// frame-buffer pixel formats, audio test signals and channel extraction, lookups between formats,
// rates, geometries and conversion modes, frame-buffer descriptors and sizes, board names, and the
// builders of route tables.
//
// The line functions work in place on the caller's buffers. Counts are 32-bit, so any line length
// is handled; the caller sizes the buffers as each function states.
#pragma once

#include <cstdint>
#include <string>

#include "qrb6projects/classes/routing.h"
#include "qrb6projects/classes/videoformats.h"

// ---- Pixel lines and frames ----

// Lines in the frame buffer (VANC included), pixels per line, 32-bit words per line, lines before
// the first active line. All zero: the combination has none.
struct QRB6FormatDescriptor {
    ULWord numLines;
    ULWord numPixels;
    ULWord linePitch;
    ULWord firstActiveLine;
};

// 10-bit YCbCr: three components per word (bits 0-9, 10-19, 20-29). Unpack writes 2n components
// raised to the next multiple of three (reads that many / 3 words).
void Unpack10BitYCbCrLine(const ULWord* packed, uint16_t* components, ULWord pixels);
// Packs in steps of twelve components (four words) while the component index is below 2n: the
// component buffer must hold 2n raised to a multiple of 12, the word buffer that many / 3 words.
void Pack10BitYCbCrLine(const uint16_t* components, ULWord* packed, ULWord pixels);
// Each word shifted left by 2 and its bytes reversed, in place.
void Make10BitDPXLittleEndian(ULWord* words, ULWord count);
// Four 16-bit values per pixel: B, G, R (the fourth is left alone).
void Unpack10BitRGBLine(uint16_t* components, const ULWord* words, ULWord pixels, bool littleEndian);
void UnpackDPXLittleEndianGreen(uint16_t* values, const ULWord* words, ULWord count);
void Unpack10BitRGBLittleEndianVariant(uint16_t* values, const ULWord* words, ULWord count);
// Sets to black every component whose bit is clear in the keep mask (bit 0 Y, 1 Cb, 2 Cr); a mask
// of 8 or more changes nothing.
void Make10BitBlackComponents(uint16_t* components, ULWord keepMask, ULWord pixels);
void Make10BitBlackLine(uint16_t* components, ULWord pixels);
void Make10BitWhiteLine(uint16_t* components, ULWord pixels);
void Make10BitColorLine(uint16_t* components, uint16_t y, uint16_t cb, uint16_t cr, ULWord pixels);
// colour = {Cb, Y, Cr}. The frame buffer holds numLines x linePitch words of the descriptor.
void Fill10BitYCbCrFrame(ULWord* frame, QRB6Standard standard, QRB6FrameBufferFormat pixelFormat,
                         const uint16_t color[3], bool vanc, bool is2K, bool tallVanc);
void Make8BitBlackLine(uint8_t* bytes, ULWord pixels, QRB6FrameBufferFormat pixelFormat);
void Make8BitWhiteLine(uint8_t* bytes, ULWord pixels, QRB6FrameBufferFormat pixelFormat);
void Make8BitColorLine(uint8_t* bytes, uint8_t y, uint8_t cb, uint8_t cr, ULWord pixels,
                       QRB6FrameBufferFormat pixelFormat);
void Fill8BitYCbCrFrame(void* frame, QRB6Standard standard, QRB6FrameBufferFormat pixelFormat, const uint8_t color[3],
                        bool vanc, bool is2K, bool tallVanc);

// ---- Audio ----

// Copies `channelCount` channels from groups of six words (reading starts six words in); wide: whole
// words into a ULWord destination, else their upper 16 bits into a uint16_t destination. Returns the
// number of groups copied.
ULWord ExtractAudioChannels(const ULWord* source, void* destination, ULWord startOffset, ULWord byteCount,
                            ULWord firstChannel, ULWord channelCount, bool wide);
ULWord AddAudioTone32(ULWord* buffer, ULWord& sampleCounter, ULWord samples, ULWord bitsPerSample, bool byteSwap,
                      ULWord channels, double sampleRate, double amplitude, double frequency);
ULWord AddAudioTone16(uint16_t* buffer, ULWord& sampleCounter, ULWord samples, ULWord bitsPerSample, bool byteSwap,
                      ULWord channels, double sampleRate, double amplitude, double frequency);
constexpr ULWord kMaxToneChannels = 16;
ULWord AddAudioToneMultiFrequency(ULWord* buffer, ULWord& sampleCounter, ULWord samples, const double* frequencies,
                                  ULWord bitsPerSample, bool byteSwap, ULWord channels, double sampleRate,
                                  double amplitude);
ULWord AddAudioTestPattern(ULWord* buffer, ULWord& sampleCounter, ULWord samples, ULWord modulus, bool byteSwap,
                           ULWord channels);

// ---- Lookups ----

double GetFramesPerSecond(QRB6FrameRate rate);
double GetFramePeriod(QRB6FrameRate rate);
QRB6Standard GetStandardFromVideoFormat(QRB6VideoFormat format);
QRB6FrameRate GetFrameRateFromVideoFormat(QRB6VideoFormat format);
ULWord GetLinesFromGeometry(QRB6FrameGeometry geometry);
ULWord GetPixelsFromGeometry(QRB6FrameGeometry geometry);
QRB6FrameRate GetFrameRateFromScale(ULWord value, ULWord scale, QRB6FrameRate family);
// Sample-rate code 0 = 48 kHz, 1 = 96 kHz.
ULWord GetAudioSamplesPerFrame(QRB6FrameRate rate, ULWord sampleRateCode, ULWord frameNumber);
ULWord GetFrameRepeatCount(QRB6FrameRate sourceRate, QRB6FrameRate outputRate, ULWord frameNumber);
QRB6ConversionMode ConversionModeFromVideoFormats(QRB6VideoFormat input, QRB6VideoFormat output);
void GetFormatDescriptor(QRB6FormatDescriptor& descriptor, QRB6Standard standard, QRB6FrameBufferFormat pixelFormat,
                         bool vanc, bool is2K, bool tallVanc);
ULWord GetFrameSizeBytes(QRB6VideoFormat format, QRB6FrameBufferFormat pixelFormat, bool vanc, bool tallVanc);
ULWord GetFrameSizeBytesAligned(QRB6VideoFormat format, QRB6FrameBufferFormat pixelFormat, bool vanc, bool tallVanc);
// The board's name from the board-name table; a board ID without a row leaves the text unchanged.
void GetBoardName(QRB6BoardID board, std::string& name);
std::string FrameBufferFormatString(int pixelFormat);

// ---- Route tables ----

bool BuildOutputRouteTable(QRB6RouteTable& table, ULWord channel, QRB6FrameBufferFormat pixelFormat, ULWord unused,
                           bool option1, bool option2, bool alpha);
bool BuildInputRouteTable(QRB6RouteTable& table, ULWord channel, QRB6FrameBufferFormat pixelFormat, bool option3,
                          ULWord unused, bool option4, bool pass);
