// Units side by side on one machine: the queue keys a unit claims at `create`, the queues a root
// removes when it ends, and the temporary files of a create that was killed.
#include "platform/paths.h"
#include "platform/queues.h"
#include "tests/support/run_tool.h"
#include "tests/support/temp_root.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/ipc.h>
#include <sys/msg.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <filesystem>
#include <fstream>
#include <map>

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

// Makes every key file of `to` a hard link of the same key file of `from`: both roots then name
// the same keys, as two roots whose key files' inodes agree in their low 16 bits do.
void ForceOntoKeysOf(const kx9test::TempRoot& from, const kx9test::TempRoot& to)
{
    fs::create_directories(to.Host("/usr/local/bin"));
    for (const char* keyFile : plat::kUnitQueueKeyFiles) {
        fs::remove(to.Host(keyFile));
        ASSERT_EQ(link(from.Host(keyFile).c_str(), to.Host(keyFile).c_str()), 0) << keyFile;
        ASSERT_EQ(KeyOfFile(to.Host(keyFile)), KeyOfFile(from.Host(keyFile)));
    }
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

TEST(UnitQueues, ARootThatEndsRemovesItsOwnQueuesAndLeavesAnotherRootsAlone)
{
    kx9test::TempRoot a;
    for (const char* keyFile : plat::kUnitQueueKeyFiles)
        ASSERT_GE(plat::OpenQueue(keyFile, 0660), 0);
    const int queueOfA = plat::OpenQueue(plat::kUnitQueueKeyFiles[0], 0660);
    int queueOfB = -1;
    {
        kx9test::TempRoot b;
        ForceOntoKeysOf(a, b);
        // b shares a's key through its key file, so its program opens a's queue; its other
        // queue is its own.
        EXPECT_EQ(plat::OpenQueue(plat::kUnitQueueKeyFiles[0], 0660), queueOfA);
        fs::remove(b.Host(plat::kUnitQueueKeyFiles[1]));
        queueOfB = plat::OpenQueue(plat::kUnitQueueKeyFiles[1], 0660);
        ASSERT_GE(queueOfB, 0);
        EXPECT_NE(KeyOfFile(b.Host(plat::kUnitQueueKeyFiles[1])), KeyOfFile(a.Host(plat::kUnitQueueKeyFiles[1])));
    }
    EXPECT_TRUE(QueueExists(queueOfA));
    EXPECT_FALSE(QueueExists(queueOfB));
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
