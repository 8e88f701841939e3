// SDK utilities checked against public references: audio sample cadences, frame descriptors,
// pixel packing and the lookups.
#include "qrb6projects/classes/utilities.h"

#include <gtest/gtest.h>
#include <cmath>
#include <numeric>
#include <vector>

// 48000 × 1001 / 30000 = 1601.6 samples per frame, so frames alternate 1602 and 1601. Five frames
// sum to 8008, exactly 48000 × 5 × 1001 / 30000.
TEST(AudioCadence, FortyEightKilohertzAt2997Is1602And1601)
{
    std::vector<ULWord> frames;
    for (ULWord n = 0; n < 5; ++n)
        frames.push_back(GetAudioSamplesPerFrame(QRB6_FRAMERATE_2997, 0, n));
    EXPECT_EQ(frames, (std::vector<ULWord>{1602, 1601, 1602, 1601, 1602}));
}

// Over five frames every cadence delivers exactly the samples of five frame periods.
TEST(AudioCadence, FiveFramesCarryExactlyTheSampleRateTimesTheirDuration)
{
    // Code 0 means 48 kHz and code 1 means 96 kHz, as the expected total shows.
    for (ULWord rate : {1u, 2u, 3u, 4u, 5u, 6u, 7u, 8u, 13u, 14u}) {
        for (ULWord code : {0u, 1u}) {
            ULWord sum = 0;
            for (ULWord n = 0; n < 5; ++n)
                sum += GetAudioSamplesPerFrame(QRB6FrameRate(rate), code, n);
            const double samples = (code == 0 ? 48000.0 : 96000.0) * 5 / GetFramesPerSecond(QRB6FrameRate(rate));
            // Checking both the rounded sum and the 1e-6 match requires five frames to hold a
            // whole number of samples with no drift.
            EXPECT_EQ(double(sum), std::round(samples)) << rate << "/" << code;
            EXPECT_NEAR(double(sum), samples, 1e-6) << rate << "/" << code;
        }
    }
    // Rate 15 and audio code 2 both give 0 samples.
    EXPECT_EQ(GetAudioSamplesPerFrame(QRB6FrameRate(15), 0, 0), 0u);
    EXPECT_EQ(GetAudioSamplesPerFrame(QRB6_FRAMERATE_2997, 2, 0), 0u);
}

TEST(Lookups, RatesScalesRepeatsAndModes)
{
    EXPECT_EQ(GetFrameRateFromVideoFormat(QRB6VideoFormat(9)), QRB6_FRAMERATE_3000);
    EXPECT_EQ(GetFrameRateFromVideoFormat(QRB6VideoFormat(20)), QRB6_FRAMERATE_6000);
    EXPECT_EQ(GetFrameRateFromScale(30000, 1001, QRB6FrameRate(4)), QRB6FrameRate(4));
    // Each scale and duration pair maps to the rate passed as the third argument, which matches
    // the expected rate in these cases.
    EXPECT_EQ(GetFrameRateFromScale(24, 1, QRB6FrameRate(6)), QRB6FrameRate(6));
    EXPECT_EQ(GetFrameRateFromScale(60000, 1001, QRB6FrameRate(1)), QRB6FrameRate(1));
    // 2398 / 100 finds rate 7 rather than the fallback 0.
    EXPECT_EQ(GetFrameRateFromScale(2398, 100, QRB6FrameRate(0)), QRB6FrameRate(7));
    // A zero duration returns the fallback rate unchanged.
    EXPECT_EQ(GetFrameRateFromScale(9, 0, QRB6FrameRate(8)), QRB6FrameRate(8));
    std::vector<ULWord> repeats;
    for (ULWord n = 0; n < 4; ++n)
        repeats.push_back(GetFrameRepeatCount(QRB6FrameRate(6), QRB6FrameRate(1), n));
    // Alternating 2 and 3 gives 5 output frames per 2 input frames, and 24 × 2.5 = 60.
    EXPECT_EQ(repeats, (std::vector<ULWord>{2, 3, 2, 3}));  // 24 frames into 60
    EXPECT_EQ(ConversionModeFromVideoFormats(QRB6VideoFormat(6), QRB6VideoFormat(32)), 12u);
    EXPECT_EQ(ConversionModeFromVideoFormats(QRB6VideoFormat(1), QRB6VideoFormat(2)), 25u);
    // 1080 lines with vertical ancillary data give 1112, 32 more than the picture.
    EXPECT_EQ(GetLinesFromGeometry(QRB6_FG_1080_VANC), 1112u);
    EXPECT_EQ(GetPixelsFromGeometry(QRB6_FG_2048x1556_VANC), 2048u);
    // Indexes outside the table, here -1 and 21, give an empty string.
    EXPECT_EQ(FrameBufferFormatString(-1), "");
    EXPECT_EQ(FrameBufferFormatString(21), "");
    EXPECT_EQ(FrameBufferFormatString(15), "10 Bit RGB - DPX Little Endian");
    std::string name = "keep";
    // The name is replaced, not appended, and both board IDs give the same text with its trailing
    // blank.
    GetBoardName(0x10207701, name);
    EXPECT_EQ(name, "KX9 ");
    GetBoardName(0x12345678, name);
    EXPECT_EQ(name, "KX9 ");
}

