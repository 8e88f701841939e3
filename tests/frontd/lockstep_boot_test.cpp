// frontd's start-up end to end in lockstep: safe boot and the start-up modes by argument count, seen
// the way a user sees them, through kx9sim and a message-queue client. Each case of a table boots a
// fresh unit of its own.
#include "tests/frontd/lockstep_fixture.h"

#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

namespace {

using kx9test::RunTool;

std::string Tool(const std::string& args) { return RunTool(KX9SIM_PATH, args).output; }

std::string ReadFile(const std::string& path)
{
    std::ifstream in(path);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// The two rows of `kx9sim display`.
std::string Rows(const std::string& shown) { return shown.substr(0, shown.find("brightness")); }

const char* const kIOPage = "|IN  No Input        SDI 1|\n|OUT No Input        AES  |\n";

class LockstepBoot : public LockstepFrontdTest {
protected:
    // What one boot showed: frontd's output, and the tool's views after its first frame and a few more.
    struct Seen {
        std::string log, display, fpga, cpld, net, programs, alarm;
    };

    // Boots frontd with the arguments on a fresh unit of its own (the safe-boot file there when
    // asked), reads the alarm word with the Python client as frames run when asked, then stops it.
    // `before` gets the FPGA and network views of the unit before the start.
    Seen Boot(const std::vector<std::string>& args, bool lifeboat, bool alarm, Seen* before = nullptr)
    {
        kx9test::TempRoot unit;
        Seen seen;
        EXPECT_EQ(RunTool(KX9SIM_PATH, "create").status, 0);
        EXPECT_EQ(RunTool(KX9SIM_PATH, "irq mode lockstep").status, 0);
        // A reference in, so that no alarm but the safe-boot one is raised.
        EXPECT_EQ(RunTool(KX9SIM_PATH, "input ref 1080i5994").status, 0);
        if (lifeboat) {
            std::filesystem::create_directories(unit.Host("/usr/local/bin"));
            std::ofstream(unit.Host("/usr/local/bin/lifeboat")) << "";
        }
        if (before != nullptr) {
            before->fpga = Tool("fpga");
            before->net = Tool("net");
        }
        std::vector<std::string> argv{FRONTD_PATH};
        argv.insert(argv.end(), args.begin(), args.end());
        const std::string log = unit.Path() + "/frontd.log";
        pid = kx9test::StartArgv(argv, log, log);
        EXPECT_GT(pid, 0);
        if (pid <= 0)
            return seen;
        Frames(1);
        seen.display = Tool("display");
        seen.fpga = Tool("fpga");
        seen.cpld = Tool("cpld");
        seen.net = Tool("net");
        seen.programs = Tool("programs");
        if (alarm) {
            Frames(30);  // the reference is detected and the alarm word settles
            seen.alarm = ClientGet("0xFE020000");
        }
        Stop();
        seen.log = ReadFile(log);
        return seen;
    }

    // The value scripts/cfgmgr_client.py gets, frames running until it has its answer.
    std::string ClientGet(const std::string& param)
    {
        const kx9test::ToolResult r = Client({"get", param});
        EXPECT_EQ(r.status, 0) << r.output;
        return r.output;
    }
};

TEST_F(LockstepBoot, SafeBootShowsReverseVideoLoadsTheFpgaFromItsFileAndRaisesTheSafeBootAlarm)
{
    struct Case {
        bool lifeboat;
        const char* reverse;
        const char* fpgaSource;
        bool cpldLoad;
        const char* alarm;
    };
    const Case cases[] = {
        {false, "reverse off", "source cpld slot 0\n", true, "0\n"},
        {true, "reverse on", "source configuration port\n", false, "8192\n"},  // 0x2000
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.lifeboat ? "safe boot" : "normal boot");
        const Seen seen = Boot({}, c.lifeboat, true);
        EXPECT_EQ(Rows(seen.display), kIOPage) << seen.display;
        EXPECT_NE(seen.display.find(c.reverse), std::string::npos) << seen.display;
        EXPECT_NE(seen.fpga.find("state done\ndesign kx9sim_dc\n"), std::string::npos) << seen.fpga;
        EXPECT_NE(seen.fpga.find(c.fpgaSource), std::string::npos) << seen.fpga;
        EXPECT_EQ(seen.cpld.find("last load slot 0") != std::string::npos, c.cpldLoad) << seen.cpld;
        EXPECT_EQ(seen.alarm, c.alarm);
    }
}

// Only the argument count matters: one argument leaves the FPGA as it is, two leave the network
// settings alone, three or more program the FPGA with the external programmer when it is loaded
// from its file (safe boot; otherwise the CPLD slot serves as always).
TEST_F(LockstepBoot, StartupModesByArgumentCount)
{
    const char* const kMessages[] = {"Not programming Xilinx.\n", "Not changing IP Address. \n",
                                     "Will use external BitFile Programming method.\n"};
    struct Case {
        std::vector<std::string> args;
        bool lifeboat;
        int message;             // index into kMessages, -1 for none
        const char* fpgaSource;  // nullptr: the FPGA is untouched
        bool netApplied;
        bool external;  // the external programmer ran
    };
    const Case cases[] = {
        {{}, false, -1, "source cpld slot 0\n", true, false},
        {{"up"}, false, 0, nullptr, true, false},
        {{"up"}, true, 0, nullptr, true, false},
        {{"up", "two"}, false, 1, "source cpld slot 0\n", false, false},
        {{"-x", "y", "z"}, false, 2, "source cpld slot 0\n", true, false},
        {{"-x", "y", "z"}, true, 2, "source fpgaloadd\n", true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.args.size() << " arguments" << (c.lifeboat ? ", safe boot" : ""));
        Seen before;
        const Seen seen = Boot(c.args, c.lifeboat, false, &before);
        EXPECT_EQ(Rows(seen.display), kIOPage) << seen.display;
        for (int m = 0; m < 3; ++m)
            EXPECT_EQ(seen.log.find(kMessages[m]) != std::string::npos, m == c.message) << kMessages[m];
        if (c.fpgaSource == nullptr) {
            EXPECT_EQ(seen.fpga, before.fpga);
        } else {
            EXPECT_NE(seen.fpga.find("state done\n"), std::string::npos) << seen.fpga;
            EXPECT_NE(seen.fpga.find(c.fpgaSource), std::string::npos) << seen.fpga;
        }
        if (c.netApplied) {
            EXPECT_NE(seen.net.find("address 192.168.0.2\n"), std::string::npos) << seen.net;
            EXPECT_NE(seen.programs.find("/sbin/route add default gw 192.168.0.1\n"), std::string::npos);
        } else {
            EXPECT_EQ(seen.net, before.net);
            EXPECT_EQ(seen.programs.find("/sbin/route"), std::string::npos) << seen.programs;
            EXPECT_EQ(seen.programs.find("dhcp"), std::string::npos) << seen.programs;
        }
        EXPECT_EQ(
            seen.programs.find("/usr/local/bin/fpgaloadd.elf /usr/local/bin/kx9_top_dc.bit.gz\n") != std::string::npos,
            c.external)
            << seen.programs;
    }
}

}  // namespace
