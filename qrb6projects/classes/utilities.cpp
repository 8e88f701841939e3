// SDK utilities: pixel lines, audio signals, format lookups, descriptors, board names and route
// table builders.
#include "qrb6projects/classes/utilities.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numbers>

namespace {

// 10-bit levels used below: black luma 64, neutral chroma 512 for Cb and Cr, white luma 940.
constexpr uint16_t kBlackY10 = 64, kChroma10 = 512, kWhiteY10 = 940;
// 8-bit counterparts, each a quarter of the 10-bit level: 64/4 = 16, 512/4 = 128, 940/4 = 235.
constexpr uint8_t kBlackY8 = 16, kChroma8 = 128, kWhiteY8 = 235;

// Reverses the four bytes, e.g. 0x11223344 becomes 0x44332211; used for DPX words and for
// byte-swapped audio samples.
ULWord ByteSwap32(ULWord w) { return (w >> 24) | ((w >> 8) & 0xFF00) | ((w << 8) & 0xFF0000) | (w << 24); }

// Swaps the two bytes of a 16-bit audio sample, e.g. 0x1234 becomes 0x3412.
uint16_t ByteSwap16(uint16_t v) { return static_cast<uint16_t>((v >> 8) | (v << 8)); }

}  // namespace

// ---------------------------------------------------------------------------------------------
// Pixel lines

void Unpack10BitYCbCrLine(const ULWord* packed, uint16_t* components, ULWord pixels)
{
    // Two components per pixel; each packed word carries three 10-bit fields in bits 0-9, 10-19
    // and 20-29, and its top two bits are ignored. 1920 pixels give 3840 components from 1280
    // words. The loop writes in threes, so components needs room for 2 × pixels rounded up to a
    // multiple of three.
    const uint64_t total = 2ull * pixels;
    for (uint64_t k = 0, w = 0; k < total; k += 3, ++w) {
        const ULWord word = packed[w];
        components[k] = word & 0x3FF;
        components[k + 1] = (word >> 10) & 0x3FF;
        components[k + 2] = (word >> 20) & 0x3FF;
    }
}

// Inverse of Unpack10BitYCbCrLine, twelve components into four words per pass: 720 pixels → 1440
// components → 120 passes → 480 words. Components are read up to the next multiple of twelve, so
// the input must be that long. Each must be below 1024, because fields are joined by addition and
// a larger value would carry into the next field.
void Pack10BitYCbCrLine(const uint16_t* components, ULWord* packed, ULWord pixels)
{
    const uint64_t total = 2ull * pixels;
    for (uint64_t k = 0, w = 0; k < total; k += 12, w += 4) {
        for (unsigned j = 0; j < 4; ++j) {
            const uint16_t* c = components + k + 3 * j;
            packed[w + j] = ULWord(c[0]) + (ULWord(c[1]) << 10) + (ULWord(c[2]) << 20);
        }
    }
}

// Moves the three 10-bit fields up to bits 2-31 and then reverses the bytes, in place: 0x000003FF
// becomes 0x00000FFC, then 0xFC0F0000. The top two bits of each input word are lost.
void Make10BitDPXLittleEndian(ULWord* words, ULWord count)
{
    for (ULWord i = 0; i < count; ++i)
        words[i] = ByteSwap32(words[i] << 2);
}

// One word per pixel. After an optional byte swap, the fields sit at bits 2-11, 12-21 and 22-31,
// the layout Make10BitDPXLittleEndian produces. Output uses four slots per pixel, filled B, G, R,
// and the fourth is never written, so components needs 4 × pixels entries.
void Unpack10BitRGBLine(uint16_t* components, const ULWord* words, ULWord pixels, bool littleEndian)
{
    for (ULWord p = 0; p < pixels; ++p) {
        const ULWord w = littleEndian ? ByteSwap32(words[p]) : words[p];
        uint16_t* out = components + 4ull * p;
        out[0] = (w >> 2) & 0x3FF;   // B
        out[1] = (w >> 12) & 0x3FF;  // G
        out[2] = (w >> 22) & 0x3FF;  // R
    }
}

// Builds a 10-bit value from bits 8-13 as its upper six bits and bits 20-23 as its lower four:
// 0x00F03F00 gives 0x3F0 + 0xF = 0x3FF.
void UnpackDPXLittleEndianGreen(uint16_t* values, const ULWord* words, ULWord count)
{
    for (ULWord i = 0; i < count; ++i) {
        const ULWord w = words[i];
        values[i] = static_cast<uint16_t>(((w & 0x3F00) >> 4) + ((w & 0xF00000) >> 20));
    }
}

void Unpack10BitRGBLittleEndianVariant(uint16_t* values, const ULWord* words, ULWord count)
{
    for (ULWord i = 0; i < count; ++i) {
        const ULWord w = words[i];
        values[i] = static_cast<uint16_t>(((w & 0x3F) >> 4) + ((w & 0xF00000) >> 20));
    }
}

// Bits 0, 1 and 2 of keepMask keep Y, Cb and Cr; each cleared bit resets that component, Y to 64
// and Cb or Cr to 512. Mask 0 gives a black line, mask 1 keeps luma with neutral chroma, and mask
// 7 changes nothing. A low-16-bit value of 8 or more returns at once.
void Make10BitBlackComponents(uint16_t* components, ULWord keepMask, ULWord pixels)
{
    const ULWord mask = keepMask & 0xFFFF;
    if (mask >= 8)
        return;
    // Component order in each group of four: Cb, Y, Cr, Y.
    const bool blackY = !(mask & 1), blackCb = !(mask & 2), blackCr = !(mask & 4);
    const uint64_t total = 2ull * pixels;
    for (uint64_t k = 0; k < total; ++k) {
        switch (k % 4) {
            case 0:
                if (blackCb)
                    components[k] = kChroma10;
                break;
            case 2:
                if (blackCr)
                    components[k] = kChroma10;
                break;
            default:
                if (blackY)
                    components[k] = kBlackY10;
                break;
        }
    }
}

