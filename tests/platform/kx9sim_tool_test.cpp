// The control tool as a person uses it: exit statuses and messages, `create` on a full filesystem,
// against planted links and concurrently, state files that are not regular files, the unit lock
// around read-modify-writes, and the start command keeping the unit.
#include "platform/paths.h"
#include "platform/sim/card_model.h"
#include "platform/sim/flash_model.h"
#include "tests/support/run_tool.h"
#include "tests/support/temp_root.h"

#include <fcntl.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <future>

using kx9test::RunTool;
using kx9test::ToolResult;
using testing::HasSubstr;

namespace {

namespace fs = std::filesystem;

// Both overloads run the tool built at KX9SIM_PATH; the cases with a blank inside one word (" 5",
// "5 ") use the vector form, so that each element reaches the tool as one argument.
ToolResult Kx9sim(const std::vector<std::string>& words) { return RunTool(KX9SIM_PATH, words); }
ToolResult Kx9sim(const std::string& args) { return RunTool(KX9SIM_PATH, args); }

// A file that cannot be opened gives an empty string, because the stream iterator then equals the
// end iterator at once.
std::string ReadAll(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Names in the unit folder other than the unit's own files: temporary files left behind.
std::vector<std::string> Leftovers()
{
    // Only names starting with '.' are collected, so a state file such as flash.bin or a link like
    // card.new never counts as left behind.
    std::vector<std::string> names;
    // With the error_code form, a missing unit folder gives an empty list instead of an exception.
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(plat::UnitDir(), ec))
        if (e.path().filename().string()[0] == '.')
            names.push_back(e.path().filename().string());
    return names;
}

// Every test of this fixture starts from a unit made by `create` under a fresh temporary root.
// _root is built before SetUp runs, so the create lands inside it.
class Kx9simTool : public testing::Test {
protected:
    // An ASSERT in SetUp ends the test before its body when create fails.
    void SetUp() override { ASSERT_EQ(Kx9sim("create").status, 0); }
    kx9test::TempRoot _root;
};

TEST_F(Kx9simTool, ExitStatusAndMessageOfEveryKindOfInvocation)
{
    // A Case holds the words passed, the expected exit status and the fragments that must each
    // appear in the output. In these cases, 0 is success and 2 is a usage error.
    struct Case {
        std::vector<std::string> words;
        int status;
        std::vector<std::string> fragments;
    };
    const Case cases[] = {
        {{"reg", "get", "50"}, 0, {"0x10207701"}},
        {{"help"},
         0,
         {"fault flash powercut N", "fault fpga never-ready|never-done|clear", "fault request NAME|all",
          "0xFC000000-0xFFFFFFFF", "TYPE 0-15", "reg get N"}},
        {{"-h"}, 0, {"fault window NAME"}},
        {{}, 2, {"usage: kx9sim [--root DIR] COMMAND"}},
        {{"bogus"}, 2, {"unknown command 'bogus' (one of: help create reg irq fault log input flash"}},
        {{"create", "now"}, 2, {"unexpected word 'now'"}},
        // Out of range is a usage error in every command.
        {{"reg", "get", "181"}, 2, {"register '181' is not a number in 0-180 or 10000-10255"}},
        {{"flash", "dump", "512"}, 2, {"sector '512'", "sector must be 0 to 511"}},
        {{"flash", "read", "0xFBFFFFFE"}, 2, {"address '0xFBFFFFFE'", "address must be even"}},
        {{"flash", "read", "0xFC000000", "0"}, 2, {"word count '0'"}},
        {{"irq", "fire", "16"}, 2, {"interrupt type '16' is not a number in 0-15"}},
        {{"reg", "set", "10000", "1"}, 2, {"register 10000 cannot be written"}},
        // Numbers are strict: no blanks, signs or trailing words.
        {{"reg", "get", " 5"}, 2, {"register ' 5'"}},
        {{"reg", "get", "5 "}, 2, {"register '5 '"}},
        {{"reg", "get", "0x"}, 2, {"register '0x'"}},
        {{"reg", "set", "5", "-1"}, 2, {"value '-1'"}},
        {{"reg", "get", "5", "6"}, 2, {"unexpected word '6'", "usage: kx9sim [--root DIR] reg get N"}},
        {{"fault", "flash", "powercut", "7", "8"},
         2,
         {"unexpected word '8'", "usage: kx9sim [--root DIR] fault flash"}},
        {{"flash", "stats", "now"}, 2, {"unexpected word 'now'"}},
        // Names list the valid ones.
        {{"reg", "peek", "5"}, 2, {"unknown form 'peek' (one of: get set)"}},
        {{"irq", "mode", "fast"}, 2, {"unknown mode 'fast' (one of: stopped instant manual realtime lockstep)"}},
        {{"fault", "bogus"}, 2, {"unknown word 'bogus' (one of: list clear request window open flash fpga"}},
        {{"fault", "window", "nope"},
         2,
         {"unknown window 'nope' (one of: framebuffers registers pciflash bcsr fpgaconfig)"}},
        {{"fault", "flash", "sometimes"}, 2, {"unknown fault 'sometimes' (one of: program erase busy powercut clear)"}},
        {{"fault", "fpga", "sometimes"}, 2, {"unknown fault 'sometimes' (one of: never-ready never-done clear)"}},
        {{"fault", "request", "read-register", "EWHAT"}, 2, {"ERRNO 'EWHAT'"}},
        {{"input", "sdi3", "1080i5994"}, 2, {"unknown input 'sdi3' (one of: sdi1 sdi2 analog ref"}},
        {{"flash", "erase"}, 2, {"unknown form 'erase' (one of: read dump stats)"}},
        {{"flash"}, 2, {"missing read, dump or stats"}},
        {{"gpi", "3", "open"}, 2, {"unknown input '3' (one of: 1 2)"}},
        {{"gpi", "1", "half"}, 2, {"unknown state 'half' (one of: open closed)"}},
        {{"psu", "0x100", "1"}, 2, {"STATUS1 '0x100' is not a number in 0-0xFF"}},
        {{"i2c", "bogus"}, 2, {"unknown form 'bogus' (one of: log)"}},
        {{"fault", "cpld", "program", "x"}, 2, {"N 'x' is not a number"}},
    };
    // Each word is bracketed, as in "[reg][get][ 5]", so a failure message shows blanks inside a
    // word.
    for (const Case& c : cases) {
        std::string line;
        for (const std::string& w : c.words)
            line += "[" + w + "]";
        const ToolResult r = Kx9sim(c.words);
        EXPECT_EQ(r.status, c.status) << line << "\n" << r.output;
        for (const std::string& f : c.fragments)
            EXPECT_THAT(r.output, HasSubstr(f)) << line;
    }

    // A failure (no unit there) is status 1 and names the prefix in use.
    kx9test::TempRoot empty;
    // `empty` is a second TempRoot made after the fixture's root, so the tool now looks where
    // create never ran. That is a plain failure, status 1, and the message must quote that root's
    // path.
    const ToolResult none = Kx9sim("reg get 0");
    EXPECT_EQ(none.status, 1);
    EXPECT_THAT(none.output, HasSubstr("no unit under '" + empty.Path() + "'"));
}

// KX9_ROOT is tried unset, empty and "/". For each, every command but help must exit 2 and name
// both ways of giving a root. The output must also not quote an empty value as ''.
TEST(Kx9simRoot, WithoutARootPrefixTheToolRefusesToRun)
{
    for (const char* root : {static_cast<const char*>(nullptr), "", "/"}) {
        // The TempRoot is made anew in each turn of the loop, so its destructor restores KX9_ROOT
        // before the next value is set.
        kx9test::TempRoot restore;  // puts KX9_ROOT back afterwards
        if (root)
            setenv("KX9_ROOT", root, 1);
        else
            unsetenv("KX9_ROOT");
        for (const char* args : {"", "create", "reg get 50"}) {
            const ToolResult r = Kx9sim(args);
            EXPECT_EQ(r.status, 2) << args;
            EXPECT_THAT(r.output, HasSubstr("--root")) << args;
            EXPECT_THAT(r.output, HasSubstr("KX9_ROOT")) << args;
            EXPECT_THAT(r.output, testing::Not(HasSubstr("''"))) << args;
        }
        EXPECT_EQ(Kx9sim("help").status, 0);
        // The other programs of the unit refuse too (the stand-in is built beside kx9sim).
        const std::string standin = fs::path(KX9SIM_PATH).parent_path() / "kx9standin";
        const ToolResult r = RunTool(standin, "");
        EXPECT_EQ(r.status, 2);
        EXPECT_THAT(r.output, HasSubstr("KX9_ROOT"));
    }
}

// One fault is set in each model, then `fault list` must print them in a fixed order by model, not
// in the order they were set. For example, the bcsr window fault, set fourth, comes first, and
// flash program comes before the powercut that was set before it.
TEST_F(Kx9simTool, FaultClearAndListCoverEveryModel)
{
    ASSERT_EQ(Kx9sim("fault flash powercut 7").status, 0);
    ASSERT_EQ(Kx9sim("fault flash program 3 2").status, 0);
    ASSERT_EQ(Kx9sim("fault fpga never-done").status, 0);
    ASSERT_EQ(Kx9sim("fault window bcsr").status, 0);
    ASSERT_EQ(Kx9sim("fault display busy 3").status, 0);
    ASSERT_EQ(Kx9sim("fault fpgaloadd 4").status, 0);
    ASSERT_EQ(Kx9sim("fault cpld never-done").status, 0);
    ASSERT_EQ(Kx9sim("fault i2c busy 3").status, 0);
    const ToolResult list = Kx9sim("fault list");
    EXPECT_EQ(list.status, 0);
    EXPECT_EQ(list.output,
              "window bcsr errno 12 skip 0 times 4294967295\n"
              "flash program at 3 times 2\n"
              "flash powercut at 7\n"
              "fpga never-done\n"
              "cpld never-done\n"
              "display busy 3\n"
              "fpgaloadd status 4\n"
              "i2c busy 3\n");

    // After one clear, the list is empty and the flash stats show every counter at zero. The fpga
    // report no longer mentions a fault.
    ASSERT_EQ(Kx9sim("fault clear").status, 0);
    EXPECT_EQ(Kx9sim("fault list").output, "");
    EXPECT_THAT(Kx9sim("flash stats").output,
                HasSubstr("faults: program-fail at 0 times 0, erase-fail at 0 times 0, busy 0 polls, powercut at 0\n"));
    EXPECT_THAT(Kx9sim("fpga").output, testing::Not(HasSubstr("fault")));
}

// Two setters of different flash faults run at once, and both faults must survive. If one read the
// state before the other wrote it and then wrote its own copy back, one fault would be lost.
// Twelve rounds give the race more chances to show.
TEST_F(Kx9simTool, ConcurrentFaultSettersLoseNothing)
{
    for (int round = 0; round < 12; ++round) {
        ASSERT_EQ(Kx9sim("fault clear").status, 0);
        auto a = std::async(std::launch::async, [] { return Kx9sim("fault flash program 3 2").status; });
        auto b = std::async(std::launch::async, [] { return Kx9sim("fault flash erase 5 4").status; });
        ASSERT_EQ(a.get(), 0);
        ASSERT_EQ(b.get(), 0);
        // The faults are read back through the library, not the tool, under the same root.
        plat::sim::FlashFaults f;
        ASSERT_TRUE(plat::sim::FlashGetFaults(&f));
        EXPECT_EQ(f.programFailAt, 3u) << "round " << round;
        EXPECT_EQ(f.eraseFailAt, 5u) << "round " << round;
    }
}

// Two creates race in each round. Both must succeed and leave a whole new unit: register 50 at its
// reset value, the top flash word erased and no dot-named temporary files.
TEST_F(Kx9simTool, ConcurrentCreatesEachMakeAWholeUnit)
{
    for (int round = 0; round < 5; ++round) {
        auto a = std::async(std::launch::async, [] { return Kx9sim("create"); });
        auto b = std::async(std::launch::async, [] { return Kx9sim("create"); });
        const ToolResult ra = a.get(), rb = b.get();
        ASSERT_EQ(ra.status, 0) << ra.output;
        ASSERT_EQ(rb.status, 0) << rb.output;
        EXPECT_EQ(Kx9sim("reg get 50").output, "0x10207701\n");
        EXPECT_EQ(Kx9sim("flash read 0xFFFFFFFE").output, "0xfffffffe: 0xffff\n");
        EXPECT_THAT(Leftovers(), testing::IsEmpty());
    }
}

// Links to a file outside the unit are planted at the state names and at the ".new" names. create
// must replace the links at state names with regular files, never write through them, and leave
// the links at other names in place.
TEST_F(Kx9simTool, CreateNeverWritesThroughAPlantedLink)
{
    const std::string target = _root.Path() + "/precious";
    std::ofstream(target) << "keep me";
    const std::string dir = plat::UnitDir();
    for (const char* name : {"card.new", "flash.bin.new", "flash.state.new", "card", "flash.bin", "unit"}) {
        fs::remove(dir + "/" + name);
        fs::create_symlink(target, dir + "/" + name);
    }
    const ToolResult r = Kx9sim("create");
    EXPECT_EQ(r.status, 0) << r.output;
    EXPECT_EQ(ReadAll(target), "keep me");
    // 7 is the length of "keep me", so the target was neither appended to nor cut short.
    EXPECT_EQ(fs::file_size(target), 7u);
    // The state files are regular files again; the links at other names are left alone.
    EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(dir + "/card")));
    EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(dir + "/flash.bin")));
    EXPECT_TRUE(fs::is_symlink(fs::symlink_status(dir + "/card.new")));

    // A link planted at a lock file is refused, not followed.
    fs::remove(dir + "/flash.lock");
    fs::create_symlink(target, dir + "/flash.lock");
    const ToolResult locked = Kx9sim("create");
    EXPECT_EQ(locked.status, 1);
    EXPECT_THAT(locked.output, HasSubstr("flash.lock"));
    EXPECT_EQ(ReadAll(target), "keep me");
    EXPECT_THAT(Leftovers(), testing::IsEmpty());
}

