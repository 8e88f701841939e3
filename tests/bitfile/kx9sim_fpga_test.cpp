// `kx9sim fpga` shows the last image programmed into the simulated FPGA, and `kx9sim fault fpga`
// arms its faults.
#include "tests/bitfile/bitfile_fixture.h"

#include "platform/clock.h"
#include "platform/paths.h"
#include "platform/sim/fpga_model.h"
#include "qrb6projects/classes/xilinxprogram.h"
#include "tests/sdk/sim_unit.h"
#include "tests/support/run_tool.h"

#include <gtest/gtest.h>
#include <cstdio>

namespace {

std::string Kx9sim(const std::string& args) { return kx9test::RunTool(KX9SIM_PATH, args).output; }

TEST(Kx9simFpga, ShowsTheDesignNameAndCrcOfTheLastImage)
{
    plat::CSteppedClock clock;
    plat::SetClock(&clock);
    kx9test::SimUnit unit;
    // A fresh simulated unit reports no image before anything has been programmed.
    EXPECT_EQ(Kx9sim("fpga"), "state idle\nno image programmed\n");

    kx9test::BitfileSpec spec;
    spec.design = "kx9_fixture_dc";
    spec.dataWords = 300;
    const std::string path = plat::HostPath("/usr/local/bin/kx9_top_dc.bit");
    ASSERT_TRUE(kx9test::WriteFile(path, kx9test::MakeBitfile(spec)));
    // The program step below loads the .gz form, so compression must succeed first.
    ASSERT_NE(kx9test::Compress(path, "gzip"), "");
    {
        CQRB6XilinxProgram p(0, false, 64);
        p.SetBitFile("/usr/local/bin/kx9_top_dc.bit.gz");
        p.Program();
        // SetBitFileInformation prints a build line to stdout. Capturing and discarding it keeps
        // that line out of the test log.
        testing::internal::CaptureStdout();
        EXPECT_TRUE(p.SetBitFileInformation(QRB6_BITFILE_KX9_DC));
        testing::internal::GetCapturedStdout();
    }
    char crc[32];
    // The reference is zlib's CRC-32 of the stream from the sync word on, printed as eight hex
    // digits to match the tool's line.
    std::snprintf(crc, sizeof crc, "0x%08x", kx9test::ZlibCrc32(kx9test::StreamFromSync(spec)));
    EXPECT_EQ(Kx9sim("fpga"), std::string("state done\ndesign kx9_fixture_dc\ncrc32 ") + crc +
                                  "\nbytes 0x4b8\nwords 0x12c\nsource configuration port\n");

    // Arming a fault prints nothing and sets its bit in the shared FPGA state, and the next `fpga`
    // report lists it.
    EXPECT_EQ(Kx9sim("fault fpga never-done"), "");
    EXPECT_EQ(plat::sim::fpga::State(unit.Shared()).faults.load(), uint32_t(plat::sim::fpga::kFaultNeverDone));
    EXPECT_NE(Kx9sim("fpga").find("fault never-done\n"), std::string::npos);
    EXPECT_EQ(Kx9sim("fault fpga clear"), "");
    EXPECT_EQ(plat::sim::fpga::State(unit.Shared()).faults.load(), 0u);
    // An unknown fault name gets the usage text instead of arming anything.
    EXPECT_NE(Kx9sim("fault fpga sometimes").find("usage"), std::string::npos);
    // The stepped clock is a local, so it is unset before the test returns.
    plat::SetClock(nullptr);
}

}  // namespace
