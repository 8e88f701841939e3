// The SNMP control on a simulated unit: the agent configuration it writes, when it restarts the
// stand-in agent and the process monitor runs, the alarm pipe, and that it stops only its own agent.
#include "child/kx9/features/snmp_control.h"
#include "platform/paths.h"
#include "platform/program_pid.h"
#include "tests/features_net/net_fixture.h"

#include <fcntl.h>
#include <gmock/gmock.h>
#include <sys/stat.h>
#include <unistd.h>
#include <cerrno>
#include <filesystem>
#include <fstream>

namespace {

using testing::ElementsAre;
using testing::HasSubstr;
using testing::Not;
using testing::UnorderedElementsAre;

// The trap addresses are host-order words, and the config prints them dotted, so 0xC0A80003
// becomes 192.168.0.3.
constexpr uint32_t k192_168_0_3 = 0xC0A80003;
constexpr uint32_t k10_0_0_1 = 0x0A000001;

class SnmpControl : public kx9test::NetUnit {
protected:
    // Class-wide state outlives a test: each test starts from the factory settings, enabled and
    // with nothing pending (an enabled Apply with no change runs nothing).
    void SetUp() override
    {
        NetUnit::SetUp();
        snmp = std::make_unique<CSNMPControl>();
        snmp->SetTrapIP1(k192_168_0_3);
        snmp->SetTrapIP2(0);
        snmp->SetTrapPort1(162);
        snmp->SetTrapPort2(162);
        snmp->SetEnable(1);
        snmp->ClearChanged();
        snmp->Apply();
        // The run log is emptied after setup so that each test counts only its own runs.
        ClearLog();
    }
    void TearDown() override
    {
        // The control is destroyed before the base teardown stops leftover daemons and removes the
        // outside folder.
        snmp.reset();
        NetUnit::TearDown();
    }
    // Truncating programs.log in the unit folder empties the run log that LogLines and ProgramLog
    // read.
    void ClearLog() { std::ofstream(plat::UnitDir() + "/programs.log", std::ios::trunc); }
    void WriteCommunity(const std::string& text)
    {
        // The community file sits under /root/.snmp in the unit, and its mode is set to 0600 after
        // each write.
        std::filesystem::create_directories(root.Host("/root/.snmp"));
        std::ofstream(root.Host(CSNMPControl::kCommunityPath), std::ios::trunc) << text;
        chmod(root.Host(CSNMPControl::kCommunityPath).c_str(), 0600);
    }
    std::string Config() const { return ReadUnitFile(CSNMPControl::kConfigPath); }
    // An Apply that starts the agent; waits until the agent, which runs on its own, has logged
    // its start, so that later log lines are in order. The agent's pid.
    pid_t StartAgent()
    {
        // Counts the agent's log lines before Apply. The agent logs its own start, so the wait
        // ends once exactly one more line appears, within WaitFor's 5 s.
        const size_t runs = LogLines("/usr/local/bin/snmpd").size();
        snmp->Apply();
        EXPECT_TRUE(WaitFor([&] { return LogLines("/usr/local/bin/snmpd").size() == runs + 1; }));
        return AgentPid();
    }
    pid_t AgentPid() const
    {
        pid_t pid = 0;
        // Gives 0 when the agent's pid file cannot be read.
        return plat::ReadPidFile(CSNMPControl::kAgentPidPath, &pid) ? pid : 0;
    }

