// Input selection, the analog ADC mode chosen from the detected format, the proc amp and its
// colour matrix, and the class-wide lifetimes of the features.
#include "child/kx9/features/input_format.h"
#include "tests/features_input/feature_fixture.h"

#include <cmath>
#include <limits>

namespace {

using kx9test::FeatureTest;

int Signed12(uint32_t v) { return (v & 0x800) ? int(v & 0xFFF) - 0x1000 : int(v & 0xFFF); }

struct Fields {
    int c1, c2, c3, c4, yGain, yOffset;
    bool operator==(const Fields&) const = default;
};

class InputFormat : public FeatureTest {
protected:
    // The six proc-amp fields as the registers hold them, read as 12-bit two's complement.
    Fields ProcAmpRegisters()
    {
        return {Signed12(unit.Reg(84) >> 16), Signed12(unit.Reg(85)),    Signed12(unit.Reg(85) >> 16),
                Signed12(unit.Reg(86)),       int(unit.Reg(84) & 0xFFF), Signed12(unit.Reg(86) >> 16)};
    }
    uint32_t Crosspoints()
    {
        return ((unit.Reg(137) & 0xFF) << 16) | (unit.Reg(136) & 0xFF0000) >> 8 | (unit.Reg(141) >> 24);
    }
};

}  // namespace

// Listed first: the class statics start as the first frame needs them (run as its own process by
// ctest; a whole run of the binary starts with it too).
TEST_F(InputFormat, ConstructionRunsInitAndStaticsStartPending)
{
    unit.SetReg(81, 0x00010000);  // composite 525 present, as written
    unit.SetReg(136, 0xAB000000);
    CFeature_KX9_Switcher_InputFormat feature;
    EXPECT_EQ(feature.GetVideoInputSelect(), 6);
    EXPECT_TRUE(feature.IsProcAmpChanged());
    EXPECT_TRUE(feature.IsRoutingChanged());
    EXPECT_FALSE(feature.IsProcAmpEnabled());
    EXPECT_EQ(feature.GetFreezeOutput(), 0);
    EXPECT_EQ(feature.GetCaptioningPresent(), 1);  // the first read reports captions...
    EXPECT_EQ(feature.GetCaptioningPresent(), 0);  // ...and clears the latch
    // Init: SDI 1 into the three crosspoints (other bytes kept), sync select 1, ADC code 13, and the
    // analog hold-off running.
    EXPECT_EQ(Crosspoints(), 0x010101u);
    EXPECT_EQ(unit.Reg(136), 0xAB010000u);
    EXPECT_EQ(unit.Reg(95) & 0xF, 1u);
    EXPECT_EQ(unit.Reg(82), 13u);
    EXPECT_EQ(feature.Inputs().ReadInputFormat(2), 0);
    StepMs(201);
    EXPECT_EQ(feature.Inputs().ReadInputFormat(2), 10);
    // Applying the pending proc amp writes the factory matrix.
    feature.ApplyProcAmp();
    EXPECT_FALSE(feature.IsProcAmpChanged());
    EXPECT_EQ(ProcAmpRegisters(), (Fields{512, 0, 0, 512, 2048, 0}));
    EXPECT_TRUE(feature.IsProcAmpUnity());
    // Every construction runs Init again.
    unit.SetReg(82, 3);
    CFeature_KX9_Switcher_InputFormat another;
    EXPECT_EQ(unit.Reg(82), 13u);
}

TEST_F(InputFormat, ProcAmpMatrixAgainstAHandTable)
{
    struct Case {
        const char* name;
        int gain, offset, hue, sat;  // parameter values: gain and sat / 100, offset / 10
        Fields fields;
    } const cases[] = {
        {"factory", 100, 0, 0, 100, {512, 0, 0, 512, 2048, 0}},
        {"gain and saturation 1.50", 150, 0, 0, 150, {1023, 0, 0, 1023, 3072, 0}},
        {"hue 90", 100, 0, 90, 100, {0, 512, -512, 0, 2048, 0}},
        {"hue -90", 100, 0, -90, 100, {0, -512, 512, 0, 2048, 0}},
        {"hue 180", 100, 0, 180, 100, {-512, 0, 0, -512, 2048, 0}},
        {"offset +20.0", 100, 200, 0, 100, {512, 0, 0, 512, 2048, 175}},
        {"offset -20.0", 100, -200, 0, 100, {512, 0, 0, 512, 2048, -175}},
        {"offset +1.0", 100, 10, 0, 100, {512, 0, 0, 512, 2048, 8}},
        {"offset -1.0", 100, -10, 0, 100, {512, 0, 0, 512, 2048, -8}},
        {"gain 0", 0, 0, 0, 100, {0, 0, 0, 0, 0, 0}},
        // Far out of range stored values clamp (no undefined conversion on the way).
        {"huge gain", 2000000000, 0, 0, 100, {1023, 0, 0, 1023, 4095, 0}},
        {"huge negative gain", -2000000000, -2000000000, 0, 100, {-1023, 0, 0, -1023, 0, -175}},
    };
    CFeature_KX9_Switcher_InputFormat feature;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        feature.SetProcAmpBlackYCGain(c.gain);
        feature.SetProcAmpBlackYCOffset(c.offset);
        feature.SetProcAmpHue(c.hue);
        feature.SetProcAmpSat(c.sat);
        EXPECT_TRUE(feature.IsProcAmpChanged());
        feature.ApplyProcAmp();
        EXPECT_FALSE(feature.IsProcAmpChanged());
        EXPECT_EQ(ProcAmpRegisters(), c.fields);
        EXPECT_EQ(feature.IsProcAmpUnity(), std::string(c.name) == "factory");
        EXPECT_EQ(unit.Reg(84) & 0xF000F000, 0u);  // nothing outside the 12-bit fields
        EXPECT_EQ(unit.Reg(86) & 0xF000F000, 0u);
    }
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const CProcAmp::Matrix m = CProcAmp::ComputeMatrix(nan, nan, nan, nan);
    EXPECT_EQ(m, (CProcAmp::Matrix{0, 0, 0, 0, 0, 0}));
}

