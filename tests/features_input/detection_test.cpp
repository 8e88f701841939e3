// Input detection: the debounce of the detectors, the analog detector's sampling rules and the
// hunt of the analog ADC for a signal, end to end on a simulated unit with the ADC model.
#include "child/kx9/features/input_detection.h"
#include "tests/features_input/feature_fixture.h"

#include <algorithm>
#include <vector>

namespace {

using kx9test::FeatureTest;

// Register 22 words putting a format on SDI 1 (and no signal on SDI 2 and the reference).
ULWord SDI1Word(int32_t code)
{
    switch (code) {
        case 0: return 0x808;
        case 1: return 0x0C5 | 0x800;  // 1080p 25: a signal the unit does not handle
        case 3: return 0x044 | 0x800;  // 1080i 59.94
        case 4: return 0x045 | 0x800;  // 1080i 50
        default: ADD_FAILURE() << code; return 0;
    }
}

// `count` polls with SDI 1 showing `sample`, each giving (code, changed).
struct Step {
    int32_t sample;
    int count;
    int32_t code;
    bool changed;
};

struct PollAll {
    int32_t sdi1 = -1, sdi2 = -1, analog = -1, ref = -1;
    bool sdi1Changed = false, sdi2Changed = false, analogChanged = false, refChanged = false;
    void operator()(CFeature_KX9_Xilinx_Inputs& inputs)
    {
        inputs.Poll(sdi1, sdi1Changed, sdi2, sdi2Changed, analog, analogChanged, ref, refChanged);
    }
};

class Detection : public FeatureTest {
protected:
    void Run(const std::vector<Step>& steps)
    {
        int poll = 0;
        for (const Step& s : steps) {
            for (int i = 0; i < s.count; ++i, ++poll) {
                unit.SetReg(22, SDI1Word(s.sample));
                PollAll p;
                p(inputs);
                EXPECT_EQ(p.sdi1, s.code) << "poll " << poll;
                EXPECT_EQ(p.sdi1Changed, s.changed) << "poll " << poll;
                EXPECT_EQ(p.sdi2, 0);
                EXPECT_EQ(p.ref, 0);
            }
        }
    }
    CFeature_KX9_Xilinx_Inputs inputs;
};

}  // namespace