    std::unique_ptr<CSNMPControl> snmp;
};

TEST_F(SnmpControl, ConfigurationTextForEachTrapDestinationSet)
{
    // Each nonzero trap address adds a trap2sink line with its port, IP1 first, before the
    // rocommunity line. With no community file written, the community is TOWNER.
    const struct {
        uint32_t ip1;
        int32_t port1;
        uint32_t ip2;
        int32_t port2;
        const char* text;
    } cases[] = {
        {0, 162, 0, 162, "rocommunity TOWNER\n"},
        {k192_168_0_3, 162, 0, 162, "trap2sink 192.168.0.3:162\nrocommunity TOWNER\n"},
        {0, 162, k10_0_0_1, 1162, "trap2sink 10.0.0.1:1162\nrocommunity TOWNER\n"},
        {k192_168_0_3, 162, k10_0_0_1, 65535,
         "trap2sink 192.168.0.3:162\ntrap2sink 10.0.0.1:65535\nrocommunity TOWNER\n"},
    };
    for (const auto& c : cases) {
        snmp->SetTrapIP1(c.ip1);
        snmp->SetTrapPort1(c.port1);
        snmp->SetTrapIP2(c.ip2);
        snmp->SetTrapPort2(c.port2);
        snmp->Apply();
        EXPECT_EQ(Config(), c.text);
        EXPECT_EQ(ModeOf(CSNMPControl::kConfigPath), 0600);
        // Apply clears the changed flag once it has written.
        EXPECT_FALSE(snmp->IsChanged());
    }
    // Disabling rewrites the config at once, without an Apply, and keeps mode 0600.
    snmp->SetEnable(0);
    EXPECT_EQ(Config(), "SNMP is Disabled\n");
    EXPECT_EQ(ModeOf(CSNMPControl::kConfigPath), 0600);
}

TEST_F(SnmpControl, ApplyRestartsTheAgentOnlyAfterAChange)
{
    // SetChanged makes this Apply restart the agent even though no setting changed.
    snmp->SetChanged();
    const pid_t first = StartAgent();
    ASSERT_GT(first, 1);
    EXPECT_TRUE(plat::RunsProgram(first, CSNMPControl::kAgentPath));
    const std::string conf = plat::HostPath(CSNMPControl::kConfigPath);
    // UnorderedElementsAre is used because the agent logs from its own process and may land before
    // or after the monitor's line.
    EXPECT_THAT(LogLines("/usr/local/bin/"),
                UnorderedElementsAre("/usr/local/bin/snmpd -f -Le -c " + conf, "/usr/local/bin/monit monitor snmpd"));

    snmp->Apply();  // nothing changed: nothing runs, the agent stays
    EXPECT_EQ(LogLines("/usr/local/bin/").size(), 2u);
    EXPECT_EQ(AgentPid(), first);

    // A changed setting marks the control changed, so the next Apply restarts the agent.
    snmp->SetTrapPort1(1162);
    const pid_t second = StartAgent();  // the old agent is stopped by its pid, a new one started
    EXPECT_NE(second, first);
    EXPECT_TRUE(plat::RunsProgram(second, CSNMPControl::kAgentPath));
    // The old agent may take a moment to exit after being stopped, hence the wait.
    EXPECT_TRUE(WaitFor([&] { return !plat::RunsProgram(first, CSNMPControl::kAgentPath); }));
    EXPECT_EQ(LogLines("/usr/local/bin/").size(), 4u);
}

TEST_F(SnmpControl, DisablingStopsTheAgentAtOnceAndOnceMoreAtTheNextApply)
{
    snmp->SetChanged();
    const pid_t agent = StartAgent();
    ClearLog();
    // Disabling runs monit stop and then unmonitor, in that order.
    const std::vector<std::string> monitStop = {"/usr/local/bin/monit stop snmpd",
                                                "/usr/local/bin/monit unmonitor snmpd"};
    snmp->SetEnable(0);
    EXPECT_EQ(LogLines("/usr/local/bin/"), monitStop);
    EXPECT_EQ(Config(), "SNMP is Disabled\n");
    EXPECT_TRUE(WaitFor([&] { return !plat::RunsProgram(agent, CSNMPControl::kAgentPath); }));
    ClearLog();
    // The first Apply after disabling repeats the stop pair. The second, with nothing changed,
    // adds nothing.
    snmp->Apply();
    snmp->Apply();
    EXPECT_EQ(LogLines("/usr/local/bin/"), monitStop);
}

TEST_F(SnmpControl, CommunityComesFromItsSettingAndABadOneIsRefusedUnshown)
{
    WriteCommunity("n0c-r34d\n");
    // The trailing newline of the file is not part of the community.
    EXPECT_EQ(CSNMPControl::GetCommunity(), "n0c-r34d");
    snmp->SetChanged();
    testing::internal::CaptureStderr();
    testing::internal::CaptureStdout();
    snmp->Apply();
    // The community must appear in neither stdout nor stderr, and further below not in the run log
    // either; only the config holds it.
    EXPECT_THAT(testing::internal::GetCapturedStdout() + testing::internal::GetCapturedStderr(), Not(HasSubstr("n0c")));
    EXPECT_EQ(Config(), "trap2sink 192.168.0.3:162\nrocommunity n0c-r34d\n");
    EXPECT_THAT(ProgramLog(), Not(HasSubstr("n0c")));

    // An empty value, whitespace, a control byte or DEL each get refused. The error must not echo
    // the value, and the config keeps only the trap line.
    for (const char* bad : {"", "two words", "tab\there", "ctl\x01z", "del\x7f"}) {
        WriteCommunity(bad);
        snmp->SetChanged();
        testing::internal::CaptureStderr();
        snmp->Apply();
        const std::string err = testing::internal::GetCapturedStderr();
        EXPECT_THAT(err, HasSubstr("no rocommunity line written"));
        // An empty string is a substring of any text, so the echo check is skipped for it.
        if (*bad) {
            EXPECT_THAT(err, Not(HasSubstr(bad)));
        }
        EXPECT_EQ(Config(), "trap2sink 192.168.0.3:162\n") << bad;
    }
}

TEST_F(SnmpControl, ConfigurationThatCannotBeWrittenLeavesTheChangePendingAndTheAgentAlone)
{
    snmp->SetChanged();
    const pid_t agent = StartAgent();
    const std::string before = Config();
    ClearLog();
    // The configuration's folder is moved away and a plain file takes its place: no file can be
    // made in it, as root too.
    const std::string dir = root.Host(CSNMPControl::kConfigDir);
    std::filesystem::rename(dir, dir + ".away");
    std::ofstream(dir) << "not a folder";
    snmp->SetTrapPort1(1162);
    testing::internal::CaptureStderr();
    snmp->Apply();
    // A failed write leaves IsChanged true, so a later Apply tries again. It also runs no program
    // and leaves the running agent and its pid file as they were.
    EXPECT_THAT(testing::internal::GetCapturedStderr(), HasSubstr("CSNMPControl: cannot write"));
    EXPECT_TRUE(snmp->IsChanged());
    EXPECT_THAT(LogLines("/usr/local/bin/"), ElementsAre());
    EXPECT_EQ(AgentPid(), agent);
    EXPECT_TRUE(plat::RunsProgram(agent, CSNMPControl::kAgentPath));
    // The folder is put back to check that the old config was not touched.
    std::filesystem::remove(dir);
    std::filesystem::rename(dir + ".away", dir);
    EXPECT_EQ(Config(), before);
}

TEST_F(SnmpControl, NotifyHandsAlarmWordsToTheAgent)
{
    snmp->SetChanged();
    snmp->Apply();
    ASSERT_GT(AgentPid(), 1);
    // Both words must reach the agent and be logged in the order sent, as eight hex digits.
    snmp->Notify(0x80000001);
    snmp->Notify(0x00002000);
    EXPECT_TRUE(WaitFor([&] { return LogLines("snmpd: ").size() == 2; }));
    EXPECT_THAT(LogLines("snmpd: "), ElementsAre("snmpd: alarm 0x80000001", "snmpd: alarm 0x00002000"));
    // The tool's programs command prints the same run log.
    EXPECT_THAT(kx9test::Kx9sim("programs"), HasSubstr("snmpd: alarm 0x00002000\n"));
}

// The pipe read directly (no agent): 4 bytes per word, most significant first; nothing while
// disabled; a full pipe loses the record with its message.
TEST_F(SnmpControl, NotifyWritesFourBytesOnlyWhileEnabled)
{
    // O_NONBLOCK lets the open return without waiting and makes an empty read fail with EAGAIN
    // instead of blocking.
    const int reader = open(root.Host(CSNMPControl::kFifoPath).c_str(), O_RDONLY | O_NONBLOCK);
    ASSERT_GE(reader, 0);
    unsigned char buf[16];
    snmp->Notify(0x01020304);
    // 0x01020304 arrives as bytes 01 02 03 04, most significant first.
    ASSERT_EQ(read(reader, buf, sizeof buf), 4);
    EXPECT_EQ(buf[0], 0x01);
    EXPECT_EQ(buf[3], 0x04);

    snmp->SetEnable(0);
    snmp->Notify(0x01020304);
    EXPECT_EQ(read(reader, buf, sizeof buf), -1);
    EXPECT_EQ(errno, EAGAIN);

    snmp->SetEnable(1);
    // F_GETPIPE_SZ gives the capacity in bytes, for instance 65536. capacity/4 four-byte words
    // fill the pipe exactly, so the next write fails with EAGAIN.
    const int capacity = fcntl(reader, F_GETPIPE_SZ);
    ASSERT_GT(capacity, 0);
    for (int i = 0; i < capacity / 4; ++i)
        snmp->Notify(uint32_t(i));
    testing::internal::CaptureStderr();
    snmp->Notify(0xFFFFFFFF);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "snmp IPC write error: Resource temporarily unavailable\n");
    close(reader);
}