// Opening a FIFO for reading would wait for a writer. Each command must instead report the flash
// file as damaged at once and exit 1.
TEST_F(Kx9simTool, AStateFileThatIsNotARegularFileIsRefusedAtOnce)
{
    const std::string dir = plat::UnitDir();
    fs::remove(dir + "/flash.bin");
    ASSERT_EQ(mkfifo((dir + "/flash.bin").c_str(), 0600), 0);
    for (const char* args : {"flash read 0xFC000000", "flash dump 0", "fault flash powercut 3"}) {
        const ToolResult r = Kx9sim(args);
        EXPECT_EQ(r.status, 1) << args;
        EXPECT_THAT(r.output, HasSubstr("damaged")) << args;
    }
    // A card file cut short, and one replaced by a FIFO.
    ASSERT_EQ(truncate((dir + "/card").c_str(), 4096), 0);
    EXPECT_EQ(Kx9sim("reg get 50").status, 1);
    fs::remove(dir + "/card");
    ASSERT_EQ(mkfifo((dir + "/card").c_str(), 0600), 0);
    EXPECT_THAT(Kx9sim("fpga").output, HasSubstr("missing or damaged"));
    // create replaces them.
    EXPECT_EQ(Kx9sim("create").status, 0);
    EXPECT_EQ(Kx9sim("reg get 50").output, "0x10207701\n");
}