TEST(Descriptors, VANCLinesAndFrameSizes)
{
    QRB6FormatDescriptor d;
    GetFormatDescriptor(d, QRB6_STANDARD_1080, QRB6_FBF_10BIT_YCBCR, true, false, false);
    EXPECT_EQ(d.numLines, 1112u);
    EXPECT_EQ(d.numPixels, 1920u);
    // 10-bit packing puts three components in a word, so 1920 pixels × 2 components / 3 = 1280
    // words.
    EXPECT_EQ(d.linePitch, 1280u);
    // The first active line is 1112 - 1080 = 32; with ARGB it is 1092 - 1080 = 12.
    EXPECT_EQ(d.firstActiveLine, 32u);
    GetFormatDescriptor(d, QRB6_STANDARD_1080, QRB6_FBF_8BIT_ARGB, true, false, false);
    EXPECT_EQ(d.numLines, 1092u);
    EXPECT_EQ(d.firstActiveLine, 12u);
    GetFormatDescriptor(d, QRB6_STANDARD_INVALID, QRB6_FBF_10BIT_YCBCR, false, false, false);
    // An invalid standard zeroes lines, pixels and pitch.
    EXPECT_EQ(d.numLines + d.numPixels + d.linePitch, 0u);
    GetFormatDescriptor(d, QRB6_STANDARD_1080, QRB6_FBF_8BIT_DVCPRO, false, true, false);
    EXPECT_EQ(d.linePitch, 0u);  // no 2K form of this pixel format
    // 1280 words × 4 bytes × 1080 lines = 5,529,600 bytes.
    EXPECT_EQ(GetFrameSizeBytesAligned(QRB6VideoFormat(1), QRB6_FBF_10BIT_YCBCR, false, false), 5529600u);
    // Format 13 is 2K, with 1376 words per line.
    EXPECT_EQ(GetFrameSizeBytes(QRB6VideoFormat(13), QRB6_FBF_10BIT_YCBCR, false, false), 1376u * 1080 * 4);
    // Format 0 has no frame size.
    EXPECT_EQ(GetFrameSizeBytesAligned(QRB6VideoFormat(0), QRB6_FBF_10BIT_YCBCR, false, false), 0u);
}

TEST(PixelPacking, TenBitLinesRoundTripAtAnyLength)
{
    ULWord words4[4] = {};  // the packer works in groups of four words
    const uint16_t c[12] = {1, 2, 3};
    // One pixel is two components, but the packer writes whole groups of four words, 12
    // components, so both buffers are sized for a group.
    Pack10BitYCbCrLine(c, words4, 1);
    // Components go in bits 0-9, 10-19 and 20-29 of a word: 1 + 2 × 1024 + 3 × 1048576.
    EXPECT_EQ(words4[0], 1u + 2u * 1024 + 3u * 1048576);
    uint16_t out[6] = {};
    const ULWord packed[2] = {0x3FF003FF, 0};
    Unpack10BitYCbCrLine(packed, out, 2);
    EXPECT_EQ(out[0], 1023);
    EXPECT_EQ(out[1], 0);
    EXPECT_EQ(out[2], 1023);

    // A line longer than a 16-bit component counter could count.
    const ULWord pixels = 40002;  // 80004 components, a multiple of 12
    std::vector<uint16_t> comps(2 * pixels), back(2 * pixels);
    for (size_t i = 0; i < comps.size(); ++i)
        comps[i] = uint16_t((i * 37) & 0x3FF);
    std::vector<ULWord> words(comps.size() / 3);
    Pack10BitYCbCrLine(comps.data(), words.data(), pixels);
    Unpack10BitYCbCrLine(words.data(), back.data(), pixels);
    EXPECT_EQ(comps, back);
}