TEST_F(SnmpControl, PipeIsPrivateReusedSilentlyAndHeldOnce)
{
    const std::string fifo = root.Host(CSNMPControl::kFifoPath);
    EXPECT_EQ(ModeOf(CSNMPControl::kFifoPath), 0600);
    // Counts this process's descriptors whose /proc link resolves to the pipe, that is, how many
    // times the control holds it open.
    auto openCount = [&] {
        int n = 0;
        for (const auto& e : std::filesystem::directory_iterator("/proc/self/fd")) {
            std::error_code ec;
            if (std::filesystem::read_symlink(e.path(), ec) == fifo)
                ++n;
        }
        return n;
    };
    EXPECT_EQ(openCount(), 1);
    testing::internal::CaptureStderr();
    // Repeated InitFifo returns 0, prints nothing and opens no second descriptor.
    EXPECT_EQ(snmp->InitFifo(), 0);
    EXPECT_EQ(snmp->InitFifo(), 0);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_EQ(openCount(), 1);

    // A pipe an older build left world-writable is reused, silently, and made private.
    snmp.reset();
    // The mode is loosened with the control gone, so the new constructor finds an existing pipe.
    chmod(fifo.c_str(), 0666);
    testing::internal::CaptureStderr();
    snmp = std::make_unique<CSNMPControl>();
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_EQ(ModeOf(CSNMPControl::kFifoPath), 0600);
}

