// The output-format feature: its first construction, conversion types, the target format with the
// psF flags, routing of the four outputs, the analog encoder codes, output timing, the deferred
// format change and the GPI freeze.
#include "child/kx9/features/output_format.h"
#include "child/kx9/features/input_format.h"
#include "tests/features_output/output_fixture.h"

#include <algorithm>
#include <climits>
#include <vector>

namespace {

using Output = CFeature_KX9_Switcher_OutputFormat;

// Sources of SDI out 1, SDI out 2, the analog output and the composite output.
struct Sources {
    // Each field holds one output's source select as read back by Read; the defaulted equality
    // lets one EXPECT_EQ compare all four.
    uint32_t sdi1, sdi2, analog, composite;
    bool operator==(const Sources&) const = default;
};

// Prints the four selects in field order so a failed check shows which output differs, for example
// {6, 24, 24, 24}.
std::ostream& operator<<(std::ostream& os, const Sources& s)
{
    return os << "{" << s.sdi1 << ", " << s.sdi2 << ", " << s.analog << ", " << s.composite << "}";
}

class OutputFormat : public kx9test::OutputTest {
protected:
    // Register 138 packs three selects, bits 0-7 for the analog output, 8-15 for SDI out 1 and
    // 16-23 for SDI out 2; the composite select is the top byte of register 95. The rest of both
    // registers is checked separately in the routing test.
    Sources Read() { return {(Reg(138) >> 8) & 0xFF, (Reg(138) >> 16) & 0xFF, Reg(138) & 0xFF, Reg(95) >> 24}; }
    // Stores the three settings that RouteOutputs reads. The first two take the 0 Normal, 1
    // Bypass, 2 Standard Def values used in the routing table.
    void Settings(int sdi2Out, int componentOut, int sdAspect)
    {
        Output::SetSDI2OutBypass(sdi2Out);
        Output::SetAnalogOutBypass(componentOut);
        Output::SetSDAspectRatioMode(sdAspect);
    }
};

TEST_F(OutputFormat, FirstConstructionLoadsTheFpgaAndSetsTheEncoderAndNoFormat)
{
    // Undoes the fixture's skip so that this first construction goes through the FPGA load.
    gNotProgrammingXilinx = 0;
    // The upper half is preset so the check below shows the construction writes only the low
    // field.
    SetReg(128, 0xABCD0000);
    {
        // Output is silenced only around each construction, so the checks and the tool run still
        // print.
        auto quiet = std::make_unique<kx9test::QuietOutput>();
        Output feature(0, true);
        quiet.reset();
        EXPECT_NE(Kx9sim("fpga").find("source cpld slot 0\n"), std::string::npos);  // image 0 from its slot
        EXPECT_EQ(Reg(128), 0xABCD000Cu);                                           // SD composite code 12
        // Index 10 is the HW output format with no format chosen; RouteOutputs refuses it in the
        // routing test.
        EXPECT_EQ(Output::GetHWOutputFormat(), 10);
        EXPECT_TRUE(Output::IsMuted());
        // A non-default value, so it can show that the second construction leaves the shared
        // format alone.
        Output::SetHWOutputFormat(3);
        // Zeroed so that any write by the second instance would show.
        SetReg(128, 0);
        quiet = std::make_unique<kx9test::QuietOutput>();
        Output second(1, false);  // counts only: no second load, nothing written
        quiet.reset();
        EXPECT_EQ(Reg(128), 0u);
        EXPECT_EQ(Output::GetHWOutputFormat(), 3);
    }
    EXPECT_EQ(Output::Card(), nullptr);  // the last one took the shared objects down
}

// Pure decisions: no unit needed.
TEST(OutputDecisions, ConversionTypeByInputCodeAndFormatIndex)
{
    // Rows: input codes 0-11; columns: format indexes 0-10.
    const int off[12][11] = {
        {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, {1, 1, 1, 1, 1, 4, 4, 4, 2, 2, 0},
        {1, 1, 1, 1, 1, 4, 4, 4, 2, 2, 0}, {1, 1, 1, 1, 1, 4, 4, 4, 2, 2, 0}, {1, 1, 1, 1, 1, 4, 4, 4, 2, 2, 0},
        {1, 1, 1, 1, 1, 4, 4, 4, 2, 2, 0}, {5, 5, 5, 5, 5, 1, 1, 1, 2, 2, 0}, {5, 5, 5, 5, 5, 1, 1, 1, 2, 2, 0},
        {5, 5, 5, 5, 5, 1, 1, 1, 2, 2, 0}, {3, 3, 3, 3, 3, 3, 3, 3, 1, 1, 0}, {3, 3, 3, 3, 3, 3, 3, 3, 1, 1, 0},
    };
    // The table is checked under both aspect settings. With aspect on (3), a type 1 for SD input
    // codes 10 and 11 becomes 6, which in the table happens only at indexes 8 and 9.
    for (int aspect : {0, 3}) {
        Output::SetSDAspectRatioMode(aspect);
        for (int code = 0; code < 12; ++code)
            for (int index = 0; index <= 10; ++index) {
                // For example, code 11 on index 9 has 1 in the table, so it wants 6 when aspect is
                // 3; code 7 on index 5 also has 1 but stays 1, being below 10.
                const int want = (aspect && off[code][index] == 1 && code >= 10) ? 6 : off[code][index];
                EXPECT_EQ(Output::GetConversionType(code, index), want)
                    << "code " << code << " index " << index << " aspect " << aspect;
            }
    }
    // A code one past the table's last row gives 0, like rows 0 and 1.
    EXPECT_EQ(Output::GetConversionType(12, 0), 0);
}

TEST_F(OutputFormat, TargetFormatAndThePsfBits)
{
    Output feature(0, true);
    // The three psF fields are the expected bit 0 of register 165, bit 6 of register 168 and bits
    // 20-21 of register 0.
    const struct {
        int code, index;
        QRB6VideoFormat format;
        uint32_t psfOverInterlace, psfMatch, lines20To21;
    } cases[] = {
        {6, 1, QRB6_FORMAT_1080i_5994, 1, 0, 1},   {6, 8, QRB6_FORMAT_1080i_5994, 1, 0, 1},
        {6, 4, QRB6_FORMAT_1080psf_2398, 0, 1, 1}, {6, 0, QRB6_FORMAT_1080psf_2398, 0, 0, 1},
        {5, 0, QRB6_FORMAT_1080i_6000, 1, 0, 1},   {5, 3, QRB6_FORMAT_1080psf_2400, 0, 0, 1},
        {8, 6, QRB6_FORMAT_720p_5994, 0, 0, 0},    {9, 1, QRB6_FORMAT_720p_5000, 0, 0, 0},
        {11, 9, QRB6_FORMAT_625_5000, 0, 0, 1},
    };
    for (const auto& c : cases) {
        // Every bit but bit 0 is preset, so the check shows the programming only adds bit 0 when
        // psfOverInterlace asks for it and leaves the other 31 bits.
        SetReg(165, 0xFFFFFFFE);
        // Bit 6 starts clear here, so only a psF match should set it. For example, input 6 on
        // index 4 sets it, while the same input on index 0 sets neither psF bit.
        SetReg(168, 0x12345600);
        Output::SetTargetVideoFormat(c.code, c.index);
        ASSERT_TRUE(Output::ProgramVideoFormat());
        QRB6VideoFormat programmed{};
        ASSERT_TRUE(Output::Card()->GetVideoFormat(programmed));
        EXPECT_EQ(programmed, c.format) << c.code << " on " << c.index;
        EXPECT_EQ(Reg(165), 0xFFFFFFFEu | c.psfOverInterlace) << c.code << " on " << c.index;
        EXPECT_EQ(Reg(168), 0x12345600u | c.psfMatch << 6) << c.code << " on " << c.index;
        EXPECT_EQ((Reg(0) >> 20) & 3, c.lines20To21) << c.code << " on " << c.index;
    }
    Output::SetTargetVideoFormat(1, 0);  // nothing to program for an unsupported input
    EXPECT_EQ(Output::GetTargetVideoFormat(), QRB6_FORMAT_UNKNOWN);
    EXPECT_FALSE(Output::ProgramVideoFormat());
}

TEST_F(OutputFormat, RoutingOfTheFourOutputs)
{
    Output feature(0, true);
    // SDI2 Out and Component Out: 0 Normal, 1 Bypass, 2 Standard Def.
    const struct {
        const char* what;
        int sdi2Out, componentOut, sdAspect, input, index;
        // In this table "HD down, both Bypass" gives SDI out 1 the select 6 but SDI out 2 and the
        // analog output 8, while Normal gives all three 6.
        Sources want;
    } cases[] = {
        {"HD, same family", 0, 0, 0, 3, 1, {8, 8, 8, 24}},
        {"HD, same family, SDI2 Standard Def", 2, 0, 0, 3, 0, {8, 24, 8, 24}},
        {"HD down to 525", 0, 0, 0, 3, 8, {6, 6, 6, 24}},
        {"HD down, both Bypass", 1, 1, 0, 3, 8, {6, 8, 8, 24}},
        {"HD down, both Standard Def", 2, 2, 0, 3, 8, {6, 24, 24, 24}},
        {"1080 to 720", 0, 0, 0, 2, 5, {6, 6, 6, 24}},
        {"psF 23.98 on 525: Bypass acts as Normal", 1, 1, 0, 6, 8, {6, 6, 6, 24}},
        {"psF 24 on 720: Bypass stays", 1, 1, 0, 5, 5, {6, 8, 8, 24}},
        {"psF 23.98 on 1080i 59.94, Bypass", 1, 1, 0, 6, 1, {8, 8, 8, 24}},
        {"SD on SD, aspect off", 0, 0, 0, 10, 8, {8, 8, 8, 8}},
        {"SD on SD, aspect off, SDI2 Standard Def", 2, 0, 0, 10, 8, {8, 8, 8, 8}},
        {"SD on SD, aspect on", 0, 0, 2, 11, 9, {6, 6, 6, 24}},
        {"SD on SD, aspect on, Standard Def", 2, 2, 2, 11, 9, {6, 24, 24, 24}},
        {"SD on SD, aspect on, Component Bypass", 0, 1, 2, 10, 8, {6, 6, 8, 8}},
        {"SD up to HD", 0, 0, 0, 10, 0, {6, 6, 6, 8}},
        {"SD up to HD, SDI2 Standard Def", 2, 0, 0, 10, 0, {6, 8, 6, 8}},
        {"SD up to HD, SDI2 Bypass", 1, 0, 0, 10, 1, {6, 8, 6, 8}},
    };
    // Before each case the bytes routing must not touch are seeded: 0xAA on top of register 138
    // and 0x1234 in the low 24 bits of register 95.
    for (const auto& c : cases) {
        Settings(c.sdi2Out, c.componentOut, c.sdAspect);
        SetReg(138, 0xAA000000);
        SetReg(95, 0x00001234);
        EXPECT_TRUE(Output::RouteOutputs(c.input, c.index)) << c.what;
        EXPECT_EQ(Read(), c.want) << c.what;
        EXPECT_EQ(Reg(138) >> 24, 0xAAu) << c.what;
        EXPECT_EQ(Reg(95) & 0xFFFFFF, 0x1234u) << c.what;
    }

    // No input, an unsupported one, or no output format: nothing is touched.
    Settings(0, 0, 0);
    SetReg(138, 0x11223344);
    SetReg(95, 0x55667788);
    // Input 1 is the unsupported code, for which the target format is unknown; input 0 is no
    // input; index 10 is no output format.
    EXPECT_FALSE(Output::RouteOutputs(1, 0));
    EXPECT_FALSE(Output::RouteOutputs(0, 0));
    EXPECT_FALSE(Output::RouteOutputs(3, 10));
    EXPECT_EQ(Reg(138), 0x11223344u);
    EXPECT_EQ(Reg(95), 0x55667788u);

    // Mute writes 0 into all four selects and is remembered; unmute writes the remembered sources
    // back and the composite select for the input.
    EXPECT_TRUE(Output::RouteOutputs(3, 8));
    // Muting leaves the low 24 bits of register 95 as they were and zeroes only the selects.
    Output::MuteOutputs();
    EXPECT_TRUE(Output::IsMuted());
    EXPECT_EQ(Read(), (Sources{0, 0, 0, 0}));
    EXPECT_EQ(Reg(95) & 0xFFFFFF, 0x667788u);
    // Input 10 gives the composite select 8, as in the SD rows of the routing table.
    Output::UnmuteOutputs(10);
    EXPECT_FALSE(Output::IsMuted());
    EXPECT_EQ(Read(), (Sources{0, 0, 0, 8}));
    // Routing with a target programs the format too, and ApplyOutputFormat cancels a pending change.
    Output::ScheduleFormatChange(1);
    Output::SetTargetVideoFormat(3, 1);
    // ApplyOutputFormat takes the index before the input code, the reverse of RouteOutputs. Index
    // 1 with input 3 programs 1080i 59.94 and routes like the "HD, same family" row.
    EXPECT_TRUE(Output::ApplyOutputFormat(1, 3));
    EXPECT_FALSE(Output::IsFormatChangeScheduled());
    QRB6VideoFormat programmed{};
    ASSERT_TRUE(Output::Card()->GetVideoFormat(programmed));
    EXPECT_EQ(programmed, QRB6_FORMAT_1080i_5994);
    EXPECT_EQ(Read(), (Sources{8, 8, 8, 24}));
}

TEST_F(OutputFormat, StandardsOfFormatsAndConversions)
{
    using Std = CFeature_KX9_Switcher_Standard;
    // Every bit is set, so the checks after Init show it clears only bits 0-2 in both registers.
    SetReg(131, 0xFFFFFFFF);
    SetReg(168, 0xFFFFFFFF);
    Std standard;  // Init: input standard 0 on both converters
    EXPECT_EQ(Reg(131), 0xFFFFFFF8u);
    EXPECT_EQ(Reg(168), 0xFFFFFFF8u);
    const struct {
        uint32_t format;
        QRB6Standard want;
    } formats[] = {{1, QRB6_STANDARD_1080},   {3, QRB6_STANDARD_1080}, {4, QRB6_STANDARD_720},
                   {5, QRB6_STANDARD_720},    {17, QRB6_STANDARD_720}, {8, QRB6_STANDARD_1080p},
                   {12, QRB6_STANDARD_1080p}, {32, QRB6_STANDARD_525}, {33, QRB6_STANDARD_625},
                   {64, QRB6_STANDARD_2K},    {67, QRB6_STANDARD_2K},  {0, QRB6_STANDARD_1080}};
    // Format 0 maps to 1080 as well.
    for (const auto& f : formats)
        EXPECT_EQ(Std::GetStandardForFormat(QRB6VideoFormat(f.format)), f.want) << f.format;
    // Converting (2-6): the output's standard; otherwise the input's.
    EXPECT_EQ(Std::ChooseStandard(2, 3, 8), QRB6_STANDARD_525);
    EXPECT_EQ(Std::ChooseStandard(4, 3, 6), QRB6_STANDARD_720);
    EXPECT_EQ(Std::ChooseStandard(1, 11, 9), QRB6_STANDARD_625);
    EXPECT_EQ(Std::ChooseStandard(1, 8, 6), QRB6_STANDARD_720);
    EXPECT_EQ(Std::ChooseStandard(0, 0, 8), QRB6_STANDARD_1080);
}

TEST_F(OutputFormat, ComponentAndCompositeEncoderCodes)
{
    Output feature(0, true);
    // Per index 0-10: SMPTE, Beta, Beta with NTSC Japan, RGB.
    const uint32_t component[11][4] = {
        {12, 12, 12, 9},  {12, 12, 12, 9},  {12, 12, 12, 9}, {13, 13, 13, 10}, {13, 13, 13, 10}, {14, 14, 14, 11},
        {14, 14, 14, 11}, {14, 14, 14, 11}, {1, 2, 3, 0},    {7, 7, 7, 6},     {12, 12, 12, 9},
    };
    // Each index is tried with the four kinds in the order of a component row, so
    // component[index][k] is the expected 5-bit code.
    for (int index = 0; index <= 10; ++index) {
        const struct {
            int format;
            bool japan;
        } kinds[4] = {{0, false}, {1, false}, {1, true}, {2, false}};
        for (int k = 0; k < 4; ++k) {
            // Only bits 8-12, the component code field, start clear, so the check shows nothing
            // outside that field changes.
            SetReg(128, 0xFFFFE0FF);
            ASSERT_TRUE(CAnalogVideoIO::SetComponentOutputFormat(kinds[k].format, kinds[k].japan, index));
            EXPECT_EQ(Reg(128), 0xFFFFE0FFu | component[index][k] << 8) << "index " << index << " kind " << k;
        }
    }
    // Japan changes only the Beta codes: SMPTE on index 8 gives 1 with Japan set or not.
    EXPECT_TRUE(CAnalogVideoIO::SetComponentOutputFormat(0, true, 8));  // SMPTE ignores Japan
    EXPECT_EQ((Reg(128) >> 8) & 0x1F, 1u);

    // SD composite: PAL for the 50 Hz family, else NTSC or NTSC Japan.
    const struct {
        int ntsc, value;
        uint32_t code;
    } composite[] = {{0, 9, 8}, {1, 9, 8}, {0, 2, 8}, {0, 7, 8}, {0, 10, 4}, {1, 10, 5}, {0, 8, 4}};
    for (const auto& c : composite) {
        // Only bits 0-4, the composite code field, start clear.
        SetReg(128, 0xFFFFFFE0);
        ASSERT_TRUE(CAnalogVideoIO::SetSDCompositeOutputFormat(c.ntsc, c.value));
        EXPECT_EQ(Reg(128), 0xFFFFFFE0u | c.code) << c.ntsc << " " << c.value;
    }

    // The feature's choice of index: Normal the HW output format, Standard Def the input's SD rate,
    // Bypass the input's own index unless a psF input runs on its interlaced rate.
    Output::SetComponentOutputFormat(0);
    Output::SetSDCompositeFormat(0);
    EXPECT_TRUE(Output::IsComponentOutputFormatChanged());
    Output::SetHWOutputFormat(1);
    const struct {
        int componentOut, input;
        uint32_t code;
    } applied[] = {{0, 8, 12}, {2, 4, 7}, {2, 3, 1}, {1, 8, 14}, {1, 6, 12}, {1, 5, 13}};
    for (const auto& a : applied) {
        Output::SetAnalogOutBypass(a.componentOut);
        Output::ApplyComponentOutputFormat(a.input);
        EXPECT_EQ((Reg(128) >> 8) & 0x1F, a.code) << a.componentOut << " " << a.input;
    }
    EXPECT_FALSE(Output::IsComponentOutputFormatChanged());
    EXPECT_TRUE(Output::IsSDCompositeFormatChanged());
    // Composite format 0 on HW index 1 gives code 4.
    Output::ApplySDCompositeFormat();
    EXPECT_EQ(Reg(128) & 0x1F, 4u);
    Output::SetHWOutputFormat(7);  // 720p 50: the 50 Hz family
    Output::ApplySDCompositeFormat();
    EXPECT_EQ(Reg(128) & 0x1F, 8u);
    EXPECT_FALSE(Output::IsSDCompositeFormatChanged());
}

TEST_F(OutputFormat, OutputTimingPerFormatIndexWithTheSDDoubling)
{
    Output feature(0, true);
    CQRB6Card* card = Output::Card();
    // Programs the target, then records the index as the HW output format, which the timing
    // setters use to find their stored offsets.
    auto program = [&](int code, int index) {
        Output::SetTargetVideoFormat(code, index);
        ASSERT_TRUE(Output::ProgramVideoFormat());
        Output::SetHWOutputFormat(index);
    };
    // Reads the offsets back from the card model, not from the feature.
    auto offsets = [&] {
        int h = 0, v = 0;
        EXPECT_TRUE(card->GetOutputHorizontalTiming(h));
        EXPECT_TRUE(card->GetOutputVerticalTiming(v));
        return std::pair{h, v};
    };
    // Before any format is programmed nothing is stored.
    Output::SetHWOutputFormat(10);
    Output::SetOutputTimingHorizontal(7);
    Output::SetOutputTimingVertical(7);

    // On 525 the horizontal 10 reads back as 20, the SD doubling, while the vertical 3 is stored
    // as set.
    program(10, 8);  // SD 525
    Output::SetOutputTimingHorizontal(10);
    Output::SetOutputTimingVertical(3);
    EXPECT_EQ(offsets(), std::pair(20, 3));
    program(3, 1);                // HD 1080i 59.94
    Output::ApplyOutputTiming();  // index 1 never had an offset (the 7 above went nowhere)
    EXPECT_EQ(offsets(), std::pair(0, 0));
    Output::SetOutputTimingHorizontal(10);
    Output::SetOutputTimingVertical(-2);
    EXPECT_EQ(offsets(), std::pair(10, -2));
    // Back on 525, its own stored offsets come back.
    program(10, 8);
    // Reapplying reloads the offsets stored for index 8, not the ones last set on index 1.
    Output::ApplyOutputTimingHorizontal();
    Output::ApplyOutputTimingVertical();
    EXPECT_EQ(offsets(), std::pair(20, 3));

    // The largest offsets double without overflow (the sanitizer would report it); the card holds
    // the value at the format's limits.
    int hDef, hMin, hMax, vDef, vMin, vMax;
    // The limits are for the format now programmed, 525.
    ASSERT_TRUE(card->GetOutputTimingLimits(hDef, hMin, hMax, vDef, vMin, vMax));
    // Register 14 holds the horizontal timing in its low 16 bits.
    Output::SetOutputTimingHorizontal(INT_MAX);
    const uint32_t high = Reg(14) & 0xFFFF;
    Output::SetOutputTimingHorizontal(INT_MIN);
    const uint32_t low = Reg(14) & 0xFFFF;
    // Taking the min and max of the two reads checks both limits without relying on which extreme
    // lands on which.
    EXPECT_EQ(std::min(high, low), uint32_t(hMin));
    EXPECT_EQ(std::max(high, low), uint32_t(hMax));
}

TEST(OutputDecisions, FormatChangeIsDueTwoSecondsLaterOnTheMonotonicClock)
{
    // This plain test has no fixture, so it installs its own stepped clock.
    plat::CSteppedClock clock;
    plat::SetClock(&clock);
    auto StepMs = [&](uint64_t ms) { clock.Advance(ms * 1000000ull); };
    EXPECT_FALSE(Output::IsFormatChangeDue());
    Output::ScheduleFormatChange(4);
    EXPECT_TRUE(Output::IsFormatChangeScheduled());
    // 1999 ms is one short of the two seconds, so the change is not due yet.
    StepMs(1999);
    EXPECT_FALSE(Output::IsFormatChangeDue());
    // Only the wall time moves here; the monotonic time stays at 1999 ms.
    clock.SetWall(1000000000, 0);  // the time of day set back: no effect
    EXPECT_FALSE(Output::IsFormatChangeDue());
    clock.SetWall(2000000000, 0);  // ...nor forward
    EXPECT_FALSE(Output::IsFormatChangeDue());
    // Exactly 2000 ms after scheduling, the change is due.
    StepMs(1);
    EXPECT_TRUE(Output::IsFormatChangeDue());
    Output::CancelFormatChange();
    EXPECT_FALSE(Output::IsFormatChangeDue());
    EXPECT_FALSE(Output::IsFormatChangeScheduled());
    // The clock is a local, so it is unhooked before it goes out of scope.
    plat::SetClock(nullptr);
}

TEST_F(OutputFormat, GpiFreezeDrivesTheFreezeBitsAndLeavesTheStoredSetting)
{
    kx9test::QuietOutput quiet;
    CFeature_KX9_Switcher_InputFormat input;
    Output feature(0, true);
    // The user's Freeze Output is off, so any freeze seen below comes from the GPI.
    input.SetFreezeOutput(0);
    // The freeze bits are bit 15 of register 95 and bit 11 of register 24, the same fields
    // SetFreezeOutput and SetRegister24Bit11 write.
    auto freezeBits = [&] { return std::pair{(Reg(95) >> 15) & 1, (Reg(24) >> 11) & 1}; };
    auto i2cTransfers = [&] { return Kx9sim("i2c log").output; };
    // Both flags start true, so each call must clear them itself.
    bool any = true, active = true;

    // Every bit but the freeze bit is set, so the checks show only that bit changes.
    SetReg(95, 0xFFFF7FFF);
    SetReg(24, 0xFFFFF7FF);
    // A snapshot of the I2C log, to show the first call adds no transfer.
    const std::string quietLog = i2cTransfers();
    Output::ApplyGPIFreeze(0, 0, 0, any, active);  // both No Action: no I2C read at all
    EXPECT_EQ(i2cTransfers(), quietLog);
    EXPECT_FALSE(any);
    EXPECT_EQ(freezeBits(), std::pair(0u, 0u));
    EXPECT_EQ(Reg(95), 0xFFFF7FFFu);

    ASSERT_EQ(Kx9sim("gpi 2 closed").status, 0);
    Output::ApplyGPIFreeze(1, 0, 0, any, active);  // GPI 2 is closed but set to No Action
    EXPECT_FALSE(any);
    EXPECT_EQ(freezeBits(), std::pair(0u, 0u));
    // GPI 2 is closed and now set to act: both bits set, and the call reports a GPI active.
    Output::ApplyGPIFreeze(0, 1, 0, any, active);
    EXPECT_TRUE(any);
    EXPECT_TRUE(active);
    EXPECT_EQ(freezeBits(), std::pair(1u, 1u));
    // Only the freeze bit changed.
    EXPECT_EQ(Reg(95), 0xFFFFFFFFu);
    EXPECT_EQ(input.GetFreezeOutput(), 0);  // the stored Freeze Output is the user's, not the GPI's

    ASSERT_EQ(Kx9sim("gpi 2 open").status, 0);
    // Opening GPI 2 clears both bits and the report.
    Output::ApplyGPIFreeze(0, 1, 0, any, active);
    EXPECT_FALSE(any);
    EXPECT_EQ(freezeBits(), std::pair(0u, 0u));
    Output::ApplyGPIFreeze(0, 0, 1, any, active);  // Freeze Output On without a GPI
    EXPECT_FALSE(any);
    EXPECT_EQ(freezeBits(), std::pair(1u, 1u));
}

TEST_F(OutputFormat, StoredSettingsRaiseTheirFlags)
{
    // The stored values are kept as given, with no check against a range.
    Output::SetOutputFormat(5);
    Output::SetFrameRateMode(2);
    Output::SetSDI2OutBypass(2);
    Output::SetAnalogOutBypass(1);
    Output::SetSDAspectRatioMode(4);
    EXPECT_EQ(Output::GetOutputFormat(), 5);
    EXPECT_EQ(Output::GetFrameRateMode(), 2);
    EXPECT_TRUE(Output::IsOutputFormatChanged() && Output::IsSDI2OutBypassChanged() &&
                Output::IsAnalogOutBypassChanged() && Output::IsSDAspectRatioModeChanged());
    Output::ClearOutputFormatChanged();
    Output::ClearSDI2OutBypassChanged();
    Output::ClearAnalogOutBypassChanged();
    EXPECT_FALSE(Output::IsOutputFormatChanged() || Output::IsSDI2OutBypassChanged() ||
                 Output::IsAnalogOutBypassChanged());
    // Slot 1 is the SDI2 setting and slot 2 the analog one. Slot 3 also reads 1 here, and slot 0
    // reads 0.
    EXPECT_EQ(Output::GetBypass(1), 2);
    EXPECT_EQ(Output::GetBypass(2), 1);
    EXPECT_EQ(Output::GetBypass(3), 1);
    EXPECT_EQ(Output::GetBypass(0), 0);
    uint32_t state[4] = {9, 9, 9, 9};
    // Fills the four slots as 0, the SDI2 setting, the analog setting and the SD aspect setting.
    Output::GetBypassState(state);
    EXPECT_EQ(std::vector<uint32_t>(state, state + 4), (std::vector<uint32_t>{0, 2, 1, 4}));
    int32_t index = -1;
    // Input code 11 gives index 9, and reference 1 gives index 10.
    Output::GetFollowInputIndex(index, 11);
    EXPECT_EQ(index, 9);
    Output::GetFollowReferenceIndex(index, 1);
    EXPECT_EQ(index, 10);
    // Among these values, only 6 gives 6; 1 and 7 give 8.
    EXPECT_EQ(Output::GetSDI1Source(1), 8u);
    EXPECT_EQ(Output::GetSDI1Source(6), 6u);
    EXPECT_EQ(Output::GetSDI1Source(7), 8u);

    // SD aspect routing without an output format fails and keeps the flag.
    Output feature(0, true);
    // Index 10 has no output format, so applying fails and the flag stays raised for a later try.
    Output::SetHWOutputFormat(10);
    EXPECT_FALSE(Output::ApplySDAspectRatioMode(10));
    EXPECT_TRUE(Output::IsSDAspectRatioModeChanged());
    Output::SetHWOutputFormat(8);
    // With index 8 set, applying succeeds and clears the flag.
    EXPECT_TRUE(Output::ApplySDAspectRatioMode(10));
    EXPECT_FALSE(Output::IsSDAspectRatioModeChanged());
}

}  // namespace
