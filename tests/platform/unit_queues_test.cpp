// Units side by side on one machine: the queue keys a root claims at `create` and at every open,
// the queues a root removes when it ends, the lock of its opens, and the temporary files of a
// create that was killed.
#include "platform/clock.h"
#include "platform/paths.h"
#include "platform/queues.h"
#include "tests/support/run_tool.h"
#include "tests/support/shared_keys.h"
#include "tests/support/temp_root.h"

#include <fcntl.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/ipc.h>
#include <sys/msg.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>

using kx9test::ForceOntoKeysOf;
using kx9test::RunTool;
using testing::HasSubstr;

namespace {

namespace fs = std::filesystem;

key_t KeyOfFile(const std::string& path) { return ftok(path.c_str(), 0); }

bool QueueExists(int id)
{
    struct msqid_ds ds {};
    return msgctl(id, IPC_STAT, &ds) == 0;
}

// A pid that no process has: a child that has ended and been reaped.
pid_t DeadPid()
{
    const pid_t pid = fork();
    if (pid == 0)
        _exit(0);
    waitpid(pid, nullptr, 0);
    return pid;
}

TEST(UnitQueues, TwoRootsForcedOntoOneKeyGetDifferentKeysAfterCreate)
{
    kx9test::TempRoot a;
    ASSERT_EQ(RunTool(KX9SIM_PATH, {"--root", a.Path(), "create"}).status, 0);
    kx9test::TempRoot b;
    ForceOntoKeysOf(a, b);
    const kx9test::ToolResult r = RunTool(KX9SIM_PATH, {"--root", b.Path(), "create"});
    ASSERT_EQ(r.status, 0) << r.output;
    for (const char* keyFile : plat::kUnitQueueKeyFiles) {
        const key_t keyA = KeyOfFile(a.Host(keyFile));
        const key_t keyB = KeyOfFile(b.Host(keyFile));
        EXPECT_NE(keyA, keyB) << keyFile;
        // Each root has its own queue under its key, and a second create keeps the key it has.
        EXPECT_GE(msgget(keyA, 0), 0) << keyFile;
        EXPECT_GE(msgget(keyB, 0), 0) << keyFile;
        EXPECT_NE(msgget(keyA, 0), msgget(keyB, 0)) << keyFile;
    }
    std::map<std::string, key_t> before;
    for (const char* keyFile : plat::kUnitQueueKeyFiles)
        before[keyFile] = KeyOfFile(b.Host(keyFile));
    ASSERT_EQ(RunTool(KX9SIM_PATH, {"--root", b.Path(), "create"}).status, 0);
    for (const char* keyFile : plat::kUnitQueueKeyFiles)
        EXPECT_EQ(KeyOfFile(b.Host(keyFile)), before[keyFile]) << keyFile;
    // No spare inode is left beside the key files.
    for (const auto& e : fs::directory_iterator(b.Host("/usr/local/bin")))
        EXPECT_NE(e.path().filename().string()[0], '.') << e.path();
}

TEST(UnitQueues, ARootNeverOpensAnotherRootsQueueAndRemovesOnlyItsOwn)
{
    kx9test::TempRoot a;
    for (const char* keyFile : plat::kUnitQueueKeyFiles)
        ASSERT_GE(plat::OpenQueue(keyFile, 0660), 0);
    const int queueOfA = plat::OpenQueue(plat::kUnitQueueKeyFiles[0], 0660);
    int queueOfB = -1;
    {
        kx9test::TempRoot b;
        ForceOntoKeysOf(a, b);
        // b's key file names a's key, whose queue is not in b's record: b's key file gets a new
        // inode, and b a queue of its own.
        queueOfB = plat::OpenQueue(plat::kUnitQueueKeyFiles[0], 0660);
        ASSERT_GE(queueOfB, 0);
        EXPECT_NE(queueOfB, queueOfA);
        EXPECT_NE(KeyOfFile(b.Host(plat::kUnitQueueKeyFiles[0])), KeyOfFile(a.Host(plat::kUnitQueueKeyFiles[0])));
    }
    EXPECT_TRUE(QueueExists(queueOfA));
    EXPECT_FALSE(QueueExists(queueOfB));
}

// The root of this object is the current one (KX9_ROOT) while it lives.
class InRoot {
public:
    explicit InRoot(const kx9test::TempRoot& root) : _previous(std::getenv("KX9_ROOT") ? std::getenv("KX9_ROOT") : "")
    {
        setenv("KX9_ROOT", root.Path().c_str(), 1);
    }
    ~InRoot() { setenv("KX9_ROOT", _previous.c_str(), 1); }
    InRoot(const InRoot&) = delete;
    InRoot& operator=(const InRoot&) = delete;

private:
    std::string _previous;
};

// Root a's queues vanish (an ipcrm; a host reboot keeps the key files but not the queues), and
// root b, whose key files name the same keys, creates its queues on them meanwhile. A line of a's
// record that names b's queue by key and identifier is from a boot before (the kernel hands the
// identifiers out again after a reboot) or is none at all: either way a's next open never takes
// b's queue, and the end of a never removes it.
TEST(UnitQueues, AQueueAnotherRootMadeOnTheKeyOfAVanishedQueueIsNeverOpenedNorRemoved)
{
    for (const bool recordOfTheBootBefore : {false, true}) {
        SCOPED_TRACE(recordOfTheBootBefore ? "a's record names b's queue with the boot before" : "after an ipcrm");
        const char* keyFile = plat::kUnitQueueKeyFiles[0];
        kx9test::TempRoot a;
        for (const char* k : plat::kUnitQueueKeyFiles) {
            const int vanished = plat::OpenQueue(k, 0660);
            ASSERT_GE(vanished, 0);
            ASSERT_EQ(msgctl(vanished, IPC_RMID, nullptr), 0);
        }
        kx9test::TempRoot b;
        ForceOntoKeysOf(a, b);
        const int queueOfB = plat::OpenQueue(keyFile, 0660);
        ASSERT_GE(queueOfB, 0);
        ASSERT_EQ(KeyOfFile(b.Host(keyFile)), KeyOfFile(a.Host(keyFile)));  // the free key, claimed by b
        if (recordOfTheBootBefore)
            std::ofstream(a.Host(plat::kQueueRecordPath), std::ios::app)
                << KeyOfFile(b.Host(keyFile)) << " " << queueOfB << " 00000000-0000-0000-0000-000000000000\n";
        {
            InRoot inA(a);
            const int reopened = plat::OpenQueue(keyFile, 0660);
            ASSERT_GE(reopened, 0);
            EXPECT_NE(reopened, queueOfB);
            EXPECT_NE(KeyOfFile(a.Host(keyFile)), KeyOfFile(b.Host(keyFile)));
            EXPECT_EQ(msgget(KeyOfFile(a.Host(keyFile)), 0), reopened);
            EXPECT_EQ(plat::OpenQueue(keyFile, 0660), reopened);  // a's own from now on
            EXPECT_EQ(plat::OpenQueue(keyFile, 0660), reopened);
        }
        EXPECT_EQ(plat::RemoveRecordedQueues(a.Path()), 1);  // the one a made again
        EXPECT_TRUE(QueueExists(queueOfB));
        EXPECT_EQ(msgget(KeyOfFile(b.Host(keyFile)), 0), queueOfB);
    }
}

// The opens and claims of a root take turns under its queue lock. A lock that another process
// holds for longer than the bound (10 s of the clock seam) fails the open or the claim, which says
// so: nothing goes on without the lock. An open that only tries the lock (a loop that must go on)
// fails at once, without a wait and without a line (its caller reports it), and opens the queue
// once the lock is free.
TEST(UnitQueues, AnOpenOrAClaimWhoseQueueLockStaysTakenFailsAndSaysSo)
{
    kx9test::TempRoot root;
    fs::create_directories(root.Host("/var/run"));
    const int held = open((root.Host(plat::kQueueRecordPath) + ".lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    ASSERT_GE(held, 0);
    ASSERT_EQ(flock(held, LOCK_EX), 0);
    plat::CSteppedClock clock;  // the bound runs out without real waiting
    plat::SetClock(&clock);
    testing::internal::CaptureStderr();
    errno = 0;
    const int id = plat::OpenQueue(plat::kUnitQueueKeyFiles[0], 0660);
    const int err = errno;
    const std::string said = testing::internal::GetCapturedStderr();
    std::string error;
    const bool claimed = plat::ClaimQueue(plat::kUnitQueueKeyFiles[1], 0660, &error);
    const uint64_t slept = clock.SleptNs();
    testing::internal::CaptureStderr();
    errno = 0;
    const int tried = plat::OpenQueue(plat::kUnitQueueKeyFiles[0], 0660, plat::QueueLockWait::kTry);
    const int triedErr = errno;
    const std::string triedSaid = testing::internal::GetCapturedStderr();
    const uint64_t triedSlept = clock.SleptNs() - slept;
    plat::SetClock(nullptr);
    close(held);
    EXPECT_EQ(id, -1);
    EXPECT_EQ(err, ETIMEDOUT);
    EXPECT_THAT(said, HasSubstr("kx9_queues.lock was not free within 10 s"));
    EXPECT_THAT(said, HasSubstr("the queue of /usr/local/bin/frontd.elf is not opened"));
    EXPECT_FALSE(claimed);
    EXPECT_THAT(error, HasSubstr("kx9_queues.lock was not free within 10 s"));
    EXPECT_EQ(tried, -1);
    EXPECT_EQ(triedErr, EBUSY);
    EXPECT_EQ(triedSaid, "");
    EXPECT_EQ(triedSlept, 0u);
    for (const char* keyFile : plat::kUnitQueueKeyFiles)
        EXPECT_FALSE(fs::exists(root.Host(keyFile))) << keyFile;
    EXPECT_FALSE(fs::exists(root.Host(plat::kQueueRecordPath)));
    const int opened = plat::OpenQueue(plat::kUnitQueueKeyFiles[0], 0660, plat::QueueLockWait::kTry);
    EXPECT_GE(opened, 0);
    EXPECT_EQ(msgget(KeyOfFile(root.Host(plat::kUnitQueueKeyFiles[0])), 0), opened);
}

TEST(UnitQueues, CreateRemovesTheTemporaryFilesOfAKilledCreateOnly)
{
    kx9test::TempRoot root;
    ASSERT_EQ(RunTool(KX9SIM_PATH, "create").status, 0);
    const std::string dir = plat::UnitDir();
    const std::string dead = dir + "/.flash.bin." + std::to_string(DeadPid()) + ".aB3dE9";
    const std::string alive = dir + "/.flash.bin." + std::to_string(getpid()) + ".Zx8yW7";
    const std::string other = dir + "/.keep.me";
    for (const std::string& path : {dead, alive, other})
        std::ofstream(path) << "left";
    const kx9test::ToolResult r = RunTool(KX9SIM_PATH, "create");
    ASSERT_EQ(r.status, 0) << r.output;
    EXPECT_FALSE(fs::exists(dead));
    EXPECT_TRUE(fs::exists(alive));  // its creator still runs: it may be at work
    EXPECT_TRUE(fs::exists(other));  // not named as a create names its files
}

}  // namespace
