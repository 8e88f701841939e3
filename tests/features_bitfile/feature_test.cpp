// The FPGA-bitfile feature on a simulated unit: image choice, swap deadlines, and loading from a
// CPLD slot, from the compressed file, and through the external programmer, with the set-up,
// the reset pulse and the driver's record after every load.
//
// The feature's state is class-wide and its accelerator lives for the process, so the tests of this
// file share one unit.
#include "child/kx9/display/feature_kx9_uidisplay.h"
#include "child/kx9/features/feature_kx9_xilinx_bitfile.h"
#include "child/kx9/features/networking/startup_flags.h"
#include "platform/clock.h"
#include "platform/priority.h"
#include "platform/sim/bitfile_image.h"
#include "platform/sim/card_model.h"
#include "platform/sim/cpld_model.h"
#include "platform/sim/display_model.h"
#include "platform/sim/fpga_model.h"
#include "platform/standin/standin.h"
#include "tests/bitfile/bitfile_fixture.h"
#include "tests/support/run_tool.h"
#include "tests/support/temp_root.h"

#include <gtest/gtest.h>
#include <cstring>

namespace {

namespace card = plat::sim::card;
using Bitfile = CFeature_KX9_Xilinx_Bitfile;

// Runs the kx9sim tool with the given argument string and returns its output; the fixture treats
// an empty answer from a fault command as that command having succeeded.
std::string Kx9sim(const std::string& args) { return kx9test::RunTool(KX9SIM_PATH, args); }

// The expected IDs follow a pattern. -1 if either format is 0; 0 if the output is 525 or 625 or
// matches the input's family; 1 for 525 or 625 into an HD output; 2 for 1080 into 720; 3 for 720
// into 1080. For example, {17, 1} (720p50 to 1080i50) expects 3.
TEST(ChooseBitfile, ByInputAndOutputFormat)
{
    // QRB6VideoFormat: 1 1080i50, 2 1080i59.94, 4 720p59.94, 17 720p50, 10 another 1080 format,
    // 32 525, 33 625.
    const struct {
        // Raw QRB6VideoFormat codes, cast at the call so the table stays plain integers.
        uint32_t in, out;
        int id;
    } cases[] = {
        {2, 4, 2}, {17, 1, 3}, {32, 2, 1}, {32, 17, 1}, {33, 4, 1}, {2, 32, 0},  {4, 33, 0}, {32, 32, 0}, {2, 2, 0},
        {4, 4, 0}, {10, 4, 2}, {4, 10, 3}, {32, 10, 1}, {0, 2, -1}, {0, 32, -1}, {2, 0, -1}, {4, 0, -1},  {32, 0, -1},
    };
    // The streamed pair names the failing row, since every row runs through one EXPECT.
    for (const auto& t : cases)
        EXPECT_EQ(Bitfile::ChooseBitfile(QRB6VideoFormat(t.in), QRB6VideoFormat(t.out)), t.id) << t.in << " " << t.out;
}

// Register 95 as the card saw it: every store with the time of the clock seam.
struct Reg95Store {
    uint32_t value;
    uint64_t ms;
};
// Filled by RecordReg95 and emptied in SetUp; a test that wants only a later load's stores clears
// it again after constructing the feature.
std::vector<Reg95Store> g_reg95;
// Installed as register 95's write hook in SetUp. It keeps only the stored value and the
// clock-seam time; the card, register number and last argument are ignored.
void RecordReg95(card::CCard&, unsigned, uint32_t value, uint32_t) { g_reg95.push_back({value, plat::MonotonicMs()}); }

// The temporary root and the unit live for the whole suite, because the feature's state is
// class-wide. Each test installs its own stepped clock and clears whatever faults, hooks and
// history earlier tests left on the shared unit.
class BitfileFeature : public testing::Test {
protected:
    // The root is made before `kx9sim create`, so the unit is created under it, once for every
    // test here.
    static void SetUpTestSuite()
    {
        s_root = new kx9test::TempRoot();
        ASSERT_NE(Kx9sim("create").find("unit created"), std::string::npos);
    }
    static void TearDownTestSuite()
    {
        delete s_root;
        s_root = nullptr;
    }
    // Installing the clock first means plat::MonotonicMs, the swap deadlines and the register 95
    // timestamps all follow clock.Advance. The three fault kinds are cleared because a test that
    // sets one leaves it on the shared unit.
    void SetUp() override
    {
        plat::SetClock(&clock);
        ASSERT_EQ(Kx9sim("fault cpld clear"), "");
        ASSERT_EQ(Kx9sim("fault fpgaloadd clear"), "");
        ASSERT_EQ(Kx9sim("fault fpga clear"), "");
        card::SetRegisterHooks(95, nullptr, RecordReg95);
        g_reg95.clear();
        plat::sim::ClearPriorityHistory();
    }
    // These globals and the clock are process-wide, so a test that sets them would otherwise
    // change every later test's loads.
    void TearDown() override
    {
        card::SetRegisterHooks(95, nullptr, nullptr);
        gNotProgrammingXilinx = 0;
        gExternalBitfileProgramming = 0;
        plat::SetClock(nullptr);
    }