// Writes 2 × pixels components in Cb Y Cr Y order. Only the low 16 bits of pixels count, so 65536
// pixels writes nothing and 65537 writes one pixel.
void Make10BitColorLine(uint16_t* components, uint16_t y, uint16_t cb, uint16_t cr, ULWord pixels)
{
    const uint64_t total = 2ull * (pixels & 0xFFFF);
    for (uint64_t k = 0; k < total; ++k) {
        switch (k % 4) {
            case 0: components[k] = cb; break;
            case 2: components[k] = cr; break;
            default: components[k] = y; break;
        }
    }
}

void Make10BitBlackLine(uint16_t* components, ULWord pixels)
{
    Make10BitColorLine(components, kBlackY10, kChroma10, kChroma10, pixels);
}

void Make10BitWhiteLine(uint16_t* components, ULWord pixels)
{
    Make10BitColorLine(components, kWhiteY10, kChroma10, kChroma10, pixels);
}

// color is taken as Cb, Y, Cr in color[0], color[1], color[2]. Every line gets the same packed
// 10-bit YCbCr data whatever pixelFormat is; pixelFormat, vanc, is2K and tallVanc only choose line
// count, width and pitch. frame must hold numLines × linePitch words.
void Fill10BitYCbCrFrame(ULWord* frame, QRB6Standard standard, QRB6FrameBufferFormat pixelFormat,
                         const uint16_t color[3], bool vanc, bool is2K, bool tallVanc)
{
    QRB6FormatDescriptor d;
    GetFormatDescriptor(d, standard, pixelFormat, vanc, is2K, tallVanc);
    // GetFormatDescriptor can answer VANC lines with a zero pitch, so both fields are tested
    // before anything is written.
    if (d.numLines == 0 || d.linePitch == 0)
        return;
    // One line of 4096 components (2048 pixels, the widest descriptor), rounded up to the packer's
    // groups of twelve so that packing never reads past it; the packed line is copied into each
    // line of the frame without running past the line pitch.
    constexpr size_t kLineComponents = 4104;
    uint16_t line[kLineComponents] = {};
    ULWord packed[kLineComponents / 3] = {};
    const ULWord pixels = std::min<ULWord>(d.numPixels, 2048);
    Make10BitColorLine(line, color[1], color[0], color[2], pixels);
    Pack10BitYCbCrLine(line, packed, pixels);
    // Words the packer filled, rounding a partial group of twelve up: 1920 pixels → 3840
    // components → 320 groups → 1280 words; 720 pixels → 480 words.
    const size_t packedWords = (2ull * pixels + 11) / 12 * 4;
    const size_t copyWords = std::min<size_t>(packedWords, d.linePitch);
    ULWord* out = frame;
    // Each line starts linePitch words after the previous one; words past copyWords in a line keep
    // their old contents.
    for (ULWord l = 0; l < d.numLines; ++l, out += d.linePitch)
        std::memcpy(out, packed, copyWords * sizeof(ULWord));
}

// UYVY order puts Cb Y Cr Y in each four bytes; every other format gets Y Cb Y Cr. Only the low 16
// bits of pixels count, and 2 × pixels bytes are written.
void Make8BitColorLine(uint8_t* bytes, uint8_t y, uint8_t cb, uint8_t cr, ULWord pixels,
                       QRB6FrameBufferFormat pixelFormat)
{
    const bool uyvy = pixelFormat == QRB6_FBF_8BIT_YCBCR_UYVY;
    const uint64_t total = 2ull * (pixels & 0xFFFF);
    for (uint64_t k = 0; k < total; ++k) {
        if (uyvy)
            bytes[k] = (k % 4 == 0) ? cb : (k % 4 == 2) ? cr : y;
        else
            bytes[k] = (k % 4 == 1) ? cb : (k % 4 == 3) ? cr : y;
    }
}

void Make8BitBlackLine(uint8_t* bytes, ULWord pixels, QRB6FrameBufferFormat pixelFormat)
{
    Make8BitColorLine(bytes, kBlackY8, kChroma8, kChroma8, pixels, pixelFormat);
}

void Make8BitWhiteLine(uint8_t* bytes, ULWord pixels, QRB6FrameBufferFormat pixelFormat)
{
    Make8BitColorLine(bytes, kWhiteY8, kChroma8, kChroma8, pixels, pixelFormat);
}

// color is Cb, Y, Cr as in Fill10BitYCbCrFrame. At two bytes per pixel, a line is capped at half
// its pitch in bytes: pitch 960 words → 3840 bytes → at most 1920 pixels. The rest of each pitch
// is left untouched.
void Fill8BitYCbCrFrame(void* frame, QRB6Standard standard, QRB6FrameBufferFormat pixelFormat, const uint8_t color[3],
                        bool vanc, bool is2K, bool tallVanc)
{
    QRB6FormatDescriptor d;
    GetFormatDescriptor(d, standard, pixelFormat, vanc, is2K, tallVanc);
    if (d.numLines == 0 || d.linePitch == 0)
        return;
    const size_t pitchBytes = size_t(d.linePitch) * 4;
    // A line never runs past its pitch.
    const ULWord pixels = static_cast<ULWord>(std::min<size_t>(d.numPixels, pitchBytes / 2));
    uint8_t* out = static_cast<uint8_t*>(frame);
    for (ULWord l = 0; l < d.numLines; ++l, out += pitchBytes)
        Make8BitColorLine(out, color[1], color[0], color[2], pixels, pixelFormat);
}