// Runs `create` on a filesystem of 8 MiB in a private mount namespace; skipped where the test may
// not mount one.
TEST(Kx9simSpace, CreateOnAFullFilesystemReportsNoSpaceAndLeavesNothing)
{
    // The root is made before fork, so the child uses the same path. The pipe carries the child's
    // report or skip reason back to the parent.
    kx9test::TempRoot root;
    int pipeFds[2];
    ASSERT_EQ(pipe(pipeFds), 0);
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    // Exit status 77 from the child means skip, with its reason written to the pipe first.
    if (pid == 0) {
        close(pipeFds[0]);
        auto skip = [&](const char* why) {
            (void)!write(pipeFds[1], why, strlen(why));
            _exit(77);
        };
        // The child gets its own mount table, and "/" is made recursively private, so the tmpfs
        // mounted next is not seen outside this process.
        if (unshare(CLONE_NEWNS) != 0)
            skip("no private mount namespace here (unshare refused)");
        if (mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
            skip("cannot make the mounts private");
        // An 8 MiB tmpfs mounted over the root's folder receives everything create writes. The
        // child then checks for status 1, a "no space" message, no leftovers and no unit.
        if (mount("tmpfs", root.Path().c_str(), "tmpfs", 0, "size=8m") != 0)
            skip("cannot mount a tmpfs");
        const ToolResult r = Kx9sim("create");
        bool ok = r.status == 1 && r.output.find("no space") != std::string::npos && Leftovers().empty() &&
                  !plat::UnitExists();
        const std::string report = "status " + std::to_string(r.status) + ": " + r.output;
        (void)!write(pipeFds[1], report.data(), report.size());
        // The child detaches the mount before it exits.
        umount2(root.Path().c_str(), MNT_DETACH);
        _exit(ok ? 0 : 1);
    }
    // The parent closes its own write end, so the read loop sees end of file once the child exits.
    // Otherwise the read would never return 0.
    close(pipeFds[1]);
    std::string said;
    char buffer[512];
    for (ssize_t n; (n = read(pipeFds[0], buffer, sizeof buffer)) > 0;)
        said.append(buffer, size_t(n));
    close(pipeFds[0]);
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status));
    // A child that could not mount makes the test a skip, not a failure, and reports why.
    if (WEXITSTATUS(status) == 77)
        GTEST_SKIP() << said;
    EXPECT_EQ(WEXITSTATUS(status), 0) << said;
}