TEST_F(InputFormat, RoutingThroughTheProcAmp)
{
    CFeature_KX9_Switcher_InputFormat feature;
    struct Case {
        int input, procAmp;
        uint32_t crosspoints;  // bytes of 137/0, 136/2, 141/3
        uint32_t procAmpSource;
    } const cases[] = {
        {0, 0, 0x010101, 0}, {1, 0, 0x020202, 0},  {2, 0, 0x161616, 0}, {3, 0, 0x161616, 0}, {4, 0, 0x161616, 0},
        {6, 0, 0x000000, 0}, {2, 1, 0x191919, 22}, {1, 1, 0x191919, 2}, {6, 1, 0x191919, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "input " << c.input << " proc amp " << c.procAmp);
        unit.SetReg(95, 0xFFFF);
        feature.SetVideoInputSelect(c.input);
        feature.SetProcAmpEnable(c.procAmp);
        EXPECT_TRUE(feature.IsRoutingChanged());
        feature.ApplyVideoRouting();
        EXPECT_FALSE(feature.IsRoutingChanged());
        EXPECT_EQ(Crosspoints(), c.crosspoints);
        EXPECT_EQ((unit.Reg(95) >> 16) & 0xFF, c.procAmpSource);
    }
    // Another ProcAmp value writes nothing.
    unit.SetReg(137, 0x77);
    feature.SetProcAmpEnable(2);
    feature.ApplyVideoRouting();
    EXPECT_EQ(unit.Reg(137), 0x77u);
    feature.SetReferenceSourceMask(4);
    EXPECT_EQ(unit.Reg(95) & 0xF, 4u);
}

TEST_F(InputFormat, AnalogADCModeFromTheDetectedFormat)
{
    CFeature_KX9_Switcher_InputFormat feature;
    struct Case {
        const char* name;
        int32_t code, input, rate, cmpnt, ntsc;
        uint32_t before;
        bool changed;
        uint32_t after;
    } const cases[] = {
        {"S-Video at 50/25", 0, 3, 1, 0, 0, 13, true, 10},
        {"S-Video at 50/25, already set", 0, 3, 1, 0, 0, 10, false, 10},
        {"S-Video NTSC", 0, 3, 0, 0, 0, 13, true, 2},
        {"S-Video NTSC Japan", 0, 3, 0, 0, 1, 13, true, 6},
        {"composite at 50/25", 10, 2, 1, 0, 0, 3, true, 11},
        {"composite NTSC", 0, 2, 2, 0, 0, 11, true, 3},
        {"composite NTSC Japan", 0, 2, 0, 0, 1, 3, true, 7},
        {"component, no signal, composite code left over", 0, 4, 0, 0, 0, 7, false, 13},
        {"component, unsupported, S-Video code left over", 1, 4, 0, 0, 0, 10, false, 13},
        {"component, no signal, component code", 0, 4, 0, 0, 0, 9, false, 9},
        {"component 1080i 50", 4, 4, 0, 0, 0, 13, true, 15},
        {"component 1080i 59.94, already set", 3, 4, 0, 0, 0, 13, false, 13},
        {"component 1080psf 23.98", 6, 4, 0, 0, 0, 13, true, 16},
        {"component 720p 59.94", 8, 4, 0, 0, 0, 13, true, 12},
        {"component 720p 50", 9, 4, 0, 0, 0, 13, true, 14},
        {"component 525 SMPTE", 10, 4, 0, 0, 1, 13, true, 1},  // the Japan codes are not chosen here
        {"component 525 Beta", 10, 4, 0, 1, 0, 13, true, 0},
        {"component 625 SMPTE", 11, 4, 0, 0, 0, 13, true, 9},
        {"component 625 Beta", 11, 4, 0, 1, 0, 13, true, 8},
        {"SDI 1 selected", 4, 0, 0, 0, 0, 13, false, 13},
    };
    unit.SetReg(81, 0x00010000);  // composite 525 present, as written: visible unless held off
    feature.SetVideoInputSelect(2);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        feature.SetComponentInputMode(c.cmpnt);
        feature.SetSDCompositeFormat(c.ntsc);
        unit.SetReg(82, c.before);
        StepMs(500);  // any earlier hold-off is over
        testing::internal::CaptureStdout();
        EXPECT_EQ(feature.SetAnalogInputMode(c.code, c.input, c.rate), c.changed);
        const std::string out = testing::internal::GetCapturedStdout();
        EXPECT_EQ(unit.Reg(82), c.after);
        // A change starts the 200 ms hold-off and says so.
        EXPECT_EQ(feature.Inputs().ReadInputFormat(2), c.changed ? 0 : 10);
        if (!c.changed) {
            EXPECT_EQ(out, "");
        } else if (c.input == 4) {
            EXPECT_EQ(
                out,
                "(V) Set AnalogIn Mode (Component) using ADC I2C.  (Analog Input Detect may be bogus for a while!)");
        } else {
            EXPECT_EQ(
                out,
                "(V) Set AnalogIn Mode (Composite) using ADC I2C.  (Analog Input Detect may be bogus for a while!)");
        }
    }
}