// ---------------------------------------------------------------------------------------------
// Audio

ULWord ExtractAudioChannels(const ULWord* source, void* destination, ULWord startOffset, ULWord byteCount,
                            ULWord firstChannel, ULWord channelCount, bool wide)
{
    // Treats source as groups of six 32-bit words (24 bytes), read from its seventh word onward,
    // and copies channelCount consecutive words from each group. Whole words are copied when wide,
    // otherwise each word's upper 16 bits. Answers the number of groups copied; destination needs
    // that count × channelCount entries of 4 or 2 bytes.
    int64_t ch = firstChannel;
    // A non-zero startOffset shifts the index by 6 − startOffset: firstChannel 3 with startOffset
    // 2 gives 7, which the steps below bring back to 1.
    if (startOffset != 0)
        ch = ch + 6 - int64_t(startOffset);
    // n counts whole groups and r the leftover words, 0 to 5; 100 bytes give n = 4 and r = 1.
    ULWord n = byteCount / 24;
    const int64_t r = (byteCount % 24) / 4;
    // The partial group is copied when its leftover words reach past the starting index: with 100
    // bytes, channel 0 gives five groups and channel 1 gives four.
    if (r > ch) {
        ++n;
    } else if (r != 0 && ch > 5) {
        ++n;
        ch -= 6;
    } else if (ch > 5) {
        ch -= 6;
    }
    // A start offset beyond the first channel would read before the group: nothing is copied.
    if (ch < 0)
        return 0;
    const ULWord* group = source + 6;
    auto* out32 = static_cast<ULWord*>(destination);
    auto* out16 = static_cast<uint16_t*>(destination);
    size_t o = 0;
    for (ULWord g = 0; g < n; ++g, group += 6) {
        for (ULWord c = 0; c < channelCount; ++c, ++o) {
            const ULWord w = group[ch + c];
            if (wide)
                out32[o] = w;
            else
                out16[o] = static_cast<uint16_t>(w >> 16);
        }
    }
    return n;
}

namespace {

// s x fullScale + 0.5 truncated to a 32-bit integer; values from 2^31 up wrap into the unsigned
// range. Values beyond any 64-bit integer are taken as 0 (a conversion that C++ leaves undefined).
ULWord ToneSample(double t, double period, double amplitude, double fullScale)
{
    // Phase is 2π·t/period, so t counts samples within a cycle, and the product is rounded through
    // float before scaling. With 24 bits (full scale 8388607), amplitude 0.5 and t a quarter
    // period: 4194303.5 + 0.5 = 4194304. The negative peak −4194303 becomes 0xFFC00001.
    const float s = static_cast<float>(std::sin(2.0 * std::numbers::pi * t / period) * amplitude);
    const double v = static_cast<double>(s) * fullScale + 0.5;
    if (!(v > -9.2e18 && v < 9.2e18))
        return 0;
    return static_cast<ULWord>(static_cast<int64_t>(v));
}

// 2^(bits−1) − 1, the largest positive signed value at that width: 16 bits → 32767, 24 → 8388607.
// Widths above 64 count as 64.
double FullScale(ULWord bits) { return std::ldexp(1.0, static_cast<int>(std::min<ULWord>(bits, 64)) - 1) - 1.0; }

// One subtraction once t passes the period keeps the sine argument small over long runs: with
// period 48, t goes 48 → 49 → 1.
void Advance(double& t, double period)
{
    t += 1.0;
    if (t > period)
        t -= period;
}

// One tone written to every channel of an interleaved buffer of 32- or 16-bit words; answers the
// bytes written.
template <typename Word>
ULWord AddTone(Word* buffer, ULWord& sampleCounter, ULWord samples, ULWord bitsPerSample, bool byteSwap,
               ULWord channels, double sampleRate, double amplitude, double frequency)
{
    // Period in samples, e.g. 48000 / 1000 = 48. Starting t at the running counter keeps the tone
    // continuous across calls, since the sine repeats every period. The counter has risen by
    // samples on return.
    const double period = sampleRate / frequency;
    const double full = FullScale(bitsPerSample);
    double t = sampleCounter;
    size_t o = 0;
    for (ULWord i = 0; i < samples; ++i) {
        // For 16-bit buffers the cast keeps only the low 16 bits of the sample.
        Word v = static_cast<Word>(ToneSample(t, period, amplitude, full));
        if (byteSwap)
            v = sizeof(Word) == 4 ? Word(ByteSwap32(v)) : Word(ByteSwap16(uint16_t(v)));
        for (ULWord c = 0; c < channels; ++c)
            buffer[o++] = v;
        Advance(t, period);
        ++sampleCounter;
    }
    // Bytes written, e.g. 2 channels × 4 bytes × 800 samples = 6400.
    return channels * ULWord(sizeof(Word)) * samples;
}

}  // namespace