    // A running total kept by the CPLD model for the shared unit, so tests compare it before and
    // after, never against an absolute value.
    static uint32_t CpldLoads()
    {
        plat::sim::cpld::LoadRecord r{};
        plat::sim::cpld::GetLoad(&r);
        return r.loads;
    }
    // Counts only successful setup requests in the card's log; the bool sum adds 1 for each match.
    // Like CpldLoads, it is used as a delta.
    static size_t SetupBoards()
    {
        card::CCard c;
        size_t n = 0;
        for (const card::LogRecord& e : c.LogSnapshot())
            n += e.request == card::kReqSetupBoard && e.err == 0;
        return n;
    }
    // Builds the "0x" plus eight lowercase hex digits form that `kx9sim fpga` prints after
    // "crc32". It is the zlib CRC-32 of the seed image for `id` after StreamFromSync, so it fits
    // in 16 chars with room to spare.
    static std::string ExpectedCrc(int id)
    {
        char text[16];
        std::snprintf(text, sizeof text, "0x%08x",
                      kx9test::ZlibCrc32(plat::sim::StreamFromSync(plat::sim::SeedImage(id))));
        return text;
    }
    // Register 95 bit 14 went high and low again, 256 ms apart.
    static void ExpectResetPulse()
    {
        ASSERT_EQ(g_reg95.size(), 2u);
        EXPECT_EQ(g_reg95[0].value & 0x4000, 0x4000u);
        EXPECT_EQ(g_reg95[1].value & 0x4000, 0u);
        EXPECT_EQ(g_reg95[1].ms - g_reg95[0].ms, 256u);
    }

    // A pointer so the root can be made and destroyed by the static suite hooks rather than per
    // test.
    static kx9test::TempRoot* s_root;
    plat::CSteppedClock clock;
};
kx9test::TempRoot* BitfileFeature::s_root = nullptr;

// Advance takes nanoseconds. With the flag true the swap is due at exactly 2000 ms (not at 1999).
// With false it is due at 1000 ms, counted from the second ScheduleSwap, which replaces the first.
// CancelSwap clears both scheduled and due.
TEST_F(BitfileFeature, SwapsAreDueOneOrTwoSecondsLater)
{
    testing::internal::CaptureStdout();
    Bitfile::ScheduleSwap(1, true);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "Bitfile swap scheduled for Bitfile ID 1\n");
    EXPECT_TRUE(Bitfile::IsSwapScheduled());
    clock.Advance(1999000000ull);
    EXPECT_FALSE(Bitfile::IsSwapDue());
    clock.Advance(1000000ull);
    EXPECT_TRUE(Bitfile::IsSwapDue());

    testing::internal::CaptureStdout();
    Bitfile::ScheduleSwap(3, false);
    testing::internal::GetCapturedStdout();
    clock.Advance(999000000ull);
    EXPECT_FALSE(Bitfile::IsSwapDue());
    clock.Advance(1000000ull);
    EXPECT_TRUE(Bitfile::IsSwapDue());
    Bitfile::CancelSwap();
    EXPECT_FALSE(Bitfile::IsSwapScheduled());
    EXPECT_FALSE(Bitfile::IsSwapDue());
}