// The word is written at file offset 0x3FE0000, which the tool reads at address 0xFFFE0000. That
// is the flash base 0xFC000000 plus 0x3FE0000. The bytes 0x12, 0x34 read back as 0x1234, high byte
// first.
TEST_F(Kx9simTool, TheStartCommandKeepsTheUnitAndItsFlashUnlessFresh)
{
    // The script runs as a child process and finds the built tool through KX9SIM.
    setenv("KX9SIM", KX9SIM_PATH, 1);
    const std::string script = std::string(KX9_SOURCE_DIR) + "/scripts/run-unit.sh";
    // A word programmed between two starts, as a program would leave it.
    const int fd = open((plat::UnitDir() + "/flash.bin").c_str(), O_WRONLY);
    ASSERT_GE(fd, 0);
    const unsigned char word[2] = {0x12, 0x34};
    ASSERT_EQ(pwrite(fd, word, 2, 0x3FE0000), 2);
    close(fd);
    // Two plain starts must each report "unit kept" and leave the programmed word in place.
    for (int run = 0; run < 2; ++run) {
        const ToolResult r = RunTool("/bin/bash", std::vector<std::string>{script});
        EXPECT_EQ(r.status, 0) << r.output;
        EXPECT_THAT(r.output, HasSubstr("unit kept"));
        EXPECT_EQ(Kx9sim("flash read 0xFFFE0000").output, "0xfffe0000: 0x1234\n");
    }
    // --fresh remakes the flash, so the word reads erased again. The misspelt --frsh is a usage
    // error with status 2.
    const ToolResult fresh = RunTool("/bin/bash", std::vector<std::string>{script, "--fresh"});
    EXPECT_EQ(fresh.status, 0) << fresh.output;
    EXPECT_EQ(Kx9sim("flash read 0xFFFE0000").output, "0xfffe0000: 0xffff\n");
    EXPECT_EQ(RunTool("/bin/bash", std::vector<std::string>{script, "--frsh"}).status, 2);
    // KX9SIM is removed so that later tests in this process do not see it.
    unsetenv("KX9SIM");
}

}  // namespace