// 32-bit-word form of the shared tone writer; byteSwap reverses all four bytes of each sample.
ULWord AddAudioTone32(ULWord* buffer, ULWord& sampleCounter, ULWord samples, ULWord bitsPerSample, bool byteSwap,
                      ULWord channels, double sampleRate, double amplitude, double frequency)
{
    return AddTone(buffer, sampleCounter, samples, bitsPerSample, byteSwap, channels, sampleRate, amplitude, frequency);
}

// 16-bit-word form; byteSwap swaps the two bytes of each stored sample.
ULWord AddAudioTone16(uint16_t* buffer, ULWord& sampleCounter, ULWord samples, ULWord bitsPerSample, bool byteSwap,
                      ULWord channels, double sampleRate, double amplitude, double frequency)
{
    return AddTone(buffer, sampleCounter, samples, bitsPerSample, byteSwap, channels, sampleRate, amplitude, frequency);
}

// frequencies needs one entry per channel. Each channel has its own period and position, all
// starting at sampleCounter, and every word is 32-bit. Too many channels return 0, with nothing
// written and sampleCounter unchanged.
ULWord AddAudioToneMultiFrequency(ULWord* buffer, ULWord& sampleCounter, ULWord samples, const double* frequencies,
                                  ULWord bitsPerSample, bool byteSwap, ULWord channels, double sampleRate,
                                  double amplitude)
{
    if (channels > kMaxToneChannels)
        return 0;  // one period and position per channel are kept for at most 16 channels
    double period[kMaxToneChannels], t[kMaxToneChannels];
    for (ULWord c = 0; c < channels; ++c) {
        period[c] = sampleRate / frequencies[c];
        t[c] = sampleCounter;
    }
    const double full = FullScale(bitsPerSample);
    size_t o = 0;
    for (ULWord i = 0; i < samples; ++i) {
        for (ULWord c = 0; c < channels; ++c) {
            ULWord v = ToneSample(t[c], period[c], amplitude, full);
            buffer[o++] = byteSwap ? ByteSwap32(v) : v;
            Advance(t[c], period[c]);
        }
        ++sampleCounter;
    }
    return channels * 4 * samples;
}

// Writes a ramp: each sample carries sampleCounter mod modulus in its upper 16 bits, the same on
// every channel. Modulus 256 with counter 300 gives 0x002C0000. Modulus 0 returns 0, writes
// nothing and leaves the counter unchanged.
ULWord AddAudioTestPattern(ULWord* buffer, ULWord& sampleCounter, ULWord samples, ULWord modulus, bool byteSwap,
                           ULWord channels)
{
    if (modulus == 0)
        return 0;
    size_t o = 0;
    for (ULWord i = 0; i < samples; ++i) {
        ULWord v = (sampleCounter % modulus) << 16;
        if (byteSwap)
            v = ByteSwap32(v);
        for (ULWord c = 0; c < channels; ++c)
            buffer[o++] = v;
        ++sampleCounter;
    }
    return channels * 4 * samples;
}

// ---------------------------------------------------------------------------------------------
// Lookups

double GetFramesPerSecond(QRB6FrameRate rate)
{
    // Unlisted rates, 0 and 4 among them, fall to 30000/1001 ≈ 29.97.
    switch (rate) {
        case 1: return 60.0;
        case 2: return 60000.0 / 1001.0;
        case 3: return 30.0;
        case 5: return 25.0;
        case 6: return 24.0;
        case 7: return 24000.0 / 1001.0;
        case 8: return 50.0;
        case 13: return 15.0;
        case 14: return 15000.0 / 1001.0;
        default: return 30000.0 / 1001.0;
    }
}

double GetFramePeriod(QRB6FrameRate rate)
{
    switch (rate) {
        case 1: return 1.0 / 60.0;
        case 2: return 1.001 / 60.0;
        case 3: return 1.0 / 30.0;
        case 5: return 0.04;
        case 6: return 1.0 / 24.0;
        case 7: return 1.001 / 24.0;
        case 8: return 0.02;
        case 13: return 1.0 / 15.0;
        case 14: return 1.001 / 15.0;
        default: return 1.001 / 30.0;
    }
}

QRB6Standard GetStandardFromVideoFormat(QRB6VideoFormat format) { return StandardOfVideoFormat(format); }

// Unlisted formats, 0 included, get QRB6_FRAMERATE_2997, the same answer as formats 2, 8 and 32.
QRB6FrameRate GetFrameRateFromVideoFormat(QRB6VideoFormat format)
{
    switch (format) {
        case 1:
        case 10:
        case 33: return QRB6_FRAMERATE_2500;
        case 2:
        case 8:
        case 32: return QRB6_FRAMERATE_2997;
        case 3:
        case 9: return QRB6_FRAMERATE_3000;
        case 4:
        case 19: return QRB6_FRAMERATE_5994;
        case 5:
        case 20: return QRB6_FRAMERATE_6000;
        case 6:
        case 11:
        case 13:
        case 15:
        case 21:
        case 34:
        case 66: return QRB6_FRAMERATE_2398;
        case 7:
        case 12:
        case 14:
        case 16:
        case 35:
        case 67: return QRB6_FRAMERATE_2400;
        case 17:
        case 18: return QRB6_FRAMERATE_5000;
        case 64: return QRB6_FRAMERATE_1498;
        case 65: return QRB6_FRAMERATE_1500;
        default: return QRB6_FRAMERATE_2997;
    }
}

