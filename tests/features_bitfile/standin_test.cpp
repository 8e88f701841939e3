// The bounded wait of the process seam, and the stand-in program acting as the FPGA programmer:
// run by its unit path through the seam, logged, its exit status set with kx9sim, and the image
// it is given configured into the simulated FPGA.
#include "platform/clock.h"
#include "platform/paths.h"
#include "platform/process.h"
#include "platform/sim/card_model.h"
#include "platform/sim/fpga_model.h"
#include "tests/bitfile/bitfile_fixture.h"
#include "tests/support/run_tool.h"
#include "tests/support/temp_root.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <cerrno>

namespace {

std::string Kx9sim(const std::string& args) { return kx9test::RunTool(KX9SIM_PATH, args); }

class SteppedClock {
public:
    SteppedClock() { plat::SetClock(&clock); }
    ~SteppedClock() { plat::SetClock(nullptr); }
    plat::CSteppedClock clock;
};

TEST(RunAndWait, AnswersTheExitStatusOrFailure)
{
    SteppedClock c;
    const struct {
        std::vector<std::string> argv;
        int status;
    } cases[] = {
        {{"true"}, 0},
        {{"false"}, 1},
        {{"kx9-no-such-program"}, -1},
        {{}, -1},
    };
    for (const auto& t : cases)
        EXPECT_EQ(plat::RunAndWait(t.argv, 60000), t.status) << (t.argv.empty() ? "" : t.argv[0]);
}

TEST(RunAndWait, EndsTheChildWhenTheBoundRunsOutOnTheClockSeam)
{
    SteppedClock c;
    const uint64_t start = plat::MonotonicMs();
    EXPECT_EQ(plat::RunAndWait({"sleep", "30"}, 1000), -1);
    EXPECT_GE(plat::MonotonicMs() - start, 1000u);
    EXPECT_LT(plat::MonotonicMs() - start, 1100u);
    // The child was ended and reaped: nothing is left to wait for.
    EXPECT_EQ(waitpid(-1, nullptr, WNOHANG), -1);
    EXPECT_EQ(errno, ECHILD);
}

TEST(RunCapture, EndsTheChildAtItsOutputCapAndAtItsTimeBound)
{
    SteppedClock c;
    std::string out;
    EXPECT_EQ(plat::RunCapture({"printf", "abc"}, &out, 3), 0);
    EXPECT_EQ(out, "abc");
    // `yes` never ends by itself: reading stops at the cap and the child is ended.
    EXPECT_EQ(plat::RunCapture({"yes"}, &out, 1000), -1);
    EXPECT_EQ(out.size(), 1000u);
    EXPECT_EQ(waitpid(-1, nullptr, WNOHANG), -1);
    // A child that holds its output open is ended when the bound runs out on the clock seam.
    const uint64_t start = plat::MonotonicMs();
    EXPECT_EQ(plat::RunCapture({"sleep", "30"}, &out, 1000, 500), -1);
    EXPECT_GE(plat::MonotonicMs() - start, 500u);
    EXPECT_LT(plat::MonotonicMs() - start, 600u);
    EXPECT_EQ(waitpid(-1, nullptr, WNOHANG), -1);
    EXPECT_EQ(errno, ECHILD);
}

class Fpgaloadd : public testing::Test {
protected:
    void SetUp() override { ASSERT_NE(Kx9sim("create").find("unit created"), std::string::npos); }

    // A gzipped image at a unit path; returns the unit path.
    std::string PlaceImage(const kx9test::BitfileSpec& spec, const std::string& unitPath)
    {
        EXPECT_TRUE(kx9test::WriteFile(plat::HostPath(unitPath), kx9test::MakeBitfile(spec)));
        EXPECT_NE(kx9test::Compress(plat::HostPath(unitPath), "gzip"), "");
        return unitPath + ".gz";
    }

    uint32_t Images()
    {
        plat::sim::card::CCard card;
        return plat::sim::fpga::State(card.Shared()).images.load();
    }

    kx9test::TempRoot root;
    SteppedClock clock;
};

TEST_F(Fpgaloadd, ProgramsTheImageItIsGivenAndLogsItsArgv)
{
    kx9test::BitfileSpec spec;
    spec.dataWords = 500;
    const std::string image = PlaceImage(spec, "/tmp/my image.bit");
    EXPECT_EQ(Kx9sim("programs"), "no program has run\n");

    EXPECT_EQ(plat::RunAndWait({"/usr/local/bin/fpgaloadd.elf", image}, 60000), 0);
    plat::sim::card::CCard card;
    const plat::sim::fpga::FpgaState& s = plat::sim::fpga::State(card.Shared());
    EXPECT_EQ(s.images.load(), 1u);
    EXPECT_EQ(s.imageCrc32.load(), kx9test::ZlibCrc32(kx9test::StreamFromSync(spec)));
    EXPECT_EQ(s.imageSource.load(), uint32_t(plat::sim::fpga::kSourceProgrammer));
    EXPECT_EQ(Kx9sim("programs"), "/usr/local/bin/fpgaloadd.elf \"/tmp/my image.bit.gz\"\n");
}

TEST_F(Fpgaloadd, ExitsWithTheStatusSetAndThenProgramsNothing)
{
    const std::string image = PlaceImage(kx9test::BitfileSpec(), "/tmp/a.bit");
    EXPECT_EQ(Kx9sim("fault fpgaloadd 7"), "");
    EXPECT_EQ(plat::RunAndWait({"/usr/local/bin/fpgaloadd.elf", image}, 60000), 7);
    EXPECT_EQ(Images(), 0u);
    EXPECT_EQ(Kx9sim("fault fpgaloadd clear"), "");
    EXPECT_EQ(plat::RunAndWait({"/usr/local/bin/fpgaloadd.elf", image}, 60000), 0);
    EXPECT_EQ(Images(), 1u);
    EXPECT_NE(Kx9sim("fault fpgaloadd 256").find("usage"), std::string::npos);
}

TEST_F(Fpgaloadd, FailsOnAFileThatIsNoImageOrAnFpgaThatNeverConfigures)
{
    kx9test::BitfileSpec bad;
    bad.secondTag = 'b';
    bad.truncateBytes = 100;  // shorter than its program length
    const std::string truncated = PlaceImage(bad, "/tmp/short.bit");
    EXPECT_EQ(plat::RunAndWait({"/usr/local/bin/fpgaloadd.elf", truncated}, 60000), 1);
    EXPECT_EQ(plat::RunAndWait({"/usr/local/bin/fpgaloadd.elf", "/tmp/none.bit.gz"}, 60000), 1);
    EXPECT_EQ(plat::RunAndWait({"/usr/local/bin/fpgaloadd.elf"}, 60000), 2);

    const std::string image = PlaceImage(kx9test::BitfileSpec(), "/tmp/a.bit");
    EXPECT_EQ(Kx9sim("fault fpga never-done"), "");
    EXPECT_EQ(plat::RunAndWait({"/usr/local/bin/fpgaloadd.elf", image}, 60000), 1);
    EXPECT_EQ(Images(), 0u);
}

}  // namespace
