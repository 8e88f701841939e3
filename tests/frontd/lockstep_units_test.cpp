// frontd beside other units and tools: a queue removed under it (as the end of another root that
// shared its key once removed it) is opened again within a few frames, never as another unit's
// queue, and while it cannot be that is said once a second; `kx9sim create` leaves a unit with a
// running frontd alone; each line of frontd's log carries its time. The start command on a unit,
// again and again, and `kx9sim remove`, which leaves nothing of a unit behind and nothing of another
// unit (the original of a copy) touched.
#include "pantry/queue/cfgmgr_messages.h"
#include "platform/paths.h"
#include "platform/program_pid.h"
#include "platform/queues.h"
#include "tests/frontd/lockstep_fixture.h"
#include "tests/support/log_time.h"
#include "tests/support/run_tool.h"
#include "tests/support/shared_keys.h"

#include <fcntl.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/msg.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

using kx9test::RunTool;
using testing::HasSubstr;
using testing::Not;

size_t Count(const std::string& text, const std::string& what)
{
    size_t n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
        ++n;
    return n;
}

std::string ReadFile(const std::string& path)
{
    std::ifstream in(path);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

TEST_F(LockstepFrontdTest, QueuesRemovedUnderFrontdAreBackWithinAFewFramesAndAnswerAGet)
{
    Start();
    Frames(1);
    for (cfgmsg::Queue q : {cfgmsg::Queue::ConfigMgr, cfgmsg::Queue::WebUI, cfgmsg::Queue::Captioning}) {
        const int id = msgget(cfgmsg::QueueKey(q), 0);
        ASSERT_GE(id, 0) << cfgmsg::QueueName(q);
        ASSERT_EQ(msgctl(id, IPC_RMID, nullptr), 0);
    }
    Frames(3);
    const int requests = msgget(cfgmsg::QueueKey(cfgmsg::Queue::ConfigMgr), 0);
    const int replies = msgget(cfgmsg::QueueKey(cfgmsg::Queue::WebUI), 0);
    ASSERT_GE(requests, 0) << "frontd did not make ConfigMgrQ again";
    ASSERT_GE(replies, 0) << "frontd did not make WebUIQ again";
    cfgmsg::SimpleRequest get;
    get.paramID = 0x02010000;  // Video Input
    get.requestID = 4242;
    ASSERT_TRUE(cfgmsg::Send(requests, cfgmsg::CFG_REQUEST_GET_PARAM, get));
    Frames(2);
    cfgmsg::Reply reply;
    ASSERT_TRUE(cfgmsg::Receive(replies, cfgmsg::CFG_REPLY_GET_PARAM, &reply));
    EXPECT_EQ(reply.requestID, 4242u);
    EXPECT_EQ(reply.paramID, 0x02010000u);
    const std::string log = ReadFile(root.Path() + "/frontd.log");
    EXPECT_EQ(Count(log, "frontd: ConfigMgrQ was removed; opened it again"), 1u) << log;
    EXPECT_EQ(Count(log, "frontd: WebUIQ was removed; opened it again"), 1u) << log;
    EXPECT_EQ(Count(log, "frontd: CaptioningQ was removed; opened it again"), 1u) << log;
    EXPECT_THAT(log, Not(HasSubstr("EXITING PROCESS")));
}

// `kx9sim frames N` on the unit of that root.
void FramesOf(const kx9test::TempRoot& unit, unsigned long n)
{
    const kx9test::ToolResult r = RunTool(KX9SIM_PATH, {"--root", unit.Path(), "frames", std::to_string(n)});
    ASSERT_EQ(r.status, 0) << r.output;
}

// The queue of the root's key file, or -1.
int QueueOf(const kx9test::TempRoot& unit, cfgmsg::Queue q)
{
    return msgget(ftok(unit.Host(cfgmsg::KeyPath(q)).c_str(), 0), 0);
}

// Unit a's queues vanish (a host reboot keeps the key files but not the queues; an ipcrm), and
// unit b, whose key files name the same keys, is made and started meanwhile, taking the keys that
// have come free. a's frontd opens its queues again on keys of its own: a get sent to either unit
// is answered by that unit's frames only, and on its own WebUIQ.
TEST_F(LockstepFrontdTest, AUnitWhoseQueuesVanishedNeverServesTheQueuesOfAUnitMadeOnItsKeys)
{
    using cfgmsg::Queue;
    Start();
    Frames(1);
    for (Queue q : {Queue::ConfigMgr, Queue::WebUI, Queue::Captioning})
        ASSERT_EQ(msgctl(QueueOf(root, q), IPC_RMID, nullptr), 0) << cfgmsg::QueueName(q);
    kx9test::TempRoot b;
    kx9test::ForceOntoKeysOf(root, b);
    ASSERT_EQ(RunTool(KX9SIM_PATH, "create").status, 0);
    ASSERT_EQ(RunTool(KX9SIM_PATH, "irq mode lockstep").status, 0);
    const pid_t frontdOfB = kx9test::StartArgv({FRONTD_PATH}, b.Path() + "/frontd.log", b.Path() + "/frontd.log");
    ASSERT_GT(frontdOfB, 0);
    FramesOf(b, 1);
    for (Queue q : {Queue::ConfigMgr, Queue::WebUI, Queue::Captioning}) {
        ASSERT_EQ(ftok(b.Host(cfgmsg::KeyPath(q)).c_str(), 0), ftok(root.Host(cfgmsg::KeyPath(q)).c_str(), 0));
        ASSERT_GE(QueueOf(b, q), 0) << cfgmsg::QueueName(q);
    }

    FramesOf(root, 3);  // a's frontd finds its queues gone and opens them again
    for (Queue q : {Queue::ConfigMgr, Queue::WebUI, Queue::Captioning}) {
        EXPECT_NE(ftok(root.Host(cfgmsg::KeyPath(q)).c_str(), 0), ftok(b.Host(cfgmsg::KeyPath(q)).c_str(), 0))
            << cfgmsg::QueueName(q);
        EXPECT_GE(QueueOf(root, q), 0) << cfgmsg::QueueName(q);
        EXPECT_NE(QueueOf(root, q), QueueOf(b, q)) << cfgmsg::QueueName(q);
    }
    auto sendGet = [](const kx9test::TempRoot& unit, uint32_t requestID) {
        cfgmsg::SimpleRequest get;
        get.paramID = 0x02010000;  // Video Input
        get.requestID = requestID;
        EXPECT_TRUE(cfgmsg::Send(QueueOf(unit, Queue::ConfigMgr), cfgmsg::CFG_REQUEST_GET_PARAM, get));
    };
    // The request IDs of the replies waiting on the unit's WebUIQ.
    auto replies = [](const kx9test::TempRoot& unit) {
        std::vector<uint32_t> ids;
        cfgmsg::Reply reply;
        while (cfgmsg::Receive(QueueOf(unit, Queue::WebUI), cfgmsg::CFG_REPLY_GET_PARAM, &reply))
            ids.push_back(reply.requestID);
        return ids;
    };
    sendGet(b, 1);
    sendGet(root, 2);
    FramesOf(root, 2);
    EXPECT_EQ(replies(root), std::vector<uint32_t>{2});
    EXPECT_EQ(replies(b), std::vector<uint32_t>{});
    FramesOf(b, 2);
    EXPECT_EQ(replies(b), std::vector<uint32_t>{1});
    EXPECT_EQ(replies(root), std::vector<uint32_t>{});
    kill(frontdOfB, SIGTERM);
    waitpid(frontdOfB, nullptr, 0);
    EXPECT_EQ(Count(ReadFile(root.Path() + "/frontd.log"), "frontd: ConfigMgrQ was removed; opened it again"), 1u);
}

// While a queue is gone and cannot be opened again (its key file here a link to nowhere), frontd
// says so once a second, and its repeated failures too: with ConfigMgrQ gone, nothing can be
// received; with WebUIQ gone, every reply fails (a get each frame here). Ten seconds of the unit's
// time print about ten lines of each, not one at every frame. Once the key file is back, the queue
// is opened again within a second, with one line, and a get is answered.
TEST_F(LockstepFrontdTest, AQueueThatCannotBeOpenedAgainIsReportedOnceASecondNotAtEveryFrame)
{
    using cfgmsg::Queue;
    struct Case {
        Queue lost;
        unsigned gets;  // sent to ConfigMgrQ before the frames: one is taken each frame
        const char* repeated;
    };
    const Case cases[] = {
        {Queue::ConfigMgr, 0, "msgrcv() of the stream header"},
        {Queue::WebUI, 300, "msgsnd() call failed for CFG_REQUEST_GET_PARAM"},
    };
    const std::string log = root.Path() + "/frontd.log";
    Start();
    Frames(1);
    for (const Case& c : cases) {
        const std::string name = cfgmsg::QueueName(c.lost);
        SCOPED_TRACE(name + " gone");
        const std::string keyFile = root.Host(cfgmsg::KeyPath(c.lost));
        const size_t before = ReadFile(log).size();
        ASSERT_EQ(msgctl(QueueOf(root, c.lost), IPC_RMID, nullptr), 0);
        ASSERT_TRUE(std::filesystem::remove(keyFile));
        ASSERT_EQ(symlink(root.Host("/nowhere").c_str(), keyFile.c_str()), 0);
        cfgmsg::SimpleRequest get;
        get.paramID = 0x02010000;
        for (unsigned i = 0; i < c.gets; ++i)
            ASSERT_TRUE(cfgmsg::Send(QueueOf(root, Queue::ConfigMgr), cfgmsg::CFG_REQUEST_GET_PARAM, get));
        Frames(300);  // ten seconds at 29.97 frames a second
        const std::string during = ReadFile(log).substr(before);
        const size_t cannot = Count(during, "frontd: " + name + " (queue ");
        EXPECT_GE(cannot, 10u) << during;
        EXPECT_LE(cannot, 12u) << during;
        EXPECT_LE(Count(during, c.repeated), 12u) << during;
        EXPECT_LE(Count(during, "\n"), 25u) << during;

        ASSERT_TRUE(std::filesystem::remove(keyFile));
        Frames(31);
        EXPECT_EQ(Count(ReadFile(log).substr(before), "frontd: " + name + " was removed; opened it again"), 1u);
        const kx9test::ToolResult r = Client({"get", "0x02010000"});
        EXPECT_EQ(r.status, 0) << r.output;
    }
}

// Another process of the unit that holds the queue lock (a hung kx9sim, or portald in the middle
// of an open; here the test) never holds up frontd's frames: with ConfigMgrQ removed under it,
// frontd only tries the lock, goes on with its frames (a press moves the panel) and says so once a
// second; once the lock is free the queue is opened again and a get is answered. The frames are
// waited for with a bound far beyond their pace: a frame loop that waited for the lock would wait
// out 120 s of host time (the lockstep bound of a peer's wait) at every try.
TEST_F(LockstepFrontdTest, AQueueLockHeldByAnotherProcessNeverHoldsUpTheFrames)
{
    const std::string log = root.Path() + "/frontd.log";
    Start();
    Frames(1);
    const std::string before = RunTool(KX9SIM_PATH, "display").output;
    const size_t logBefore = ReadFile(log).size();
    const int lock = open(root.Host(std::string(plat::kQueueRecordPath) + ".lock").c_str(), O_RDWR | O_CLOEXEC);
    ASSERT_GE(lock, 0);
    ASSERT_EQ(flock(lock, LOCK_EX), 0);
    ASSERT_EQ(msgctl(QueueOf(root, cfgmsg::Queue::ConfigMgr), IPC_RMID, nullptr), 0);
    ASSERT_EQ(RunTool(KX9SIM_PATH, "press next 2").status, 0);
    const std::string out = root.Path() + "/frames.out";
    const pid_t frames = kx9test::StartArgv({KX9SIM_PATH, "frames", "31"}, out, out);  // a second of frames
    ASSERT_GT(frames, 0);
    int status = -1;
    bool ran = false;
    for (int i = 0; i < 6000 && !ran; ++i) {
        ran = waitpid(frames, &status, WNOHANG) == frames;
        if (!ran)
            usleep(10000);
    }
    const std::string shown = RunTool(KX9SIM_PATH, "display").output;
    close(lock);  // from here a frontd that waits for the lock goes on
    if (!ran)
        waitpid(frames, &status, 0);
    ASSERT_TRUE(ran) << "31 frames did not run within 60 s while another process held the queue lock";
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << ReadFile(out);
    EXPECT_NE(shown, before);
    const std::string during = ReadFile(log).substr(logBefore);
    const size_t said = Count(during, "frontd: ConfigMgrQ (queue ");
    EXPECT_GE(said, 1u) << during;
    EXPECT_LE(said, 2u) << during;
    EXPECT_EQ(Count(during, "the queue lock is held by another process of the unit"), said) << during;
    EXPECT_THAT(during, Not(HasSubstr("was not free within"))) << during;

    Frames(31);
    EXPECT_EQ(Count(ReadFile(log).substr(logBefore), "frontd: ConfigMgrQ was removed; opened it again"), 1u);
    const kx9test::ToolResult r = Client({"get", "0x02010000"});
    EXPECT_EQ(r.status, 0) << r.output;
}

// Each line of frontd's log begins with its time, "2026-12-15 09:13:06.123 ": the wall clock of
// the unit, which in lockstep is the simulated one (a minute of frames is a minute in the log,
// however fast the host ran them). The copy of frontd's failure log on standard error too: here
// its count of messages no one reads, taken off ConfigMgrQ. (frontd leaves the IP settings alone
// here: the programs that apply them write lines of their own into the same file.)
TEST_F(LockstepFrontdTest, EachLineOfTheLogBeginsWithTheUnitsTime)
{
    const std::string log = root.Path() + "/frontd.log";
    const std::string counted = "ConfigMgrQ: took off messages of types no request reads";
    // The seconds of the time at the head of the last line that holds `what`.
    auto secondsOfLast = [&](const std::string& what) {
        const std::string text = ReadFile(log);
        const size_t at = text.rfind(what);
        const size_t line = at == std::string::npos ? 0 : text.rfind('\n', at) + 1;
        struct tm local {};
        local.tm_isdst = -1;
        if (at == std::string::npos || strptime(text.c_str() + line, "%Y-%m-%d %H:%M:%S", &local) == nullptr)
            return time_t(-1);
        return mktime(&local);
    };
    auto unread = [&] {
        const uint8_t body[4] = {};
        ASSERT_TRUE(cfgmsg::SendBody(QueueOf(root, cfgmsg::Queue::ConfigMgr), 99, body, sizeof body));
        Frames(2);
    };
    pid = kx9test::StartArgv({FRONTD_PATH, "keep", "network"}, log, log);
    ASSERT_GT(pid, 0);
    Frames(1);
    unread();
    const time_t first = secondsOfLast(counted);
    Frames(1800);  // a minute at 29.97 frames a second
    unread();
    const time_t second = secondsOfLast(counted);
    Stop();
    const std::string text = ReadFile(log);
    EXPECT_EQ(Count(text, counted), 2u) << text;
    EXPECT_EQ(kx9test::LinesWithoutLogTime(text), "") << text;
    ASSERT_NE(first, time_t(-1));
    EXPECT_GE(second - first, 59) << text;
    EXPECT_LE(second - first, 62) << text;
}

TEST_F(LockstepFrontdTest, CreateUnderARunningFrontdIsRefusedNamingItsPidAndChangesNothing)
{
    Start();
    Frames(1);
    const std::string shown = RunTool(KX9SIM_PATH, "display").output;
    auto inodes = [] {
        std::string list;
        for (const char* name : {"card", "flash.bin", "flash.state", "cpld.bin", "display", "panel", "unit"}) {
            struct stat st {};
            stat((plat::UnitDir() + "/" + name).c_str(), &st);
            list += std::string(name) + "=" + std::to_string(st.st_ino) + " ";
        }
        return list;
    };
    const std::string before = inodes();
    const kx9test::ToolResult r = RunTool(KX9SIM_PATH, "create");
    EXPECT_EQ(r.status, 1) << r.output;
    EXPECT_THAT(r.output,
                HasSubstr("create refused: frontd (pid " + std::to_string(pid) + ") of this unit is running"));
    EXPECT_EQ(inodes(), before);
    Frames(1);
    EXPECT_EQ(RunTool(KX9SIM_PATH, "display").output, shown);
}

// A pid that no process has: a child that has ended and been reaped.
pid_t DeadPid()
{
    const pid_t child = fork();
    if (child == 0)
        _exit(0);
    waitpid(child, nullptr, 0);
    return child;
}

// Waits (bounded, 30 s) until the process is gone (or a zombie: it is not a child of the test).
bool WaitGone(pid_t pid)
{
    for (int i = 0; i < 3000; ++i) {
        if (plat::ProcessGoneSince(pid, time(nullptr)))
            return true;
        usleep(10000);
    }
    return false;
}

std::string PidFile(const kx9test::TempRoot& root, const std::string& name)
{
    std::string text = ReadFile(root.Host("/var/run/" + name + ".pid"));
    while (!text.empty() && text.back() == '\n')
        text.pop_back();
    return text;
}

// The pid a pid file's text names, or -1.
pid_t PidOf(const std::string& text)
{
    char* end = nullptr;
    const long pid = std::strtol(text.c_str(), &end, 10);
    return end != text.c_str() && *end == '\0' && pid > 1 ? pid_t(pid) : -1;
}

// The programs a test started, or had a script start, each ended by its pid when the test ends,
// however it ends: a failed check leaves nothing running.
class StopAtEnd {
public:
    void Add(pid_t pid)
    {
        if (pid > 1)
            _pids.push_back(pid);
    }
    ~StopAtEnd()
    {
        for (pid_t pid : _pids) {
            if (!plat::ProcessGoneSince(pid, time(nullptr)) && kill(pid, SIGKILL) == 0)
                WaitGone(pid);
            waitpid(pid, nullptr, WNOHANG);  // reaps the test's own children
        }
    }

private:
    std::vector<pid_t> _pids;
};

// A fresh unit the start command can run on: portald on a free loopback port, and the programs the
// script starts named by the variables it reads. ForgetStartCommand clears those variables.
void PrepareStartCommand(const kx9test::TempRoot& root)
{
    ASSERT_EQ(RunTool(KX9SIM_PATH, "create").status, 0);
    std::filesystem::create_directories(root.Host("/etc"));
    std::ofstream(root.Host("/etc/portald.conf")) << "port=0\nbind=127.0.0.1\n";
    chmod(root.Host("/etc/portald.conf").c_str(), 0600);
    setenv("KX9SIM", KX9SIM_PATH, 1);
    setenv("FRONTD", FRONTD_PATH, 1);
    setenv("PORTALD", PORTALD_PATH, 1);
}

void ForgetStartCommand()
{
    for (const char* name : {"KX9SIM", "FRONTD", "PORTALD"})
        unsetenv(name);
}

TEST(StartCommand, ReportsWhatReallyRunsAndAppendsMarkedLogs)
{
    kx9test::TempRoot root;
    ASSERT_NO_FATAL_FAILURE(PrepareStartCommand(root));
    const std::string script = std::string(KX9_SOURCE_DIR) + "/scripts/run-unit.sh";

    // A frontd runs on the unit while the pid file names a pid that has ended: each start keeps
    // that frontd, names it (and sets the pid file to it), and starts portald again; a fresh unit
    // is refused and changes nothing.
    StopAtEnd stop;
    const pid_t running = kx9test::StartArgv({FRONTD_PATH}, root.Path() + "/own.log", root.Path() + "/own.log");
    ASSERT_GT(running, 0);
    stop.Add(running);
    for (int i = 0; i < 3000 && plat::LockHolder("/var/run/frontd.lock") != running; ++i)
        usleep(10000);
    ASSERT_EQ(plat::LockHolder("/var/run/frontd.lock"), running);
    std::ofstream(root.Host("/var/run/frontd.pid")) << DeadPid() << "\n";
    const std::string kept = "frontd already runs on this unit (pid " + std::to_string(running) +
                             "; stop it with: kill " + std::to_string(running) + ")";
    kx9test::ToolResult r;
    std::string portald;
    for (int start = 1; start <= 2; ++start) {
        r = RunTool("/bin/bash", std::vector<std::string>{script, "--start"});
        EXPECT_EQ(r.status, 0) << r.output;
        EXPECT_THAT(r.output, HasSubstr(kept + ": kept as it is"));
        EXPECT_EQ(PidFile(root, "frontd"), std::to_string(running));
        const std::string restarted = PidFile(root, "portald");
        stop.Add(PidOf(restarted));
        EXPECT_THAT(r.output, HasSubstr("portald runs: pid " + restarted + ","));
        if (!portald.empty()) {
            EXPECT_NE(restarted, portald);
            EXPECT_TRUE(WaitGone(PidOf(portald)));
        }
        portald = restarted;
    }
    r = RunTool("/bin/bash", std::vector<std::string>{script, "--start", "--fresh"});
    EXPECT_EQ(r.status, 1) << r.output;
    EXPECT_THAT(r.output, HasSubstr(kept + "; a fresh unit needs it stopped first"));
    EXPECT_EQ(PidFile(root, "portald"), portald);
    EXPECT_FALSE(plat::ProcessGoneSince(PidOf(portald), time(nullptr)));
    EXPECT_EQ(Count(ReadFile(root.Host("/var/log/frontd.log")), " frontd started, pid "), 0u);
    kill(running, SIGTERM);
    waitpid(running, nullptr, 0);
    ASSERT_GT(PidOf(portald), 1);
    kill(PidOf(portald), SIGTERM);
    EXPECT_TRUE(WaitGone(PidOf(portald)));
    std::filesystem::remove(root.Host("/var/log/portald.log"));

    // Each program is started by a shell that marks the log and then execs it. A `date` that takes
    // its time keeps that shell the program's process for a while: a start must wait through it
    // rather than take the shell for a program that ended.
    const std::string slowBin = root.Path() + "/slowbin";
    std::filesystem::create_directories(slowBin);
    const std::string realDate = std::filesystem::exists("/usr/bin/date") ? "/usr/bin/date" : "/bin/date";
    std::ofstream(slowBin + "/date") << "#!/bin/sh\nsleep 1\nexec " << realDate << " \"$@\"\n";
    chmod((slowBin + "/date").c_str(), 0755);
    const std::string path = getenv("PATH") ? getenv("PATH") : "/usr/bin:/bin";
    setenv("PATH", (slowBin + ":" + path).c_str(), 1);

    // Started twice: each start says what runs and marks the logs, which keep what came before.
    for (int start = 1; start <= 2; ++start) {
        r = RunTool("/bin/bash", std::vector<std::string>{script, "--start"});
        const std::string frontd = PidFile(root, "frontd");
        const std::string portald = PidFile(root, "portald");
        stop.Add(PidOf(frontd));
        stop.Add(PidOf(portald));
        EXPECT_EQ(r.status, 0) << r.output;
        EXPECT_THAT(r.output, HasSubstr("frontd runs: pid " + frontd + ","));
        EXPECT_THAT(r.output, HasSubstr("portald runs: pid " + portald + ","));
        const std::string frontdLog = ReadFile(root.Host("/var/log/frontd.log"));
        const std::string portaldLog = ReadFile(root.Host("/var/log/portald.log"));
        EXPECT_THAT(frontdLog, HasSubstr("frontd started, pid " + frontd + "\n"));
        EXPECT_THAT(portaldLog, HasSubstr("portald started, pid " + portald + "\n"));
        EXPECT_EQ(Count(frontdLog, " frontd started, pid "), size_t(start)) << frontdLog;
        EXPECT_EQ(Count(portaldLog, " portald started, pid "), size_t(start)) << portaldLog;
        for (const std::string& pid : {frontd, portald}) {
            ASSERT_GT(PidOf(pid), 1) << pid;
            kill(PidOf(pid), SIGTERM);
            EXPECT_TRUE(WaitGone(PidOf(pid)));
        }
    }
    setenv("PATH", path.c_str(), 1);
    ForgetStartCommand();
}

// `kx9sim remove` leaves nothing of a started unit behind: its programs are stopped by their pid
// files, its queues are gone from the kernel and its folder from the disk. A process that a pid
// file names but that is not the unit's own (one of another root, one that got the pid after the
// file was written) is left alone.
TEST(RemoveCommand, StopsTheUnitsProgramsAndRemovesItsQueuesAndItsFolder)
{
    kx9test::TempRoot root;
    ASSERT_NO_FATAL_FAILURE(PrepareStartCommand(root));
    const kx9test::ToolResult started =
        RunTool("/bin/bash", std::vector<std::string>{std::string(KX9_SOURCE_DIR) + "/scripts/run-unit.sh", "--start"});
    ASSERT_EQ(started.status, 0) << started.output;
    const std::string frontd = PidFile(root, "frontd");
    const std::string portald = PidFile(root, "portald");
    StopAtEnd stop;
    stop.Add(PidOf(frontd));
    stop.Add(PidOf(portald));

    // A process of another root, and one of this root started after its pid file was written.
    const std::string other = root.Path() + "/other";
    std::filesystem::create_directories(other);
    setenv("KX9_ROOT", other.c_str(), 1);
    const pid_t stranger = kx9test::StartArgv({"/bin/sleep", "600"}, "/dev/null", "/dev/null");
    setenv("KX9_ROOT", root.Path().c_str(), 1);
    const pid_t late = kx9test::StartArgv({"/bin/sleep", "600"}, "/dev/null", "/dev/null");
    stop.Add(stranger);
    stop.Add(late);
    ASSERT_TRUE(stranger > 0 && late > 0);
    std::ofstream(root.Host("/var/run/stranger.pid")) << stranger << "\n";
    std::ofstream(root.Host("/var/run/late.pid")) << late << "\n";
    const struct timespec hourAgo[2] = {{time(nullptr) - 3600, 0}, {time(nullptr) - 3600, 0}};
    ASSERT_EQ(utimensat(AT_FDCWD, root.Host("/var/run/late.pid").c_str(), hourAgo, 0), 0);
    std::ofstream(root.Host("/var/run/gone.pid")) << DeadPid() << "\n";

    std::vector<int> queues;
    // The root's record: a line "KEY ID BOOT" for each queue it made.
    std::istringstream record(ReadFile(root.Host("/var/run/kx9_queues")));
    for (std::string line; std::getline(record, line);) {
        long long key = 0, id = 0;
        if (std::istringstream(line) >> key >> id)
            queues.push_back(int(id));
    }
    ASSERT_EQ(queues.size(), 3u);

    const kx9test::ToolResult r = RunTool(KX9SIM_PATH, "remove");
    EXPECT_EQ(r.status, 0) << r.output;
    EXPECT_THAT(r.output, HasSubstr("stopped frontd (pid " + frontd + ")"));
    EXPECT_THAT(r.output, HasSubstr("stopped portald (pid " + portald + ")"));
    EXPECT_THAT(r.output, HasSubstr("stranger (pid " + std::to_string(stranger) + ") runs, but not on this unit"));
    EXPECT_THAT(r.output, HasSubstr("removed 3 message queues and " + root.Path() + "\n"));
    EXPECT_TRUE(WaitGone(PidOf(frontd)));
    EXPECT_TRUE(WaitGone(PidOf(portald)));
    for (int id : queues) {
        struct msqid_ds ds {};
        EXPECT_NE(msgctl(id, IPC_STAT, &ds), 0) << "queue " << id << " is still there";
    }
    EXPECT_FALSE(std::filesystem::exists(root.Path()));
    for (pid_t alive : {stranger, late})
        EXPECT_EQ(waitpid(alive, nullptr, WNOHANG), 0) << alive << " was stopped";
    ForgetStartCommand();
}

// A copy of a running unit has the original's pid files, run lock and queue record, which name the
// original's frontd and queues. Removing the copy takes its folder only: a copy made with `cp -a`
// has key files of its own, which give other keys than the record's; one made with `cp -al` shares
// the key files and the record itself, and the run lock that the original's frontd holds. The
// original's frontd runs on, its queues keep what was queued on them, and the output names each
// thing left alone. The original is removed whole afterwards.
TEST(RemoveCommand, RemovingACopyOfARunningUnitLeavesTheOriginalAlone)
{
    using cfgmsg::Queue;
    kx9test::TempRoot root;
    ASSERT_EQ(RunTool(KX9SIM_PATH, "create").status, 0);
    ASSERT_EQ(RunTool(KX9SIM_PATH, "irq mode lockstep").status, 0);
    StopAtEnd stop;
    const pid_t frontd = kx9test::StartArgv({FRONTD_PATH}, root.Path() + "/frontd.log", root.Path() + "/frontd.log");
    ASSERT_GT(frontd, 0);
    stop.Add(frontd);
    for (int i = 0; i < 6000 && plat::LockHolder("/var/run/frontd.lock") != frontd; ++i)  // up to 60 s
        usleep(10000);
    ASSERT_EQ(plat::LockHolder("/var/run/frontd.lock"), frontd);
    std::ofstream(root.Host("/var/run/frontd.pid")) << frontd << "\n";  // as the start command writes it
    FramesOf(root, 1);  // frontd is in its frame wait from here on, and takes nothing off its queues
    const Queue queues[] = {Queue::ConfigMgr, Queue::WebUI, Queue::Captioning};
    std::vector<int> ids;
    std::vector<msgqnum_t> queued;
    for (Queue q : queues) {
        ids.push_back(QueueOf(root, q));
        ASSERT_GE(ids.back(), 0) << cfgmsg::QueueName(q);
        const uint8_t body[4] = {1, 2, 3, 4};
        for (int i = 0; i < 2; ++i)
            ASSERT_TRUE(cfgmsg::SendBody(ids.back(), 99, body, sizeof body));
        struct msqid_ds ds {};
        ASSERT_EQ(msgctl(ids.back(), IPC_STAT, &ds), 0);
        queued.push_back(ds.msg_qnum);
    }

    struct Case {
        const char* copy;  // cp's option
        const char* why;   // what the output says of each queue left alone
    };
    const Case cases[] = {
        {"-a", "left alone: none of this unit's key files gives its key now"},
        {"-al", "left alone: the queue record /var/run/kx9_queues has 2 links"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string("cp ") + c.copy);
        kx9test::TempRoot copy;
        setenv("KX9_ROOT", root.Path().c_str(), 1);
        ASSERT_EQ(RunTool("/bin/cp", std::vector<std::string>{c.copy, root.Path() + "/.", copy.Path()}).status, 0);
        const kx9test::ToolResult r = RunTool(KX9SIM_PATH, {"--root", copy.Path(), "remove"});
        EXPECT_EQ(r.status, 0) << r.output;
        EXPECT_THAT(r.output, HasSubstr("frontd (pid " + std::to_string(frontd) + ") runs, but not on this unit"));
        EXPECT_THAT(r.output, HasSubstr("removed 0 message queues and " + copy.Path() + "\n"));
        EXPECT_FALSE(std::filesystem::exists(copy.Path()));
        EXPECT_FALSE(plat::ProcessEnded(frontd));
        EXPECT_EQ(plat::LockHolder("/var/run/frontd.lock"), frontd);
        for (size_t i = 0; i < ids.size(); ++i) {
            char key[16];
            std::snprintf(key, sizeof key, "0x%08x", unsigned(ftok(root.Host(cfgmsg::KeyPath(queues[i])).c_str(), 0)));
            EXPECT_THAT(r.output, HasSubstr("queue " + std::to_string(ids[i]) + " (key " + key + ") " + c.why));
            struct msqid_ds ds {};
            EXPECT_EQ(msgctl(ids[i], IPC_STAT, &ds), 0) << cfgmsg::QueueName(queues[i]) << " is gone";
            EXPECT_EQ(ds.msg_qnum, queued[i]) << cfgmsg::QueueName(queues[i]);
            EXPECT_EQ(QueueOf(root, queues[i]), ids[i]) << cfgmsg::QueueName(queues[i]);
        }
    }

    const kx9test::ToolResult r = RunTool(KX9SIM_PATH, {"--root", root.Path(), "remove"});
    EXPECT_EQ(r.status, 0) << r.output;
    EXPECT_THAT(r.output, HasSubstr("stopped frontd (pid " + std::to_string(frontd) + ")"));
    EXPECT_THAT(r.output, HasSubstr("removed 3 message queues and " + root.Path() + "\n"));
    for (int id : ids) {
        struct msqid_ds ds {};
        EXPECT_NE(msgctl(id, IPC_STAT, &ds), 0) << "queue " << id << " is still there";
    }
}

TEST(RemoveCommand, RefusesWhatIsNotAUnitAndKeepsIt)
{
    kx9test::TempRoot root;
    std::ofstream(root.Path() + "/keep") << "mine";
    struct Case {
        std::vector<std::string> args;
        int status;
        std::string message;
    };
    const Case cases[] = {
        {{"--root", root.Path(), "remove"}, 1, "remove refused: " + root.Path() + " is not a simulated unit"},
        {{"--root", root.Path() + "/missing", "remove"}, 1, "is not a simulated unit"},
        {{"--root", "/", "remove"}, 2, "no root prefix"},
        {{"--root", root.Path(), "remove", "now"}, 2, "unexpected word 'now'"},
    };
    for (const Case& c : cases) {
        const kx9test::ToolResult r = RunTool(KX9SIM_PATH, c.args);
        EXPECT_EQ(r.status, c.status) << c.args[1] << " " << r.output;
        EXPECT_THAT(r.output, HasSubstr(c.message)) << c.args[1];
        EXPECT_EQ(ReadFile(root.Path() + "/keep"), "mine");
    }
}

}  // namespace