// Unlisted geometries, 4 and 5 among them, give 0. The counts 508, 514, 598, 612, 740, 1112 and
// 1588 are the totals GetFormatDescriptor uses with VANC on.
ULWord GetLinesFromGeometry(QRB6FrameGeometry geometry)
{
    switch (geometry) {
        case 0:
        case 10: return 1080;
        case 1: return 720;
        case 2: return 486;
        case 3: return 576;
        case 6: return 508;
        case 7: return 598;
        case 8:
        case 13: return 1112;
        case 9: return 740;
        case 11: return 1556;
        case 12: return 1588;
        case 14: return 514;
        case 15: return 612;
        default: return 0;
    }
}

// Unlisted geometries give 0, so lines × pixels for them is 0.
ULWord GetPixelsFromGeometry(QRB6FrameGeometry geometry)
{
    switch (geometry) {
        case 0:
        case 8: return 1920;
        case 1:
        case 9: return 1280;
        case 2:
        case 3:
        case 6:
        case 7:
        case 14:
        case 15: return 720;
        case 10:
        case 11:
        case 12:
        case 13: return 2048;
        default: return 0;
    }
}

// With scale 100, value must equal one of the ten listed hundredths; any other value gives 6000.
// Scale 0 returns family unchanged.
QRB6FrameRate GetFrameRateFromScale(ULWord value, ULWord scale, QRB6FrameRate family)
{
    if (scale == 100) {
        switch (value) {
            case 6000: return QRB6_FRAMERATE_6000;
            case 5994: return QRB6_FRAMERATE_5994;
            case 3000: return QRB6_FRAMERATE_3000;
            case 2997: return QRB6_FRAMERATE_2997;
            case 2500: return QRB6_FRAMERATE_2500;
            case 2400: return QRB6_FRAMERATE_2400;
            case 2398: return QRB6_FRAMERATE_2398;
            case 5000: return QRB6_FRAMERATE_5000;
            case 1500: return QRB6_FRAMERATE_1500;
            case 1498: return QRB6_FRAMERATE_1498;
            default: return QRB6_FRAMERATE_6000;
        }
    }
    if (scale == 0)
        return family;
    // value / scale is whole-number division before the float conversion: 30000/1001 gives 29 and
    // r = 2900, which the first family set answers as 3000 and the second as 2997. 60000/1001
    // gives 5900, answered as 6000 or 5994.
    const float quotient = static_cast<float>(value / scale);
    const long r = static_cast<long>(quotient * 100.0f);
    // family only chooses the set of thresholds; families not listed give 6000.
    switch (family) {
        case 1:
        case 3:
        case 5:
        case 6:
        case 8:
        case 13:
            if (r < 1601)
                return QRB6_FRAMERATE_1500;
            if (r < 2451)
                return QRB6_FRAMERATE_2400;
            if (r < 2601)
                return QRB6_FRAMERATE_2500;
            if (r < 3101)
                return QRB6_FRAMERATE_3000;
            if (r > 5100)
                return QRB6_FRAMERATE_6000;
            return QRB6_FRAMERATE_5000;
        case 2:
        case 4:
        case 7:
        case 14:
            if (r <= 1598)
                return QRB6_FRAMERATE_1498;
            if (r < 2499)
                return QRB6_FRAMERATE_2398;
            if (r > 3097)
                return QRB6_FRAMERATE_5994;
            return QRB6_FRAMERATE_2997;
        default: return QRB6_FRAMERATE_6000;
    }
}

// n mod 5 places frame n in a five-frame cadence with a whole total. Rate 4 with code 0 gives
// 1602, 1601, 1602, 1601, 1602 = 8008, and rate 2 gives 800 + 4 × 801 = 4004. Code 1 doubles each
// five-frame total; other codes and unlisted rates give 0.
ULWord GetAudioSamplesPerFrame(QRB6FrameRate rate, ULWord code, ULWord n)
{
    const ULWord m = n % 5;
    const bool oddOfFive = m == 1 || m == 3;
    if (code == 0) {
        switch (rate) {
            case 1: return 800;
            case 2: return m != 0 ? 801 : 800;
            case 3: return 1600;
            case 4: return oddOfFive ? 1601 : 1602;
            case 5: return 1920;
            case 6: return 2000;
            case 7: return 2002;
            case 8: return 960;
            case 13: return 3200;
            case 14: return m != 0 ? 3203 : 3204;
            default: return 0;
        }
    }
    if (code == 1) {
        switch (rate) {
            case 1: return 1600;
            case 2: return oddOfFive ? 1601 : 1602;
            case 3: return 3200;
            case 4: return m != 0 ? 3203 : 3204;
            case 5: return 3840;
            case 6: return 4000;
            case 7: return 4004;
            case 8: return 1920;
            case 13: return 6400;
            case 14: return m != 0 ? 6406 : 6408;
            default: return 0;
        }
    }
    return 0;
}

// Each count for frame n sums over its cadence to the ratio of the two rates in
// GetFramesPerSecond. s 5 under o 1 gives 2, 3, 2, 3, 2 = 12 per five frames (60/25 = 2.4), and s
// 6 alternates 2 and 3 (2.5). Unsupported pairs give 0.
ULWord GetFrameRepeatCount(QRB6FrameRate s, QRB6FrameRate o, ULWord n)
{
    const bool odd = (n & 1) != 0;
    switch (o) {
        case 1:
            switch (s) {
                case 1: return 1;
                case 3: return 2;
                case 5: return (n % 5 == 1 || n % 5 == 3) ? 3 : 2;
                case 6: return odd ? 3 : 2;
                case 8: return n % 5 == 0 ? 2 : 1;
                case 13: return 4;
                default: return 0;
            }
        case 2:
            switch (s) {
                case 2: return 1;
                case 4: return 2;
                case 7: return odd ? 3 : 2;
                case 14: return 4;
                default: return 0;
            }
        case 8: return s == 5 ? 2 : 0;
        default: return 0;
    }
}

