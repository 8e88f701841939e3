// A fresh simulated unit in lockstep for one test, with the real frontd started on it and driven
// one output frame at a time by `kx9sim frames`; presses go through `kx9sim press`.
#pragma once

#include "tests/support/run_tool.h"
#include "tests/support/temp_root.h"

#include <csignal>
#include <gtest/gtest.h>
#include <string>
#include <sys/types.h>
#include <sys/wait.h>

// The "programs N" figure of `kx9sim flash stats`: every word programmed so far.
inline unsigned long FlashPrograms()
{
    const std::string stats = kx9test::RunTool(KX9SIM_PATH, "flash stats").output;
    const size_t at = stats.find("programs ");
    return at == std::string::npos ? ~0ul : std::stoul(stats.substr(at + 9));
}

class LockstepFrontdTest : public testing::Test {
protected:
    LockstepFrontdTest()
    {
        EXPECT_EQ(kx9test::RunTool(KX9SIM_PATH, "create").status, 0);
        EXPECT_EQ(kx9test::RunTool(KX9SIM_PATH, "irq mode lockstep").status, 0);
    }
    ~LockstepFrontdTest() override { Stop(); }
    void Start()
    {
        pid = kx9test::StartArgv({FRONTD_PATH}, root.Path() + "/frontd.log", root.Path() + "/frontd.log");
        ASSERT_GT(pid, 0);
    }
    void Stop()
    {
        if (pid > 0) {
            kill(pid, SIGTERM);
            waitpid(pid, nullptr, 0);
            pid = -1;
        }
    }
    void Frames(unsigned long n)
    {
        const kx9test::ToolResult r = kx9test::RunTool(KX9SIM_PATH, "frames " + std::to_string(n));
        ASSERT_EQ(r.status, 0) << r.output;
    }
    std::string Press(const std::string& button, unsigned frames)
    {
        EXPECT_EQ(kx9test::RunTool(KX9SIM_PATH, "press " + button + " " + std::to_string(frames)).status, 0);
        Frames(frames + 2);
        return kx9test::RunTool(KX9SIM_PATH, "display").output;
    }
    kx9test::TempRoot root;
    pid_t pid = -1;
};