// Baselines are taken first because the unit's counters carry over from earlier tests. The inner
// block destroys both instances before the captured output is read.
TEST_F(BitfileFeature, TheFirstInstanceLoadsItsImageFromTheCpldSlot)
{
    const uint32_t loads = CpldLoads();
    const size_t setups = SetupBoards();
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    {
        Bitfile first(1, true);
        Bitfile second(2, true);  // later instances load nothing
    }
    const std::string out = testing::internal::GetCapturedStdout();
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(out.find("Bitfile swap scheduled for Bitfile ID 1\nLoading Bitfile 1\n"), std::string::npos);
    EXPECT_NE(out.find("Succeeded, getting bitfile info for bitfile type 10.\n"), std::string::npos);
    EXPECT_NE(err.find("Kicking off accelerated download of bitfile 1.\n"), std::string::npos);
    EXPECT_EQ(CpldLoads(), loads + 1);
    EXPECT_EQ(SetupBoards(), setups + 1);
    ExpectResetPulse();
    EXPECT_EQ(Bitfile::GetCurrentBitfile(), 1);
    EXPECT_FALSE(Bitfile::IsSwapScheduled());

    // The driver's record: type 10 at byte 64; kx9sim fpga names the image and the slot.
    card::CCard c;
    uint32_t type = 0;
    // memcpy into a local avoids assuming bitfileInfo + 64 is aligned for a uint32_t.
    std::memcpy(&type, c.Shared().bitfileInfo + 64, 4);
    EXPECT_EQ(type, 10u);
    const std::string fpga = Kx9sim("fpga");
    EXPECT_NE(fpga.find("design kx9sim_uc\ncrc32 " + ExpectedCrc(1) + "\n"), std::string::npos) << fpga;
    EXPECT_NE(fpga.find("source cpld slot 1\n"), std::string::npos) << fpga;
}

// With every CPLD load failing, each load is tried twice, and LoadBitfile still returns the
// scheduled ID and makes it current.
TEST_F(BitfileFeature, TwoFailedLoadsAreReportedAndTheIdStillBecomesCurrent)
{
    ASSERT_EQ(Kx9sim("fault cpld never-done"), "");
    const uint32_t loads = CpldLoads();
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    {
        Bitfile feature(0, true);
        // Drops the constructor's own reset pulse, so ExpectResetPulse sees only the pulse of
        // LoadBitfile(true).
        g_reg95.clear();
        CFeature_KX9_UIDisplay display;
        display.SetBrightness(4, false);
        plat::sim::CDisplayState shown;
        // A baseline so LogFrom returns only the bytes sent during the load below.
        const uint64_t logged = shown.LogTotal();
        Bitfile::ScheduleSwap(2, false);
        EXPECT_EQ(Bitfile::LoadBitfile(true), 2);
        // Dimmed to 1 for the load, then back to the lasting level.
        EXPECT_EQ(shown.LogFrom(logged), (std::vector<uint8_t>{0x1F, 0x58, 1, 0x1F, 0x58, 4}));
        EXPECT_EQ(shown.Brightness(), 4);
        display.SetBrightness(1, false);
    }
    const std::string out = testing::internal::GetCapturedStdout();
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("Bitfile Download failed.  Trying again.\n"), std::string::npos);
    EXPECT_NE(out.find("Accelerated download FAILED for bitfile 2.\n"), std::string::npos);
    EXPECT_NE(out.find("Bitfile Download Retry failed.\n"), std::string::npos);
    EXPECT_EQ(CpldLoads(), loads + 4);  // two for the first instance's image, two for ID 2
    EXPECT_EQ(Bitfile::GetCurrentBitfile(), 2);
    ExpectResetPulse();
}