// Linear search for the exact (in, out) pair; each pair appears once in the table. An unlisted
// pair, including the reverse of a listed one, gives QRB6_CONVERSION_MODE_NONE.
QRB6ConversionMode ConversionModeFromVideoFormats(QRB6VideoFormat in, QRB6VideoFormat out)
{
    struct Pair {
        ULWord in, out, mode;
    };
    static const Pair kPairs[] = {
        {2, 32, 0},  {1, 33, 1}, {4, 32, 2},  {17, 33, 3}, {32, 2, 4},  {32, 4, 5},   {33, 1, 6},
        {33, 17, 7}, {17, 1, 8}, {4, 2, 9},   {5, 3, 10},  {6, 34, 11}, {6, 32, 12},  {1, 17, 17},
        {2, 4, 18},  {3, 5, 19}, {6, 21, 20}, {21, 6, 21}, {34, 6, 22}, {32, 32, 23}, {33, 33, 24},
    };
    for (const Pair& p : kPairs)
        if (p.in == in && p.out == out)
            return static_cast<QRB6ConversionMode>(p.mode);
    return QRB6_CONVERSION_MODE_NONE;
}

namespace {

// Line pitch in words by pixel format, for standards 0/4, 1, 2/3 and 5.
constexpr ULWord kPitch[QRB6_FBF_COUNT][4] = {
    /*  0 */ {1280, 864, 480, 1376},
    /*  1 */ {960, 640, 360, 1024},
    /*  2 */ {1920, 1280, 720, 2048},
    /*  3 */ {1920, 1280, 720, 2048},
    /*  4 */ {1920, 1280, 720, 2048},
    /*  5 */ {960, 640, 360, 1024},
    /*  6 */ {1920, 1280, 720, 2048},
    /*  7 */ {1920, 1280, 720, 2048},
    /*  8 */ {1280, 864, 480, 2048},
    /*  9 */ {640, 480, 0, 0},
    /* 10 */ {480, 320, 0, 0},
    /* 11 */ {720, 480, 0, 0},
    /* 12 */ {1440, 960, 540, 1536},
    /* 13 */ {1440, 960, 540, 1536},
    /* 14 */ {1920, 1280, 720, 2048},
    /* 15 */ {1920, 1280, 720, 2048},
    /* 16 */ {2880, 1920, 1080, 3072},
    /* 17 */ {0, 0, 0, 0},
    /* 18 */ {0, 0, 0, 0},
    /* 19 */ {0, 0, 0, 0},
    /* 20 */ {1920, 1280, 720, 2048},
};

// Standards 0 and 4 read pitch column 0, standard 1 column 1, standard 5 column 3, and all others
// column 2. A zero pitch makes the whole row zero. Standard 5 or any unlisted value is 1556 ×
// 2048; standard 0 with format 10 gives 540 lines of 960 pixels at pitch 480.
QRB6FormatDescriptor TableRow(ULWord standard, ULWord pf)
{
    const unsigned col = (standard == 0 || standard == 4) ? 0 : standard == 1 ? 1 : standard == 5 ? 3 : 2;
    const ULWord pitch = kPitch[pf][col];
    if (pitch == 0)
        return {0, 0, 0, 0};
    ULWord lines = 0, pixels = 0;
    switch (standard) {
        case 0:
        case 4:
            lines = 1080;
            pixels = 1920;
            break;
        case 1:
            lines = 720;
            pixels = 1280;
            break;
        case 2:
            lines = 486;
            pixels = 720;
            break;
        case 3:
            lines = 576;
            pixels = 720;
            break;
        default:
            lines = 1556;
            pixels = 2048;
            break;
    }
    // Formats 9, 10 and 11 only resize 1080 and 720 frames; their pitch is zero in the other
    // columns, so they return early there.
    const bool hd1080 = standard == 0 || standard == 4;
    if (pf == 9) {
        if (hd1080) {
            lines = 1080;
            pixels = 1280;
        } else if (standard == 1) {
            lines = 720;
            pixels = 960;
        }
    } else if (pf == 10) {
        if (hd1080) {
            lines = 540;
            pixels = 960;
        } else if (standard == 1) {
            lines = 360;
            pixels = 640;
        }
    } else if (pf == 11) {
        if (hd1080) {
            lines = 1080;
            pixels = 1440;
        } else if (standard == 1) {
            lines = 720;
            pixels = 960;
        }
    }
    return {lines, pixels, pitch, 0};
}

}  // namespace

