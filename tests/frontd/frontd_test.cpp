// frontd's entry: the -config commands run as a program (order, lines, exit status, refusals),
// the start-up modes by argument count, bit 16 of register 0 over the frame loop, and the program
// booting a fresh unit to the IO page.
#include "child/kx9/frontd/frontd.h"
#include "child/kx9/features/networking/startup_flags.h"
#include "tests/sdk/sim_unit.h"
#include "tests/sdk_formats/recording_card.h"
#include "tests/support/run_tool.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>
#include <algorithm>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <thread>
#include <vector>

namespace {

using kx9test::RunTool;
using Args = std::vector<std::string>;

std::string ReadFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The lines of frontd's own: the command lines and the refusals (the flash utilities print more).
std::string OwnLines(const std::string& text)
{
    std::string out;
    size_t at = 0;
    while (at < text.size()) {
        size_t end = text.find('\n', at);
        end = end == std::string::npos ? text.size() : end + 1;
        const std::string line = text.substr(at, end - at);
        if (line.rfind("handling config command", 0) == 0 || line.find(" refused: ") != std::string::npos)
            out += line;
        at = end;
    }
    return out;
}

size_t Count(const std::string& text, const std::string& what)
{
    size_t n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
        ++n;
    return n;
}

class FrontdConfigTest : public testing::Test {
protected:
    FrontdConfigTest() { EXPECT_EQ(RunTool(KX9SIM_PATH, "create").status, 0); }
    kx9test::TempRoot root;
};

TEST_F(FrontdConfigTest, CommandTable)
{
    const std::string a = root.Path() + "/a.bin";
    const std::string out = root.Path() + "/out.bin";
    std::ofstream(a, std::ios::binary) << std::string(4096, 'A');
    struct Case {
        std::vector<std::string> args;
        int status;
        std::string output;  // frontd's own lines
    };
    const Case cases[] = {
        // Both commands, in order, one line each; the panel is not started.
        {{"-config", "import 509 " + a, "-config", "export 509 " + out},
         0,
         "handling config command import 509 " + a + "\nhandling config command export 509 " + out + "\n"},
        // A text that begins with none of the words: nothing at all.
        {{"-config", "hello"}, 0, ""},
        // A trailing -config names no command.
        {{"x", "-config"}, 0, ""},
        // exit ends the run at once, before the erase.
        {{"-config", "exit", "-config", "erase 509"}, 1, "handling config command exit\n"},
        // No path, no text: refused, nothing passed on, and the run ends with status 1.
        {{"-config", "import 509"}, 1, "handling config command import 509\nimport refused: no file named\n"},
        {{"-config", "export"}, 1, "handling config command export\nexport refused: no file named\n"},
        {{"-config", "export", "-config", "export 509 " + out},
         1,
         "handling config command export\nexport refused: no file named\nhandling config command export 509 " + out +
             "\n"},
        {{"-config", "setparam 0 32050000 '"},
         1,
         "handling config command setparam 0 32050000 '\nsetparam refused: no text after the apostrophe\n"},
    };
    for (const Case& c : cases) {
        const kx9test::ToolResult r = RunTool(FRONTD_PATH, c.args);
        EXPECT_EQ(r.status, c.status) << c.args[0] << " " << r.output;
        EXPECT_EQ(OwnLines(r.output), c.output) << c.args.size();
    }
    // The import reached sector 509 and came back out by the export.
    const std::string exported = ReadFile(out);
    ASSERT_EQ(exported.size(), 131072u);
    EXPECT_EQ(exported.substr(0, 4096), std::string(4096, 'A'));
    // exit came before the erase: 509 still holds the import.
    EXPECT_EQ(RunTool(FRONTD_PATH, {"-config", "export 509 " + out}).status, 0);
    EXPECT_EQ(ReadFile(out).substr(0, 4096), std::string(4096, 'A'));
}

// Every command that is refused or fails ends the run with status 1, with the message of the part
// that refused it, also when the other commands of the run succeed.
TEST_F(FrontdConfigTest, EveryRefusedOrFailedCommandEndsTheRunWithStatusOne)
{
    const std::string a = root.Path() + "/a.bin";
    const std::string big = root.Path() + "/big.bin";
    const std::string out = root.Path() + "/out.bin";
    std::ofstream(a, std::ios::binary) << std::string(100, 'A');
    std::ofstream(big, std::ios::binary) << std::string(131073, 'B');
    // Sector 509 holds data, so a failed erase shows in the blank check.
    ASSERT_EQ(RunTool(FRONTD_PATH, {"-config", "import 509 " + a}).status, 0);
    struct Case {
        Args args;
        std::string fault;    // armed in the flash model first ("" none)
        std::string message;  // what the run printed about it
    };
    const Case cases[] = {
        {{"-config", "export 0 " + out}, "", "Invalid sectorID 0.\n"},
        {{"-config", "erase 506"}, "", "Only Sector Numbers 507 thru 511 are permitted for Erase.\n"},
        {{"-config", "import 512 " + a}, "", "Only Sector Numbers 507 thru 511 are permitted for Import.\n"},
        {{"-config", "import 509 " + root.Path() + "/missing.bin"}, "", "Config import - open failed on "},
        {{"-config", "import 509 " + big}, "", "Error: file " + big + " is larger than config sector 509\n"},
        {{"-config", "export 509 " + root.Path() + "/no/such/folder"}, "", "export error: No such file or directory"},
        {{"-config", "erase 509"}, "fault flash erase 1 1000", "Flash erase of sector 509 failed\n"},
        {{"-config", "import 509 " + a}, "fault flash program 1 1000", "during import of config failed\n"},
        {{"-config", "setparam 0 46020000 3"}, "fault flash program 1 1000", "no configuration file is open"},
        // A failed command among good ones: the others run, and the run still ends with 1.
        {{"-config", "export 0 " + out, "-config", "export 509 " + out}, "", "export of sectorID 509 to " + out},
        {{"-config", "export 509 " + out, "-config", "erase 512"}, "", "permitted for Erase.\n"},
    };
    for (const Case& c : cases) {
        if (!c.fault.empty()) {
            ASSERT_EQ(RunTool(KX9SIM_PATH, c.fault).status, 0) << c.fault;
        }
        const kx9test::ToolResult r = RunTool(FRONTD_PATH, c.args);
        EXPECT_EQ(r.status, 1) << c.args[1] << "\n" << r.output;
        EXPECT_NE(r.output.find(c.message), std::string::npos) << c.args[1] << "\n" << r.output;
        ASSERT_EQ(RunTool(KX9SIM_PATH, "fault clear").status, 0);
    }
}

TEST_F(FrontdConfigTest, EraseDefaultsTo510AndAQuotedEraseErasesNothing)
{
    const std::string a = root.Path() + "/a.bin";
    const std::string out = root.Path() + "/out.bin";
    std::ofstream(a, std::ios::binary) << std::string(64, 'B');
    ASSERT_EQ(RunTool(FRONTD_PATH, {"-config", "import 510 " + a, "-config", "import 509 " + a}).status, 0);

    // The quoted word erase selects nothing: one line, the setparam's.
    kx9test::ToolResult r = RunTool(FRONTD_PATH, Args{"-config", "setparam 0 32050000 'erase'"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(Count(r.output, "handling config command"), 1u) << r.output;
    EXPECT_EQ(r.output.rfind("handling config command setparam 0 32050000 'erase'\n", 0), 0u);
    EXPECT_EQ(RunTool(FRONTD_PATH, {"-config", "export 509 " + out}).status, 0);
    EXPECT_EQ(ReadFile(out).substr(0, 64), std::string(64, 'B'));

    r = RunTool(FRONTD_PATH, Args{"-config", "erase"});
    EXPECT_EQ(OwnLines(r.output), "handling config command erase\n");
    EXPECT_EQ(RunTool(FRONTD_PATH, {"-config", "export " + std::to_string(510) + " " + out}).status, 0);
    EXPECT_EQ(ReadFile(out), std::string(131072, '\xFF'));
}

TEST_F(FrontdConfigTest, FlashWritesRefusedWhileFrontdRuns)
{
    pid_t holder = 0;
    ASSERT_TRUE(frontd::AcquireRunLock(&holder));
    EXPECT_EQ(frontd::RunningFrontd(), getpid());
    const std::string me = std::to_string(getpid());
    for (const char* cmd : {"erase 509", "copy 0 1", "setparam 0 46020000 3"}) {
        const kx9test::ToolResult r = RunTool(FRONTD_PATH, Args{"-config", cmd});
        EXPECT_EQ(r.status, 1) << cmd;
        EXPECT_NE(r.output.find("refused: frontd (pid " + me + ")"), std::string::npos) << r.output;
    }
    // A second frontd on the unit does not start.
    const kx9test::ToolResult second = RunTool(FRONTD_PATH, Args{});
    EXPECT_EQ(second.status, 1);
    EXPECT_NE(second.output.find("another frontd (pid " + me + ")"), std::string::npos) << second.output;
}

TEST(FrontdStartup, HelpPrintsTheUsageAndStartsNothing)
{
    for (const char* help : {"-h", "--help"}) {
        const kx9test::ToolResult r = RunTool(FRONTD_PATH, Args{help});
        EXPECT_EQ(r.status, 0) << help;
        EXPECT_EQ(r.output.rfind("usage: frontd ", 0), 0u) << r.output;
        EXPECT_EQ(r.output, frontd::kUsage);
    }
}

TEST(FrontdStartup, ModesByArgumentCount)
{
    struct Case {
        int argc;
        int notXilinx, notIP, external;
        const char* message;
    };
    const Case cases[] = {
        {1, 0, 0, 0, ""},
        {2, 1, 0, 0, "Not programming Xilinx.\n"},
        {3, 0, 1, 0, "Not changing IP Address. \n"},
        {4, 0, 0, 1, "Will use external BitFile Programming method.\n"},
        {9, 0, 0, 1, "Will use external BitFile Programming method.\n"},
    };
    for (const Case& c : cases) {
        gNotProgrammingXilinx = gNotChangingIPAddress = gExternalBitfileProgramming = 7;
        testing::internal::CaptureStdout();
        frontd::ApplyStartupMode(c.argc);
        EXPECT_EQ(testing::internal::GetCapturedStdout(), c.message);
        EXPECT_EQ(gNotProgrammingXilinx, c.notXilinx) << c.argc;
        EXPECT_EQ(gNotChangingIPAddress, c.notIP) << c.argc;
        EXPECT_EQ(gExternalBitfileProgramming, c.external) << c.argc;
    }
    gNotProgrammingXilinx = gNotChangingIPAddress = gExternalBitfileProgramming = 0;
}

TEST(FrontdFrameLoop, Bit16HighOnEverySixtiethPassAlsoWhenAPassThrows)
{
    kx9test::SimUnit unit;
    RecordingCard card;
    int counter = 0;
    std::vector<int> high;
    testing::internal::CaptureStdout();
    for (int pass = 1; pass <= 120; ++pass) {
        card.calls.clear();
        frontd::FramePass(card, counter, [pass] {
            if (pass % 7 == 0 || pass == 60)
                throw std::runtime_error("pass");
        });
        const std::vector<RegCall> w = card.Writes(0);
        ASSERT_EQ(w.size(), 1u);
        EXPECT_EQ(w[0].mask, 0x10000u);
        EXPECT_EQ(w[0].shift, 16u);
        if (w[0].value == 1)
            high.push_back(pass);
    }
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(high, (std::vector<int>{60, 120}));
    EXPECT_EQ(Count(out, "Exception.  Whoop-te-doo.\n"), 18u);
}

// frontd run in the background on a fresh unit (realtime interrupts) until the test ends.
class FrontdProgramTest : public testing::Test {
protected:
    FrontdProgramTest()
    {
        EXPECT_EQ(RunTool(KX9SIM_PATH, "create").status, 0);
        EXPECT_EQ(RunTool(KX9SIM_PATH, "irq mode realtime").status, 0);
    }
    ~FrontdProgramTest() override
    {
        if (pid > 0) {
            kill(pid, SIGTERM);
            waitpid(pid, nullptr, 0);
        }
    }
    void Start()
    {
        pid = kx9test::StartArgv({FRONTD_PATH}, root.Path() + "/frontd.log", root.Path() + "/frontd.log");
        ASSERT_GT(pid, 0);
    }
    // What the display shows once it holds every one of the texts (a wait bounded far beyond a
    // busy host's pace). frontd draws a page a window at a time, so a read may meet a page half
    // drawn: a test waits for all it checks.
    std::string WaitFor(const std::vector<std::string>& texts)
    {
        std::string shown;
        for (int i = 0; i < 6000; ++i) {
            shown = RunTool(KX9SIM_PATH, "display").output;
            if (std::all_of(texts.begin(), texts.end(),
                            [&shown](const std::string& t) { return shown.find(t) != std::string::npos; }))
                break;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return shown;
    }
    kx9test::TempRoot root;
    pid_t pid = -1;
};

TEST_F(FrontdProgramTest, BootsAFreshUnitToTheIOPageAndANextPressShowsOutputFormat)
{
    Start();
    std::string shown = WaitFor({"|IN  No Input", "|OUT No Input"});
    EXPECT_NE(shown.find("|IN  No Input"), std::string::npos) << shown;
    EXPECT_NE(shown.find("|OUT No Input"), std::string::npos) << shown;
    EXPECT_NE(shown.find("reverse off"), std::string::npos) << shown;
    // A press holds its button for a number of output frames, which a frontd starved by a busy
    // host can miss in real time: it is taken in lockstep, which frontd joins from its wait.
    EXPECT_EQ(RunTool(KX9SIM_PATH, "irq mode lockstep").status, 0);
    EXPECT_EQ(RunTool(KX9SIM_PATH, "press next").status, 0);
    EXPECT_EQ(RunTool(KX9SIM_PATH, "frames 4").status, 0);
    shown = RunTool(KX9SIM_PATH, "display").output;
    EXPECT_NE(shown.find("1.1  Output Format"), std::string::npos) << shown;
    kill(pid, SIGTERM);
    int status = 0;
    waitpid(pid, &status, 0);
    pid = -1;
    EXPECT_TRUE(WIFSIGNALED(status));
}

TEST_F(FrontdProgramTest, SafeBootShowsReverseVideo)
{
    std::filesystem::create_directories(root.Host("/usr/local/bin"));
    std::ofstream(root.Host("/usr/local/bin/lifeboat")) << "";
    Start();
    const std::string shown = WaitFor({"reverse on"});
    EXPECT_NE(shown.find("reverse on"), std::string::npos) << shown;
}

}  // namespace