TEST_F(InputFormat, DetectedFormatsAndCaptionData)
{
    CFeature_KX9_Switcher_InputFormat feature;
    unit.SetReg(22, 0x00450800 | 0x44);  // SDI 1 1080i 59.94, reference 1080i 50
    feature.SetVideoInputSelect(0);
    feature.Inputs().SetInputMode(0);
    int32_t f[4];
    bool ch[4];
    for (int i = 0; i < 10; ++i)
        feature.Inputs().Poll(f[0], ch[0], f[1], ch[1], f[2], ch[2], f[3], ch[3]);
    EXPECT_EQ(feature.GetDetectedInputFormat(), 3);
    EXPECT_EQ(feature.DetectInputFormat(), 3);
    EXPECT_EQ(feature.DetectReferenceFormat(), 4);

    EXPECT_FALSE(feature.IsCaptionDataPresent());
    ASSERT_EQ(Kx9sim("input captions on"), "");
    EXPECT_TRUE(feature.IsCaptionDataPresent());
    feature.SetCaptioningPresent(1);
    EXPECT_EQ(feature.GetCaptioningPresent(), 1);
    EXPECT_EQ(feature.GetCaptioningPresent(), 0);
    feature.SetFreezeOutput(1);
    EXPECT_EQ(feature.GetFreezeOutput(), 1);
}

TEST_F(InputFormat, InstancesShareOneCardAndTheLastRebuilds)
{
    const uint32_t before = unit.Shared().openCount.load();
    auto* a = new CFeature_KX9_Switcher_Audio;
    auto* b = new CFeature_KX9_Switcher_Audio;
    CQRB6Card* shared = CFeature_KX9_Switcher_Audio::Card();
    ASSERT_NE(shared, nullptr);
    EXPECT_EQ(unit.Shared().openCount.load(), before + 1);  // one card handle for both
    delete a;
    EXPECT_EQ(CFeature_KX9_Switcher_Audio::Card(), shared);
    delete b;
    EXPECT_EQ(CFeature_KX9_Switcher_Audio::Card(), nullptr);
    EXPECT_EQ(unit.Shared().openCount.load(), before);  // closed with the last instance
    CFeature_KX9_Switcher_Audio c;
    EXPECT_NE(CFeature_KX9_Switcher_Audio::Card(), nullptr);  // rebuilt
    EXPECT_EQ(unit.Shared().openCount.load(), before + 1);

    // The input-format feature owns one of everything: its card, the inputs feature (four
    // detectors, the analog one with its analog video), the analog video (built already, so only
    // counted), the proc amp and the audio feature (built by `c`, so only counted).
    {
        CFeature_KX9_Switcher_InputFormat f1;
        const uint32_t withOne = unit.Shared().openCount.load();
        EXPECT_EQ(withOne, before + 1 + 1 + 5 + 1);
        CFeature_KX9_Switcher_InputFormat f2;
        EXPECT_EQ(unit.Shared().openCount.load(), withOne);
    }
    EXPECT_EQ(unit.Shared().openCount.load(), before + 1);
    EXPECT_EQ(CFeature_KX9_Switcher_InputFormat::Card(), nullptr);
}