// Starting from zero makes each early return leave an all-zero descriptor. VANC replaces the line
// count, and firstActiveLine becomes the added lines: a 1080 standard with format 2 gives 1092 −
// 1080 = 12, with format 0 gives 32, and standard 2 gives 22, or 28 with tallVanc.
void GetFormatDescriptor(QRB6FormatDescriptor& d, QRB6Standard standard, QRB6FrameBufferFormat pf, bool vanc, bool is2K,
                         bool tallVanc)
{
    d = {0, 0, 0, 0};
    if (standard >= QRB6_STANDARD_INVALID || pf >= QRB6_FBF_COUNT)
        return;
    d = TableRow(standard, pf);
    const ULWord base = d.numLines;
    if (vanc) {
        switch (standard) {
            case 0:
            case 4:
                switch (pf) {
                    case 2:
                    case 3:
                    case 4:
                    case 6:
                    case 7:
                    case 8:
                    case 12:
                    case 13:
                    case 14:
                    case 15:
                    case 20: d.numLines = 1092; break;
                    default: d.numLines = 1112; break;
                }
                break;
            case 1: d.numLines = 740; break;
            case 2: d.numLines = tallVanc ? 514 : 508; break;
            case 3: d.numLines = tallVanc ? 612 : 598; break;
            default: d.numLines = 1588; break;
        }
    }
    // is2K sets 2048 pixels and a pitch by format whatever the standard; any other format zeroes
    // the whole descriptor, VANC lines included.
    if (is2K) {
        switch (pf) {
            case 0:
                d.numPixels = 2048;
                d.linePitch = 1376;
                break;
            case 1:
            case 5:
                d.numPixels = 2048;
                d.linePitch = 1024;
                break;
            case 2:
            case 3:
            case 4:
            case 6:
            case 7:
            case 14:
            case 15:
            case 20:
                d.numPixels = 2048;
                d.linePitch = 2048;
                break;
            case 16:
                d.numPixels = 2048;
                d.linePitch = 3072;
                break;
            default: d = {0, 0, 0, 0}; return;
        }
    }
    // When the row was zero but VANC was asked, base is 0 and numLines keeps the VANC count beside
    // a zero pitch, so callers must check linePitch as well.
    d.firstActiveLine = d.numLines - base;
}

// Bytes = pitch words × lines × 4, e.g. 1280 × 1080 × 4 = 5,529,600 for format 0 in a 1080
// standard without VANC. Invalid standards or formats give 0.
ULWord GetFrameSizeBytes(QRB6VideoFormat format, QRB6FrameBufferFormat pf, bool vanc, bool tallVanc)
{
    const QRB6Standard standard = StandardOfVideoFormat(format);
    if (standard == QRB6_STANDARD_INVALID)
        return 0;
    const bool is2K = format >= 13 && format <= 16;
    QRB6FormatDescriptor d;
    GetFormatDescriptor(d, standard, pf, vanc, is2K, tallVanc);
    return d.linePitch * d.numLines * 4;
}

// Rounds up to a multiple of 4096 bytes: 720 × 486 × 4 = 1,399,680 becomes 1,400,832 (342 × 4096).
// Zero stays zero.
ULWord GetFrameSizeBytesAligned(QRB6VideoFormat format, QRB6FrameBufferFormat pf, bool vanc, bool tallVanc)
{
    if (format == QRB6_FORMAT_UNKNOWN)
        return 0;
    const ULWord size = GetFrameSizeBytes(format, pf, vanc, tallVanc);
    return (size + 4095) & ~ULWord(4095);
}

namespace {

struct BoardName {
    QRB6BoardID id;
    const char* name;  // every name ends with one blank
};

// 0xFFFFFFFF is the value ReadBoardID answers on a failed read, so that case has its own text.
const BoardName kBoardNames[] = {
    {0x10207701, "KX9 "},
    {0xFFFFFFFF, "BOARD NOT FOUND "},
};

}  // namespace

// An id not in the table leaves name as the caller passed it.
void GetBoardName(QRB6BoardID board, std::string& name)
{
    for (const BoardName& b : kBoardNames)
        if (b.id == board) {
            name = b.name;
            return;
        }
}

// Out-of-range values give an empty string instead of indexing kFrameBufferFormatName.
std::string FrameBufferFormatString(int pixelFormat)
{
    if (pixelFormat < 0 || pixelFormat >= int(QRB6_FBF_COUNT))
        return std::string();
    return kFrameBufferFormatName[pixelFormat];
}

// ---------------------------------------------------------------------------------------------
// Route tables

namespace {

// Picks the RGB branch of BuildOutputRouteTable.
bool IsRGBFormat(ULWord pf)
{
    switch (pf) {
        case 2:
        case 3:
        case 4:
        case 6:
        case 7:
        case 12:
        case 13:
        case 15:
        case 16:
        case 20: return true;
        default: return false;
    }
}

// Formats that can carry a key when alpha is requested; formats 9 and 11 take the compressed
// branch.
bool IsAlphaFormat(ULWord pf) { return pf == 2 || pf == 3 || pf == 6; }
bool IsCompressedFormat(ULWord pf) { return pf == 9 || pf == 11; }

}  // namespace

