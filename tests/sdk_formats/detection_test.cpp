// Input and reference format detection from the receivers' status registers, and the control
// tool's `input` command feeding it.
#include "platform/kx9sim/input_signal.h"
#include "tests/sdk_formats/recording_card.h"

#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>

extern char** environ;

namespace {

class Detection : public ::testing::Test {
protected:
    kx9test::SimUnit unit;
    RecordingCard card;
};

struct WordCase {
    ULWord word;
    unsigned format;
};

}  // namespace

TEST_F(Detection, SDIInputsFromRegister22)
{
    const WordCase sdi1[] = {
        {0x00000045, 1},   // rate 5, 1080, interlaced: 1080i 50
        {0x000000C5, 10},  // progressive: 1080p 25
        {0x10000095, 0},   // rate 13 (bit 28) with geometry 1: none
        {0x50000015, 65},  // rate 13, geometry 9: 2048 x 1556 at 15
        {0x10000017, 0},   // rate 15: never a format
        {0x40000017, 66},  // geometry 9 (bit 30), rate 7
        {0x00000014, 32},  // 525 at 29.97
        {0x00000025, 33},  // 625
        {0x00000044, 2},   // 1080i 59.94
        {0x00000808, 0},   // a fresh card: no signal on either input
    };
    for (const WordCase& c : sdi1) {
        unit.SetReg(22, c.word);
        EXPECT_EQ(unsigned(card.GetInput1VideoFormat()), c.format) << std::hex << c.word;
    }
    const WordCase sdi2[] = {
        {0x00004500, 1}, {0x0000C500, 10}, {0x20000500, 0}, {0xA0001500, 65}, {0x80001700, 66}, {0x00003200, 4},
    };
    for (const WordCase& c : sdi2) {
        unit.SetReg(22, c.word);
        EXPECT_EQ(unsigned(card.GetInput2VideoFormat()), c.format) << std::hex << c.word;
        EXPECT_EQ(card.GetInput1VideoFormat(), QRB6_FORMAT_UNKNOWN);
    }
}

TEST_F(Detection, ReferenceFromRegister22)
{
    const WordCase ref[] = {
        {0x00450000, 1}, {0x00C40000, 8},  {0x001D0000, 0},  // rate 13 with geometry 1: none
        {0x00320000, 4}, {0x00250000, 33}, {0x00000000, 0},
    };
    for (const WordCase& c : ref) {
        unit.SetReg(22, c.word);
        EXPECT_EQ(unsigned(card.GetReferenceVideoFormat()), c.format) << std::hex << c.word;
    }
}

TEST_F(Detection, AnalogFromRegister81)
{
    struct Case {
        ULWord word;
        unsigned component, composite;
    } const cases[] = {
        {0x54000001, 10, 0},  // component 1080p 25
        {0x54000000, 0, 0},   // not valid
        {0x00010000, 0, 32},  // composite 525
        {0x00050000, 0, 33},  // composite 625
        {0x00040000, 0, 0},   // no composite signal, whatever bit 18 says
        {0x52010001, 0, 32},  // component standard 2 at rate 5: none; composite present
        {0x42010001, 32, 32},
    };
    for (const Case& c : cases) {
        unit.SetReg(81, c.word);
        EXPECT_EQ(unsigned(card.GetComponentInputVideoFormat()), c.component) << std::hex << c.word;
        EXPECT_EQ(unsigned(card.GetCompositeInputVideoFormat()), c.composite) << std::hex << c.word;
    }
    unit.SetReg(126, 0x54000001);
    EXPECT_EQ(card.GetAuxInputVideoFormat(), QRB6_FORMAT_1080p_2500);
    // Indexes 2 and 3 reach receivers the unit's board does not have: no register is read.
    card.calls.clear();
    EXPECT_EQ(card.GetInputVideoFormat(2), QRB6_FORMAT_UNKNOWN);
    EXPECT_EQ(card.GetInputVideoFormat(3), QRB6_FORMAT_UNKNOWN);
    EXPECT_TRUE(card.calls.empty());
}