TEST_F(SnmpControl, PipeThatCannotBeMadeIsReportedAndNotifyTellsSo)
{
    snmp.reset();
    std::filesystem::remove(root.Host(CSNMPControl::kFifoPath));
    // The folder made beneath leaves a directory at the pipe's path, so the constructor's open
    // fails with EISDIR.
    std::filesystem::create_directories(root.Host("/root/snmpFifo/blocked"));
    testing::internal::CaptureStderr();
    snmp = std::make_unique<CSNMPControl>();
    EXPECT_THAT(testing::internal::GetCapturedStderr(), HasSubstr("SNMP IPC FIFO open Error: Is a directory"));
    testing::internal::CaptureStdout();
    snmp->Notify(0x2000);
    // With no pipe held, Notify reports on stdout, not stderr.
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "SNMP IPC is not initialized\n");

    std::filesystem::remove_all(root.Host("/root"));
    // A plain file at /root makes mkfifo fail with ENOTDIR, and InitFifo returns that errno.
    std::ofstream(root.Host("/root")) << "not a directory";
    testing::internal::CaptureStderr();
    EXPECT_EQ(snmp->InitFifo(), ENOTDIR);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "mkfifo failed: Not a directory\n");
    std::filesystem::remove(root.Host("/root"));
}

TEST_F(SnmpControl, StopsOnlyTheAgentItStarted)
{
    // Programs that only look like the agent: named snmpd, even with the agent's argv[0], and one
    // whose pid was planted in the agent's pid file.
    const std::string outside = OutsideDir();
    // One copy is named snmpd. The other has the agent's path as argv[0], and its pid is planted
    // in the agent's pid file.
    kx9test::Outsider named(outside, "snmpd", "snmpd");
    kx9test::Outsider lookalike(outside, "snmpd2", CSNMPControl::kAgentPath);
    ASSERT_TRUE(plat::WritePidFile(CSNMPControl::kAgentPidPath, lookalike.Pid()));
    snmp->SetChanged();
    snmp->Apply();
    const pid_t agent = AgentPid();
    // The planted pid is not taken as the running agent; Apply starts its own.
    EXPECT_NE(agent, lookalike.Pid());
    snmp->SetTrapPort2(2162);
    snmp->Apply();
    // The restart just above and this disable each stop the agent, and both lookalikes must
    // survive both.
    snmp->SetEnable(0);
    EXPECT_TRUE(WaitFor([&] { return !plat::RunsProgram(agent, CSNMPControl::kAgentPath); }));
    EXPECT_TRUE(named.Alive());
    EXPECT_TRUE(lookalike.Alive());
}

}  // namespace