TEST_F(Detection, DebounceTable)
{
    struct Case {
        const char* name;
        std::vector<Step> steps;
    } const cases[] = {
        {"settles after exactly ten", {{4, 9, 0, false}, {4, 1, 4, true}, {4, 3, 4, false}}},
        {"a new format after a settled one",
         {{4, 9, 0, false}, {4, 1, 4, true}, {3, 9, 0, true}, {3, 1, 3, true}, {3, 2, 3, false}}},
        {"a one-poll glitch", {{4, 9, 0, false}, {4, 1, 4, true}, {3, 1, 0, true}, {4, 9, 0, true}, {4, 2, 4, false}}},
        {"a loss raises changed once, a return settles without one",
         {{4, 9, 0, false}, {4, 1, 4, true}, {0, 1, 0, true}, {0, 15, 0, false}, {4, 9, 0, true}, {4, 1, 4, false}}},
        {"an unsupported format settles as 1", {{1, 9, 0, false}, {1, 1, 1, true}, {0, 1, 0, true}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        inputs.ResetDetectors();
        Run(c.steps);
    }
}

TEST_F(Detection, SelectedAndReferenceFormats)
{
    unit.SetReg(22, 0x00250000 | 0x45 | (0x44 << 8));  // SDI 1 1080i 50, SDI 2 1080i 59.94, reference 625
    PollAll p;
    for (int i = 0; i < 10; ++i)
        p(inputs);
    EXPECT_EQ(p.sdi1, 4);
    EXPECT_EQ(p.sdi2, 3);
    EXPECT_EQ(p.ref, 11);
    EXPECT_TRUE(p.refChanged);
    EXPECT_EQ(inputs.GetReferenceFormat(), 11);
    EXPECT_EQ(inputs.GetSelectedInputFormat(), 0);  // none selected after construction
    inputs.SetInputMode(0);
    EXPECT_EQ(inputs.GetSelectedInputFormat(), 4);
    inputs.SetInputMode(1);
    EXPECT_EQ(inputs.GetSelectedInputFormat(), 3);
    EXPECT_EQ(inputs.ReadInputFormat(0), 4);
    EXPECT_EQ(inputs.ReadInputFormat(1), 3);
    EXPECT_EQ(inputs.ReadInputFormat(7), 4);  // any other mode reads SDI 1
    EXPECT_EQ(inputs.ReadReferenceFormat(), 11);
    // A second instance resets the selection and the detectors the vertical switcher shares.
    CFeature_KX9_Xilinx_Inputs again;
    EXPECT_EQ(CFeature_KX9_Xilinx_Inputs::GetInputMode(), 6);
    EXPECT_EQ(inputs.GetReferenceFormat(), 0);
}

TEST_F(Detection, AnalogTakesNoSampleWhileAnSDIInputIsSelected)
{
    CAnalogVideoIO analog;
    analog.SetComponentInputMode(0);
    analog.SetSDCompositeFormat(0);
    unit.SetReg(81, 0x50000001);  // component 1080i 50 as written (no ADC model)
    unit.SetReg(82, 15);
    inputs.SetInputMode(0);
    PollAll p;
    for (int i = 0; i < 40; ++i) {
        p(inputs);
        EXPECT_EQ(p.analog, 0);
        EXPECT_FALSE(p.analogChanged);
        StepMs(20);
    }
    EXPECT_EQ(unit.Reg(82), 15u);  // no re-tune either
    // Once Component is selected the detector starts from an empty history: ten polls to settle.
    inputs.SetInputMode(4);
    for (int i = 0; i < 9; ++i) {
        p(inputs);
        EXPECT_EQ(p.analog, 0);
    }
    p(inputs);
    EXPECT_EQ(p.analog, 4);
    EXPECT_TRUE(p.analogChanged);
    EXPECT_EQ(inputs.GetSelectedInputFormat(), 4);
    EXPECT_EQ(inputs.ReadInputFormat(4), 4);
    EXPECT_EQ(inputs.ReadInputFormat(2), 0);  // no composite signal in the word
}

TEST_F(Detection, HoldOffBlanksTheAnalogReadingFor200ms)
{
    unit.SetReg(81, 0x00010000);  // composite 525, as written
    unit.SetReg(82, 3);
    inputs.SetInputMode(2);
    EXPECT_EQ(inputs.ReadInputFormat(2), 10);
    inputs.StartAnalogHoldOff();
    EXPECT_EQ(inputs.ReadInputFormat(2), 0);
    StepMs(200);
    EXPECT_EQ(inputs.ReadInputFormat(2), 0);
    clock.Advance(999);  // 200000.999 us: still 200000 whole microseconds
    EXPECT_EQ(inputs.ReadInputFormat(2), 0);
    clock.Advance(1);  // 200001 us
    EXPECT_EQ(inputs.ReadInputFormat(2), 10);
}

// The hunt end to end: the control tool puts a signal on a connector of the analog input, the ADC
// model shows it only on a fitting code, and the detector steps register 82 until it does.
class Hunt : public FeatureTest {
protected:
    Hunt()
    {
        analog.SetComponentInputMode(0);  // SMPTE
        analog.SetSDCompositeFormat(0);   // NTSC
    }

    struct Change {
        int poll;
        uint64_t ms;
        uint32_t code;
    };
    // Polls every 20 ms (a 50 Hz frame), recording each change of register 82.
    std::vector<Change> Poll(int polls, PollAll* last = nullptr, int* settledAt = nullptr, bool wallJumps = false)
    {
        std::vector<Change> changes;
        uint32_t previous = unit.Reg(82);
        for (int i = 0; i < polls; ++i) {
            PollAll p;
            p(inputs);
            if (settledAt != nullptr && p.analogChanged && p.analog != 0 && *settledAt < 0)
                *settledAt = i;
            if (last != nullptr)
                *last = p;
            const uint32_t now = unit.Reg(82);
            if (now != previous)
                changes.push_back({i, elapsedMs, now});
            previous = now;
            StepMs(20);
            elapsedMs += 20;
            if (wallJumps && i % 7 == 3) {
                timeval tv;
                plat::GetTimeOfDay(&tv);
                clock.SetWall(tv.tv_sec - 3600, tv.tv_usec);  // the time of day set back an hour
            }
        }
        return changes;
    }

    // Register 81 as a load sees it (the ADC model answers loads).
    uint32_t Reg81()
    {
        uint32_t v = 0;
        int err = 0;
        EXPECT_TRUE(unit.card->DriverRead(81, &v, &err));
        return v;
    }

    CAnalogVideoIO analog;
    CFeature_KX9_Xilinx_Inputs inputs;
    uint64_t elapsedMs = 0;
};

TEST_F(Hunt, ComponentSignalIsFoundAndSettles)
{
    for (bool wallJumps : {false, true}) {
        SCOPED_TRACE(wallJumps ? "wall clock set back" : "steady wall clock");
        ASSERT_EQ(Kx9sim("input component 1080i5000"), "");
        unit.SetReg(82, 13);     // the start-up code
        EXPECT_EQ(Reg81(), 0u);  // 1080i 50 is not seen on code 13
        inputs.ResetDetectors();
        inputs.SetInputMode(4);
        elapsedMs = 0;
        PollAll last;
        int settledAt = -1;
        const std::vector<Change> changes = Poll(200, &last, &settledAt, wallJumps);
        // 13 -> 14 -> 15 along the SMPTE component list, the first step at once, then no faster
        // than every 500 ms; it stops on 15, where the signal is seen.
        ASSERT_EQ(changes.size(), 2u);
        EXPECT_EQ(changes[0].code, 14u);
        EXPECT_EQ(changes[0].poll, 0);
        EXPECT_EQ(changes[1].code, 15u);
        EXPECT_GT(changes[1].ms - changes[0].ms, 500u);
        EXPECT_LE(changes[1].ms - changes[0].ms, 520u);
        EXPECT_EQ(Reg81(), 0x50000001u);
        // The poll after the one that wrote 15 takes the first sample; ten polls later it settles.
        EXPECT_EQ(settledAt, changes[1].poll + 10);
        EXPECT_EQ(last.analog, 4);
        EXPECT_EQ(inputs.GetSelectedInputFormat(), 4);
    }
}

TEST_F(Hunt, NoSignalWrapsTheListAndAnUnexpectedCodeRestartsIt)
{
    ASSERT_EQ(Kx9sim("input component none"), "");
    unit.SetReg(82, 7);  // a composite code left over: not in the component list
    inputs.SetInputMode(4);
    const std::vector<Change> changes = Poll(250);  // 5 s
    std::vector<uint32_t> codes;
    for (size_t i = 0; i < changes.size(); ++i) {
        codes.push_back(changes[i].code);
        if (i > 0) {
            EXPECT_GT(changes[i].ms - changes[i - 1].ms, 500u);
        }
    }
    const std::vector<uint32_t> expected = {1, 9, 12, 13, 14, 15, 16, 1, 9, 12};
    EXPECT_EQ(codes, expected);

    // Beta with NTSC Japan searches its own list; S-Video and composite theirs.
    analog.SetComponentInputMode(1);
    analog.SetSDCompositeFormat(1);
    unit.SetReg(82, 16);
    elapsedMs = 0;
    codes.clear();
    for (const Change& c : Poll(100))
        codes.push_back(c.code);
    EXPECT_EQ(codes, (std::vector<uint32_t>{4, 8, 12, 13}));
    inputs.SetInputMode(3);
    codes.clear();
    for (const Change& c : Poll(100))
        codes.push_back(c.code);
    EXPECT_EQ(codes, (std::vector<uint32_t>{6, 10, 6, 10}));
}

TEST_F(Hunt, SettledFormatsSetTheirCodeAndUnsupportedLeavesTheADCAlone)
{
    // An unsupported component format (1080p 25, written straight into register 81) settles as 1
    // and never starts the search.
    ASSERT_EQ(Kx9sim("input analog 1080p2500"), "");
    unit.SetReg(82, 12);
    inputs.SetInputMode(4);
    PollAll last;
    const std::vector<Change> changes = Poll(100, &last);
    EXPECT_EQ(last.analog, 1);
    EXPECT_TRUE(changes.empty());  // the very first sample is 1: the history never was all 0
    EXPECT_EQ(unit.Reg(82), 12u);

    // A composite 625 signal seen while the ADC sits on the NTSC code is set to 11 once it settles.
    ASSERT_EQ(Kx9sim("input analog 625i5000"), "");
    unit.SetReg(82, 3);
    inputs.SetInputMode(2);
    inputs.ResetDetectors();
    const std::vector<Change> composite = Poll(20, &last);
    ASSERT_EQ(composite.size(), 1u);
    EXPECT_EQ(composite[0].code, 11u);
    EXPECT_EQ(composite[0].poll, 9);
    EXPECT_EQ(last.analog, 11);
}

// The ADC model as a person sees it through the control tool.
TEST_F(Hunt, ControlToolShowsASignalOnlyOnAFittingCode)
{
    struct Case {
        const char* input;
        std::vector<uint32_t> seenOn;
        uint32_t reg81;
    } const cases[] = {
        {"component 1080i5000", {15}, 0x50000001},
        {"component 1080i5994", {13}, 0x40000001},
        {"component 720p5994", {12}, 0x21000001},
        {"component 1080psf2398", {16}, 0x70000001},
        {"component 525i5994", {0, 1, 4, 5}, 0x42010001},
        {"component 625i5000", {8, 9}, 0x53050001},
        {"component 1080p2500", {}, 0},  // no code fits: never seen
        {"composite 525i5994", {3, 7}, 0x42010001},
        {"composite 625i5000", {11}, 0x53050001},
        {"svideo 525i5994", {2, 6}, 0x42010001},
        {"svideo 625i5000", {10}, 0x53050001},
        {"composite 1080i5000", {}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.input);
        ASSERT_EQ(Kx9sim(std::string("input ") + c.input), "");
        for (uint32_t code = 0; code < 32; ++code) {
            unit.SetReg(82, code);
            const bool seen = std::find(c.seenOn.begin(), c.seenOn.end(), code) != c.seenOn.end();
            EXPECT_EQ(Reg81(), seen ? c.reg81 : 0u) << "code " << code;
        }
    }
    // As the README shows it: the tool's own reads follow the tool's writes of register 82.
    ASSERT_EQ(Kx9sim("input component 1080i5000"), "");
    ASSERT_EQ(Kx9sim("reg set 82 13"), "");
    EXPECT_EQ(Kx9sim("reg get 81"), "0x00000000\n");
    ASSERT_EQ(Kx9sim("reg set 82 15"), "");
    EXPECT_EQ(Kx9sim("reg get 81"), "0x50000001\n");
    // none takes the signal off its own connector only; other bits of register 81 read as stored.
    ASSERT_EQ(Kx9sim("input composite 525i5994"), "");
    ASSERT_EQ(Kx9sim("reg set 82 3"), "");
    ASSERT_EQ(Kx9sim("input component none"), "");
    EXPECT_EQ(Reg81(), 0x42010001u);
    unit.SetReg(81, 0x00000100);
    EXPECT_EQ(Reg81(), 0x42010101u);
    ASSERT_EQ(Kx9sim("input composite none"), "");
    EXPECT_EQ(Reg81(), 0x00000100u);
    // `input analog` writes register 81 itself, whatever register 82 holds.
    ASSERT_EQ(Kx9sim("input component 1080i5000"), "");
    ASSERT_EQ(Kx9sim("input analog 1080i5000"), "");
    unit.SetReg(82, 0);
    EXPECT_EQ(Reg81(), 0x50000101u);
    // Caption data present: register 152 bit 17.
    unit.SetReg(152, 0x1);
    ASSERT_EQ(Kx9sim("input captions on"), "");
    EXPECT_EQ(unit.Reg(152), 0x20001u);
    ASSERT_EQ(Kx9sim("input captions off"), "");
    EXPECT_EQ(unit.Reg(152), 0x1u);
    // Usage errors: exit 2, the bad word named.
    struct Bad {
        const char* args;
        const char* message;
    } const bad[] = {
        {"input captions maybe", "unknown captions state 'maybe' (one of: on off)"},
        {"input captions", "missing on or off"},
        {"input hdmi 1080i5000",
         "unknown input 'hdmi' (one of: sdi1 sdi2 analog ref composite svideo component captions afd)"},
        {"input component bogus", "unknown format 'bogus' (one of: 1080i5000 "},
        {"input component", "missing a format or none"},
        {"input svideo 625i5000 now", "unexpected word 'now'"},
        {"input component 1080p2k2398", "the analog input cannot carry 1080p2k2398"},
    };
    for (const Bad& b : bad) {
        const kx9test::ToolResult r = Kx9sim(b.args);
        EXPECT_EQ(r.status, 2) << b.args;
        EXPECT_NE(r.output.find(b.message), std::string::npos) << b.args << ": " << r.output;
        EXPECT_NE(r.output.find("usage: kx9sim"), std::string::npos) << b.args;
    }
}