// Every signal the control tool can put on every input is detected as its format.
TEST_F(Detection, EveryInputSignalIsDetectedAsItsFormat)
{
    struct Name {
        const char* name;
        unsigned format;
    } const names[] = {
        {"1080i5000", 1},      {"1080i5994", 2},      {"1080i6000", 3},      {"1080psf2398", 6},
        {"1080psf2400", 7},    {"1080p2398", 11},     {"1080p2400", 12},     {"1080p2500", 10},
        {"1080p2997", 8},      {"1080p3000", 9},      {"1080psf2k2398", 15}, {"1080psf2k2400", 16},
        {"1080p2k2398", 13},   {"1080p2k2400", 14},   {"720p2398", 21},      {"720p5000", 17},
        {"720p5994", 4},       {"720p6000", 5},       {"525i5994", 32},      {"525i2398", 34},
        {"525i2400", 35},      {"625i5000", 33},      {"1556psf2k1498", 64}, {"1556psf2k1500", 65},
        {"1556psf2k2398", 66}, {"1556psf2k2400", 67},
    };
    ASSERT_EQ(kx9sim::InputFormatNames().size(), std::size(names));
    using kx9sim::InputPort;
    auto put = [&](InputPort port, const char* format) {
        kx9sim::StatusField field{};
        std::string error;
        if (!kx9sim::InputStatusField(port, format, &field, &error))
            return false;
        unit.SetReg(field.reg, (unit.Reg(field.reg) & ~field.mask) | field.bits);
        return true;
    };
    for (const Name& n : names) {
        SCOPED_TRACE(n.name);
        ASSERT_TRUE(put(InputPort::kSDI1, n.name));
        ASSERT_TRUE(put(InputPort::kSDI2, "none"));
        EXPECT_EQ(unsigned(card.GetInput1VideoFormat()), n.format);
        EXPECT_EQ(card.GetInput2VideoFormat(), QRB6_FORMAT_UNKNOWN);
        ASSERT_TRUE(put(InputPort::kSDI2, n.name));
        EXPECT_EQ(unsigned(card.GetInput2VideoFormat()), n.format);
        EXPECT_EQ(unsigned(card.GetInput1VideoFormat()), n.format);  // SDI 1 untouched
        // The reference has three geometry bits: no 2048-wide formats.
        const bool wide = n.format >= 13 && n.format <= 16;
        const bool tall = n.format >= 64;
        EXPECT_EQ(put(InputPort::kReference, n.name), !wide && !tall);
        if (!wide && !tall) {
            EXPECT_EQ(unsigned(card.GetReferenceVideoFormat()), n.format);
        }
        // Component carries every standard but the 2048 x 1080 ones; composite only 525 and 625.
        EXPECT_EQ(put(InputPort::kAnalog, n.name), !wide);
        if (!wide) {
            EXPECT_EQ(unsigned(card.GetComponentInputVideoFormat()), n.format);
        }
        if (n.format == 32 || n.format == 33) {
            EXPECT_EQ(unsigned(card.GetCompositeInputVideoFormat()), n.format);
        } else if (!wide) {
            EXPECT_EQ(card.GetCompositeInputVideoFormat(), QRB6_FORMAT_UNKNOWN);
        }
    }
    kx9sim::StatusField field{};
    std::string error;
    EXPECT_FALSE(kx9sim::InputStatusField(InputPort::kSDI1, "1080p5000", &field, &error));
    EXPECT_NE(error.find("unknown"), std::string::npos);
}

// The control tool, run as a person would, and the SDK's detection in this program.
TEST_F(Detection, ControlToolInputIsWhatTheSDKDetects)
{
    auto run = [](std::vector<std::string> words) {
        std::vector<char*> argv;
        for (std::string& w : words)
            argv.push_back(w.data());
        argv.push_back(nullptr);
        pid_t pid = 0;
        if (posix_spawn(&pid, KX9SIM_PATH, nullptr, nullptr, argv.data(), environ) != 0)
            return -1;
        int status = 0;
        waitpid(pid, &status, 0);
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    };
    const std::string root = unit.root.Path();
    ASSERT_EQ(run({"kx9sim", "--root", root, "input", "sdi1", "1080i5994"}), 0);
    EXPECT_EQ(card.GetInput1VideoFormat(), QRB6_FORMAT_1080i_5994);
    EXPECT_EQ(card.GetInput2VideoFormat(), QRB6_FORMAT_UNKNOWN);
    ASSERT_EQ(run({"kx9sim", "--root", root, "input", "ref", "625i5000"}), 0);
    EXPECT_EQ(card.GetReferenceVideoFormat(), QRB6_FORMAT_625_5000);
    EXPECT_EQ(card.GetInput1VideoFormat(), QRB6_FORMAT_1080i_5994);
    ASSERT_EQ(run({"kx9sim", "--root", root, "input", "analog", "525i5994"}), 0);
    EXPECT_EQ(card.GetCompositeInputVideoFormat(), QRB6_FORMAT_525_5994);
    ASSERT_EQ(run({"kx9sim", "--root", root, "input", "sdi1", "none"}), 0);
    EXPECT_EQ(card.GetInput1VideoFormat(), QRB6_FORMAT_UNKNOWN);
    EXPECT_EQ(run({"kx9sim", "--root", root, "input", "sdi1", "bogus"}), 2);
    EXPECT_EQ(run({"kx9sim", "--root", root, "input", "ref", "1080p2k2398"}), 2);
    EXPECT_EQ(run({"kx9sim", "--root", root, "input", "sdi3", "1080i5994"}), 2);
}