TEST(PixelPacking, BlackComponentsAndFills)
{
    uint16_t c[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    // The count is in pixels: 4 pixels cover all 8 components, and mode 1 sets each even position
    // to 512.
    Make10BitBlackComponents(c, 1, 4);  // keep Y: Cb and Cr go black
    EXPECT_EQ(std::vector<uint16_t>(c, c + 8), (std::vector<uint16_t>{512, 2, 512, 4, 512, 6, 512, 8}));
    // Mode 6 sets each odd position to 64; the even positions already held 512.
    Make10BitBlackComponents(c, 6, 4);  // keep chroma: Y goes black
    EXPECT_EQ(std::vector<uint16_t>(c, c + 4), (std::vector<uint16_t>{512, 64, 512, 64}));
    uint16_t d[4] = {9, 9, 9, 9};
    Make10BitBlackComponents(d, 7, 2);
    Make10BitBlackComponents(d, 8, 2);
    // Modes 7 and 8 change nothing.
    EXPECT_EQ(std::vector<uint16_t>(d, d + 4), (std::vector<uint16_t>{9, 9, 9, 9}));

    // A 2K 10-bit fill writes whole lines and nothing past the frame.
    QRB6FormatDescriptor desc;
    GetFormatDescriptor(desc, QRB6_STANDARD_2K, QRB6_FBF_10BIT_YCBCR, false, false, false);
    // The buffer is pitch × lines words plus one marker word that the fill must leave alone.
    std::vector<ULWord> frame(size_t(desc.linePitch) * desc.numLines + 1, 0xDEADBEEF);
    const uint16_t black[3] = {512, 64, 512};
    Fill10BitYCbCrFrame(frame.data(), QRB6_STANDARD_2K, QRB6_FBF_10BIT_YCBCR, black, false, false, false);
    EXPECT_EQ(frame[0], 512u | (64u << 10) | (512u << 20));
    EXPECT_EQ(frame.back(), 0xDEADBEEFu);
}

// A tone fills every channel of each sample with the same word, in 32- and 16-bit buffers alike,
// byte-swapped on request, and moves the sample counter on.
TEST(AudioTone, SameSampleOnEveryChannelInBothWordSizes)
{
    const double rate = 48000.0, amplitude = 0.5, frequency = 1000.0;
    std::vector<ULWord> wide(4 * 2);
    std::vector<uint16_t> narrow(4 * 2);
    ULWord counter32 = 0, counter16 = 0;
    // The return value is the bytes written: 4 samples × 2 channels × 4 bytes = 32, and 16 bytes
    // for 16-bit words.
    EXPECT_EQ(AddAudioTone32(wide.data(), counter32, 4, 32, false, 2, rate, amplitude, frequency), 32u);
    EXPECT_EQ(AddAudioTone16(narrow.data(), counter16, 4, 16, false, 2, rate, amplitude, frequency), 16u);
    EXPECT_EQ(counter32, 4u);
    EXPECT_EQ(counter16, 4u);
    for (int i = 0; i < 4; ++i) {
        // The sample is rounded through float first, then scaled by 2^31 - 1 or 32767 with +0.5
        // truncation.
        const double s = double(float(std::sin(2.0 * M_PI * i * frequency / rate) * amplitude));
        EXPECT_EQ(wide[2 * i], ULWord(int64_t(s * 2147483647.0 + 0.5))) << i;
        EXPECT_EQ(narrow[2 * i], uint16_t(int64_t(s * 32767.0 + 0.5))) << i;
        EXPECT_EQ(wide[2 * i + 1], wide[2 * i]);
        EXPECT_EQ(narrow[2 * i + 1], narrow[2 * i]);
    }
    std::vector<ULWord> swapped(4 * 2);
    std::vector<uint16_t> swapped16(4 * 2);
    ULWord c = 0, c16 = 0;
    AddAudioTone32(swapped.data(), c, 4, 32, true, 2, rate, amplitude, frequency);
    AddAudioTone16(swapped16.data(), c16, 4, 16, true, 2, rate, amplitude, frequency);
    // Index 2 is sample 1; sample 0 is sin(0) = 0, which byte-swaps to itself and would prove
    // nothing.
    EXPECT_EQ(swapped[2], __builtin_bswap32(wide[2]));
    EXPECT_EQ(swapped16[2], __builtin_bswap16(narrow[2]));
}