// ok keeps only the most recent add's result, so the return reflects the last entry a branch adds.
// Channel 1 has four variants chosen by option1 and option2. Any other channel value takes the
// second path, where only option1 matters for RGB formats and neither option matters otherwise.
// QREZ returns false with nothing added.
bool BuildOutputRouteTable(QRB6RouteTable& t, ULWord channel, QRB6FrameBufferFormat pf, ULWord /*unused*/, bool option1,
                           bool option2, bool alpha)
{
    if (pf == QRB6_FBF_8BIT_QREZ)
        return false;
    const QRB6RouteEntry& sdi1 = Crosspoint138Byte1Entry;
    const QRB6RouteEntry& sdi2 = Crosspoint138Byte2Entry;
    const bool ch1 = channel == 1;
    bool ok = false;
    auto add = [&](const QRB6RouteEntry& e, ULWord v) { ok = AddRouteEntryWithValue(t, e, v); };
    if (IsRGBFormat(pf)) {
        // Value 14 goes to the SDI 1 entry only when alpha is asked for formats 2, 3 or 6 on
        // channel 1, and only in the variants without option2.
        const bool alphaKey = alpha && IsAlphaFormat(pf);
        if (ch1) {
            if (!option1 && !option2) {
                add(Crosspoint136Byte1Entry, 136);
                add(sdi1, 5);
                if (alphaKey)
                    add(sdi1, 14);
            } else if (!option1 && option2) {
                add(Crosspoint137Byte3Entry, 136);
                add(sdi1, 11);
                add(sdi2, 11);
            } else if (option1 && !option2) {
                add(Crosspoint136Byte0Entry, 136);
                add(Crosspoint136Byte1Entry, 132);
                add(sdi1, 5);
                if (alphaKey)
                    add(sdi1, 14);
            } else {
                add(Crosspoint136Byte0Entry, 136);
                add(Crosspoint137Byte3Entry, 132);
                add(sdi1, 11);
                add(sdi2, 11);
            }
        } else if (!option1) {
            add(Crosspoint140Byte2Entry, 143);
            add(sdi2, 144);
        } else {
            add(Crosspoint140Byte1Entry, 143);
            add(Crosspoint140Byte2Entry, 141);
            add(sdi2, 16);
        }
    } else if (IsCompressedFormat(pf)) {
        if (!ch1) {
            add(Crosspoint136Byte3Entry, 8);
            add(sdi2, 15);
        } else if (!option1) {
            add(Crosspoint136Byte3Entry, 8);
            add(sdi1, 7);
        } else if (!option2) {
            add(Crosspoint136Byte3Entry, 8);
            add(Crosspoint136Byte1Entry, 7);
            add(Crosspoint136Byte0Entry, 133);
            add(Crosspoint140Byte2Entry, 132);
            add(sdi1, 16);
        } else {
            add(Crosspoint136Byte3Entry, 8);
            add(Crosspoint136Byte1Entry, 7);
            add(Crosspoint136Byte0Entry, 133);
            add(Crosspoint137Byte3Entry, 132);
            add(sdi1, 11);
            add(sdi2, 11);
        }
    } else {
        if (!ch1) {
            add(sdi2, 15);
        } else if (!option1) {
            add(sdi1, 8);
        } else if (!option2) {
            add(Crosspoint136Byte1Entry, 8);
            add(Crosspoint136Byte0Entry, 133);
            add(Crosspoint140Byte2Entry, 132);
            add(sdi1, 16);
        } else {
            add(Crosspoint136Byte1Entry, 8);
            add(Crosspoint136Byte0Entry, 133);
            add(Crosspoint137Byte3Entry, 132);
            add(sdi1, 11);
            add(sdi2, 11);
        }
    }
    return ok;
}

// pass first adds both SDI entries with option4, otherwise only the one for this channel. Every
// format case then adds at least one entry, so the return is the result of the last of those.
bool BuildInputRouteTable(QRB6RouteTable& t, ULWord channel, QRB6FrameBufferFormat pf, bool option3, ULWord /*unused*/,
                          bool option4, bool pass)
{
    if (pf == QRB6_FBF_8BIT_QREZ)
        return false;
    const bool ch1 = channel == 1;
    bool ok = false;
    auto add = [&](const QRB6RouteEntry& e, ULWord v) { ok = AddRouteEntryWithValue(t, e, v); };
    if (pass) {
        if (option4) {
            add(Crosspoint138Byte1Entry, 1);
            add(Crosspoint138Byte2Entry, 2);
        } else if (ch1) {
            add(Crosspoint138Byte1Entry, 1);
        } else {
            add(Crosspoint138Byte2Entry, 2);
        }
    }
    // option3 matters only for formats 2, 3 and 6 on channel 1, where CSC1Bit29Entry gets 1
    // instead of 0 and Crosspoint138Byte3Entry gets 2. option4 on channel 1 for formats 4, 7, 12,
    // 13, 15 and 20 replaces two entries with a single value of 131.
    switch (pf) {
        case 2:
        case 3:
        case 6:
            if (!ch1) {
                add(Crosspoint140Byte2Entry, 2);
                add(Crosspoint140Byte0Entry, 144);
            } else if (!option3) {
                add(Crosspoint136Byte1Entry, 1);
                add(CSC1Bit29Entry, 0);
                add(Crosspoint137Byte0Entry, 133);
            } else {
                add(Crosspoint136Byte1Entry, 1);
                add(Crosspoint138Byte3Entry, 2);
                add(CSC1Bit29Entry, 1);
                add(Crosspoint137Byte0Entry, 133);
            }
            break;
        case 4:
        case 7:
        case 12:
        case 13:
        case 15:
        case 20:
            if (!ch1) {
                add(Crosspoint140Byte2Entry, 2);
                add(Crosspoint140Byte0Entry, 144);
            } else if (!option4) {
                add(Crosspoint136Byte1Entry, 1);
                add(Crosspoint137Byte0Entry, 133);
            } else {
                add(Crosspoint137Byte0Entry, 131);
            }
            break;
        case 9:
        case 11:
            if (ch1) {
                add(Crosspoint136Byte3Entry, 1);
                add(Crosspoint137Byte0Entry, 7);
            } else {
                add(Crosspoint136Byte3Entry, 2);
                add(Crosspoint140Byte0Entry, 7);
            }
            break;
        default:
            if (ch1)
                add(Crosspoint137Byte0Entry, 1);
            else
                add(Crosspoint140Byte0Entry, 2);
            break;
    }
    return ok;
}
