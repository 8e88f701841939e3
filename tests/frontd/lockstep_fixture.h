// A fresh simulated unit in lockstep for one test, with the real frontd started on it and driven
// one output frame at a time by `kx9sim frames`; presses go through `kx9sim press`.
#pragma once

#include "tests/support/run_tool.h"
#include "tests/support/temp_root.h"

#include <gtest/gtest.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <csignal>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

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
    // scripts/cfgmgr_client.py run while frames run, one at a time, until it has its answer: its
    // status and what it printed. Only frames answer it, so its own wait (host time) is set far
    // beyond any host's pace.
    kx9test::ToolResult Client(const std::vector<std::string>& args)
    {
        const std::string out = root.Path() + "/client.out";
        std::vector<std::string> argv{"/usr/bin/python3", PYTHON_CLIENT, "--wait", "600"};
        argv.insert(argv.end(), args.begin(), args.end());
        const pid_t client = kx9test::StartArgv(argv, out, out);
        kx9test::ToolResult r;
        EXPECT_GT(client, 0);
        int status = -1;
        while (client > 0 && waitpid(client, &status, WNOHANG) == 0) {
            const kx9test::ToolResult frame = kx9test::RunTool(KX9SIM_PATH, "frames 1");
            if (frame.status != 0) {
                ADD_FAILURE() << frame.output;
                kill(client, SIGKILL);
                waitpid(client, &status, 0);
            }
        }
        r.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        std::ifstream in(out);
        r.output.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        r.assign(r.output);
        return r;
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