// gNotProgrammingXilinx is set before construction, so the constructor schedules and sets up
// nothing. An explicit LoadBitfile still sets up the board and pulses register 95, but loads no
// CPLD slot.
TEST_F(BitfileFeature, NotProgrammingModeOnlySetsUpAndPulses)
{
    gNotProgrammingXilinx = 1;
    const uint32_t loads = CpldLoads();
    const size_t setups = SetupBoards();
    testing::internal::CaptureStdout();
    {
        Bitfile first(3, true);  // no swap, no load
        EXPECT_FALSE(Bitfile::IsSwapScheduled());
        EXPECT_EQ(SetupBoards(), setups);
        Bitfile::ScheduleSwap(3, true);
        EXPECT_EQ(Bitfile::LoadBitfile(true), 3);
    }
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(CpldLoads(), loads);
    EXPECT_EQ(SetupBoards(), setups + 1);
    ExpectResetPulse();
    EXPECT_TRUE(Bitfile::IsSwapScheduled()) << "no load, so nothing cancels the swap";
    // The swap would otherwise stay scheduled in the class-wide state and leak into later tests.
    Bitfile::CancelSwap();
}

// The load raises the priority to -20 and restores the previous value as its last change; SetUp
// cleared the history, so it holds only this test's changes. The file yields the same CRC as CPLD
// slot 1's image, but through the configuration port.
TEST_F(BitfileFeature, TheFileLoadRunsAtRaisedPriorityAndGivesTheSlotsImage)
{
    const int before = plat::GetPriority();
    testing::internal::CaptureStdout();
    {
        Bitfile feature(0, false);
        Bitfile::ScheduleSwap(1, false);
        EXPECT_EQ(Bitfile::LoadBitfile(false), 1);
    }
    testing::internal::GetCapturedStdout();
    const std::vector<int> history = plat::sim::PriorityHistory();
    // Guards the two indexed reads below.
    ASSERT_GE(history.size(), 2u);
    EXPECT_EQ(history[history.size() - 2], -20);
    EXPECT_EQ(history.back(), before);
    const std::string fpga = Kx9sim("fpga");
    EXPECT_NE(fpga.find("design kx9sim_uc\ncrc32 " + ExpectedCrc(1) + "\n"), std::string::npos) << fpga;
    EXPECT_NE(fpga.find("source configuration port\n"), std::string::npos) << fpga;
}

// The constructor's load of ID 2 runs the programmer with kx9_top_xd.bit.gz and succeeds, because
// the fault is set only after it. The fault then makes every run exit 1, so ID 3's
// kx9_top_xu.bit.gz runs twice, attempt and retry. The FPGA keeps ID 2's image, yet ID 3 becomes
// current.
TEST_F(BitfileFeature, TheExternalProgrammerRunsByArgvAndItsFailureIsRetried)
{
    gExternalBitfileProgramming = 1;
    // Only the part of the log appended from here on is compared.
    const std::string log = plat::standin::ReadLog();
    testing::internal::CaptureStdout();
    {
        Bitfile feature(2, false);
        ASSERT_EQ(Kx9sim("fault fpgaloadd 1"), "");
        Bitfile::ScheduleSwap(3, false);
        testing::internal::CaptureStderr();
        EXPECT_EQ(Bitfile::LoadBitfile(false), 3);
        EXPECT_NE(testing::internal::GetCapturedStderr().find("Bitfile Download failed.  Trying again.\n"),
                  std::string::npos);
    }
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("Bitfile Download Retry failed.\n"), std::string::npos);
    EXPECT_EQ(plat::standin::ReadLog().substr(log.size()),
              "/usr/local/bin/fpgaloadd.elf /usr/local/bin/kx9_top_xd.bit.gz\n"
              "/usr/local/bin/fpgaloadd.elf /usr/local/bin/kx9_top_xu.bit.gz\n"
              "/usr/local/bin/fpgaloadd.elf /usr/local/bin/kx9_top_xu.bit.gz\n");
    EXPECT_EQ(Bitfile::GetCurrentBitfile(), 3);
    const std::string fpga = Kx9sim("fpga");
    EXPECT_NE(fpga.find("crc32 " + ExpectedCrc(2) + "\n"), std::string::npos) << fpga;
    EXPECT_NE(fpga.find("source fpgaloadd\n"), std::string::npos) << fpga;
}

}  // namespace
