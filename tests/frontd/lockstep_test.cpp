// frontd run in lockstep: `kx9sim frames` drives its frame loop one output frame at a time on the
// unit's simulated clock, so seconds and hours of panel life run in moments, the same every time.
// Also the tool's lockstep forms and their refusals.
#include "tests/frontd/lockstep_fixture.h"
#include "tests/support/run_tool.h"
#include "tests/support/temp_root.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>
#include <string>

namespace {

using kx9test::RunTool;

TEST_F(LockstepFrontdTest, AFreshUnitBootsToTheIOPageAndIdleFramesWriteNoFlash)
{
    Start();
    Frames(1);
    const std::string shown = RunTool(KX9SIM_PATH, "display").output;
    EXPECT_NE(shown.find("|IN  No Input"), std::string::npos) << shown;
    EXPECT_NE(shown.find("|OUT No Input"), std::string::npos) << shown;
    const unsigned long programs = FlashPrograms();
    const std::string before = RunTool(KX9SIM_PATH, "clock").output;
    Frames(300);  // 10 seconds at 29.97
    EXPECT_EQ(FlashPrograms(), programs);
    EXPECT_EQ(RunTool(KX9SIM_PATH, "display").output, shown);
    // The clock moved by 300 frame periods of 1001/30000 s, and by what frontd slept (device waits).
    const std::string after = RunTool(KX9SIM_PATH, "clock").output;
    auto mono = [](const std::string& text) {
        const size_t at = text.find("monotonic ");
        const std::string n = text.substr(at + 10, text.find('\n', at) - at - 10);
        return std::stoull(n.substr(0, n.find('.'))) * 1000000000ull + std::stoull(n.substr(n.find('.') + 1));
    };
    EXPECT_GE(mono(after) - mono(before), 300ull * 1001000000000ull / 30000);
    EXPECT_LT(mono(after) - mono(before), 310ull * 1001000000000ull / 30000);
    // Leaving lockstep wakes frontd, which runs on with the host's interrupts: it answers a get,
    // which it serves once a frame (the client waits for the answer, however busy the host).
    EXPECT_EQ(RunTool(KX9SIM_PATH, "irq mode realtime").status, 0);
    EXPECT_EQ(RunTool(KX9SIM_PATH, "frames 1").status, 2);
    const kx9test::ToolResult get =
        RunTool("/usr/bin/python3", std::vector<std::string>{PYTHON_CLIENT, "--wait", "600", "get", "0x46020000"});
    EXPECT_EQ(get.status, 0) << get.output;
    // A press holds its button for a number of output frames, which a frontd starved by a busy
    // host can miss in real time: it is taken in lockstep, which frontd joins from its wait.
    EXPECT_EQ(RunTool(KX9SIM_PATH, "irq mode lockstep").status, 0);
    const std::string menu = Press("next", 2);
    EXPECT_NE(menu.find("1.1  Output Format"), std::string::npos) << menu;
}

TEST_F(LockstepFrontdTest, AHeldAdjustEditsAudioDelayLeavingSavesItAndARestartShowsIt)
{
    Start();
    Frames(1);
    for (int i = 0; i < 11; ++i)
        Press("next", 2);
    std::string shown = RunTool(KX9SIM_PATH, "display").output;
    ASSERT_NE(shown.find("|4.2  Audio Delay (mS)|\n|0 "), std::string::npos) << shown;
    shown = Press("up", 200);
    const std::string label = "|4.2  Audio Delay (mS)|\n|";
    const size_t at = shown.find(label);
    ASSERT_NE(at, std::string::npos) << shown;
    const size_t from = at + label.size();
    const std::string value = shown.substr(from, shown.find(' ', from) - from);
    EXPECT_GT(std::stoi(value), 10) << shown;
    const unsigned long programs = FlashPrograms();
    Press("next", 2);
    Frames(95);  // three seconds after the last change, and a little more
    EXPECT_GT(FlashPrograms(), programs);
    const unsigned long saved = FlashPrograms();
    Frames(300);
    EXPECT_EQ(FlashPrograms(), saved);

    // The restarted frontd's menu starts at the last selected item (saved too): walk to the item.
    Stop();
    Start();
    Frames(1);
    shown.clear();
    for (int i = 0; i < 100 && shown.find("|4.2  Audio Delay") == std::string::npos; ++i)
        shown = Press("next", 2);
    EXPECT_NE(shown.find("|4.2  Audio Delay (mS)|\n|" + value + " "), std::string::npos) << value << "\n" << shown;
}

TEST_F(LockstepFrontdTest, IdleFramesReachTheLogoScreenSaverAndTheStatusButtonReturnsToTheIOPage)
{
    Start();
    Frames(1);
    std::string shown = RunTool(KX9SIM_PATH, "display").output;
    const std::string boot = shown.substr(0, shown.find("brightness"));  // the two rows
    EXPECT_NE(boot.find("|IN  No Input"), std::string::npos) << shown;
    EXPECT_NE(boot.find("|OUT No Input"), std::string::npos) << shown;
    Frames(224000);
    shown = RunTool(KX9SIM_PATH, "display").output;
    EXPECT_NE(shown.find("|IN  No Input"), std::string::npos) << shown;
    Frames(1000);
    shown = RunTool(KX9SIM_PATH, "display").output;
    EXPECT_NE(shown.find("|########"), std::string::npos) << shown;
    EXPECT_NE(shown.find("brightness 1 "), std::string::npos) << shown;
    shown = Press("status", 2);
    EXPECT_EQ(shown.substr(0, shown.find("brightness")), boot) << shown;
    EXPECT_NE(shown.find("brightness 6 "), std::string::npos) << shown;
}

// A frontd ended in its frame wait leaves the unit's frame count behind: the next frontd's first
// frame is still a frame it runs, so it shows the IO page, not the start-up screen.
TEST_F(LockstepFrontdTest, AfterAFrontdEndedInItsWaitTheNextOnesFirstFrameIsItsOwn)
{
    Start();
    Frames(1);
    const std::string shown = RunTool(KX9SIM_PATH, "display").output;
    ASSERT_NE(shown.find("|IN  No Input"), std::string::npos) << shown;
    for (int run = 0; run < 2; ++run) {
        Stop();
        Start();
        Frames(1);
        EXPECT_EQ(RunTool(KX9SIM_PATH, "display").output, shown) << "restart " << run + 1;
    }
}

// The frames wait for the program however slow the host is: a frontd held still (SIGSTOP) for
// longer than a busy host ever delays a frame is waited for, and the clock moves by frames only.
TEST_F(LockstepFrontdTest, AFrontdHeldStillIsWaitedForAndTheClockMovesByFramesOnly)
{
    Start();
    Frames(1);
    const std::string before = RunTool(KX9SIM_PATH, "clock").output;
    ASSERT_EQ(kill(pid, SIGSTOP), 0);
    const std::string out = root.Path() + "/frames.out";
    const pid_t frames = kx9test::StartArgv({KX9SIM_PATH, "frames", "30"}, out, out);
    ASSERT_GT(frames, 0);
    // Held for 12 s of host time: longer than any host bound a frame had.
    int status = -1;
    for (int i = 0; i < 120 && waitpid(frames, &status, WNOHANG) == 0; ++i)
        usleep(100000);
    EXPECT_EQ(waitpid(frames, &status, WNOHANG), 0) << "frames ended while frontd was held";
    ASSERT_EQ(kill(pid, SIGCONT), 0);
    ASSERT_EQ(waitpid(frames, &status, 0), frames);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    const std::string after = RunTool(KX9SIM_PATH, "clock").output;
    auto mono = [](const std::string& text) {
        const size_t at = text.find("monotonic ");
        const std::string n = text.substr(at + 10, text.find('\n', at) - at - 10);
        return std::stoull(n.substr(0, n.find('.'))) * 1000000000ull + std::stoull(n.substr(n.find('.') + 1));
    };
    EXPECT_GE(mono(after) - mono(before), 30ull * 1001000000000ull / 30000);
    EXPECT_LT(mono(after) - mono(before), 31ull * 1001000000000ull / 30000);
}

TEST(LockstepTool, FramesNeedLockstepAndAProgramWaiting)
{
    kx9test::TempRoot root;
    ASSERT_EQ(RunTool(KX9SIM_PATH, "create").status, 0);
    kx9test::ToolResult r = RunTool(KX9SIM_PATH, "frames 1");
    EXPECT_EQ(r.status, 2);
    EXPECT_NE(r.output.find("not in lockstep"), std::string::npos) << r.output;
    EXPECT_EQ(RunTool(KX9SIM_PATH, "frames").status, 2);
    EXPECT_EQ(RunTool(KX9SIM_PATH, "frames x").status, 2);
    ASSERT_EQ(RunTool(KX9SIM_PATH, "irq mode lockstep").status, 0);
    EXPECT_EQ(RunTool(KX9SIM_PATH, "frames 0 1").status, 2);
    r = RunTool(KX9SIM_PATH, "clock");
    EXPECT_EQ(r.status, 0);
    EXPECT_NE(r.output.find("mode lockstep\nmonotonic "), std::string::npos) << r.output;
}

}  // namespace
