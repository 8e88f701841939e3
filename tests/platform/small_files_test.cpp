// The seam's one reader of small files and its one reader of /proc/PID/stat: what they read, what
// they refuse at once (a link, a FIFO, a folder planted where a file is expected), and the fields
// of a process's status line, whatever its name holds.
#include "platform/files.h"
#include "platform/program_pid.h"
#include "tests/support/temp_root.h"

#include <gtest/gtest.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <cerrno>
#include <csignal>
#include <filesystem>
#include <fstream>

namespace {

class SmallFilesTest : public testing::Test {
protected:
    SmallFilesTest() { std::filesystem::create_directories(root.Host("/var/run")); }
    kx9test::TempRoot root;
};

TEST_F(SmallFilesTest, ReadsARegularFileAndRefusesAnythingElseAtOnce)
{
    const std::string file = root.Host("/var/run/file");
    std::ofstream(file) << "4242\nmore";
    chmod(file.c_str(), 0640);
    mkfifo(root.Host("/var/run/fifo").c_str(), 0600);
    symlink(file.c_str(), root.Host("/var/run/link").c_str());
    struct Case {
        const char* name;
        size_t max;
        bool ok;
        int err;           // errno when refused
        std::string text;  // what was read
    };
    const Case cases[] = {
        {"file", 64, true, 0, "4242\nmore"}, {"file", 4, true, 0, "4242"},  // the rest is dropped
        {"missing", 64, false, ENOENT, ""},  {"link", 64, false, ELOOP, ""},
        {"fifo", 64, false, ENODEV, ""},     {"", 64, false, ENODEV, ""},  // the folder itself
    };
    for (const Case& c : cases) {
        std::string text = "old";
        mode_t mode = 0;
        errno = 0;
        const bool ok = plat::ReadSmallFile(root.Host("/var/run/") + c.name, &text, c.max, &mode);
        EXPECT_EQ(ok, c.ok) << c.name;
        if (ok) {
            EXPECT_EQ(text, c.text) << c.name;
            EXPECT_EQ(mode, 0640u) << c.name;
        } else {
            EXPECT_EQ(errno, c.err) << c.name;
        }
    }
}

// A pid file that someone replaced with a FIFO is refused at once: nothing waits for a writer.
TEST_F(SmallFilesTest, APidFileThatIsAFifoIsRefusedWithoutWaiting)
{
    ASSERT_EQ(mkfifo(root.Host("/var/run/snmpd.pid").c_str(), 0644), 0);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        alarm(10);
        pid_t pid = 0;
        _exit(plat::ReadPidFile("/var/run/snmpd.pid", &pid) ? 1 : 0);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status)) << "the reader still waited on the FIFO after 10 s (signal "
                                   << (WIFSIGNALED(status) ? WTERMSIG(status) : 0) << ")";
    EXPECT_EQ(WIFEXITED(status) ? WEXITSTATUS(status) : -1, 0);
}

// The fields come after the last ')': a process may call itself anything, brackets and blanks too.
TEST(ProcStatTest, ReadsStateParentAndTimesWhateverTheProcessIsCalled)
{
    plat::ProcStat self;
    ASSERT_TRUE(plat::ReadProcStat(getpid(), &self));
    EXPECT_EQ(self.state, 'R');
    EXPECT_EQ(self.parent, getppid());
    EXPECT_GT(self.startTicks, 0u);

    int ready[2];
    ASSERT_EQ(pipe(ready), 0);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        prctl(PR_SET_NAME, "a) (b Z 7 9");
        (void)!write(ready[1], "x", 1);
        pause();
        _exit(0);
    }
    char byte;
    ASSERT_EQ(read(ready[0], &byte, 1), 1);
    plat::ProcStat named;
    ASSERT_TRUE(plat::ReadProcStat(child, &named));
    EXPECT_NE(named.state, 'Z');
    EXPECT_EQ(named.parent, getpid());
    EXPECT_GE(named.startTicks, self.startTicks);

    // Ended but not reaped: a zombie; reaped: no such process.
    kill(child, SIGKILL);
    siginfo_t info{};
    ASSERT_EQ(waitid(P_PID, child, &info, WEXITED | WNOWAIT), 0);
    plat::ProcStat zombie;
    ASSERT_TRUE(plat::ReadProcStat(child, &zombie));
    EXPECT_EQ(zombie.state, 'Z');
    waitpid(child, nullptr, 0);
    EXPECT_FALSE(plat::ReadProcStat(child, &zombie));
    EXPECT_FALSE(plat::ReadProcStat(0, &zombie));
    close(ready[0]);
    close(ready[1]);
}

}  // namespace
