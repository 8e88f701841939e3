// The agent configuration the SNMP control writes, read by Debian's own snmpd on the loopback
// interface: both trap destinations receive the agent's start-up trap, the community from the
// setting answers a get of sysName.0 and a wrong community gets no answer.
#include "child/kx9/features/snmp_control.h"
#include "tests/features_net/net_fixture.h"
#include "tests/support/run_tool.h"

#include <arpa/inet.h>
#include <gmock/gmock.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <csignal>
#include <filesystem>
#include <fstream>

namespace {

using testing::HasSubstr;
using testing::Not;

// The agent and snmpget paths are fixed; SetUp skips the test when either is missing or not
// executable.
constexpr const char* kSnmpd = "/usr/sbin/snmpd";
constexpr const char* kSnmpget = "/usr/bin/snmpget";
constexpr uint32_t kLoopback = 0x7F000001;

// A UDP socket on 127.0.0.1 at a free port.
struct UdpSocket {
    // Binding to port 0 lets the kernel choose a free port, which getsockname reads back. If
    // socket, bind or getsockname fails, port stays 0, and the test asserts against that.
    UdpSocket()
    {
        fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(kLoopback);
        socklen_t len = sizeof a;
        if (fd >= 0 && bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 &&
            getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len) == 0)
            port = ntohs(a.sin_port);
    }
    ~UdpSocket()
    {
        if (fd >= 0)
            close(fd);
    }
    // Waits up to ms for a datagram; its size, or -1.
    ssize_t Receive(int ms)
    {
        pollfd p{fd, POLLIN, 0};
        // A timeout or poll error returns -1 without reading; otherwise one datagram is read and
        // its length returned.
        if (poll(&p, 1, ms) != 1)
            return -1;
        char buf[2048];
        return recv(fd, buf, sizeof buf, 0);
    }
    int fd = -1;
    int port = 0;
};

class DebianSnmpd : public kx9test::NetUnit {
protected:
    void SetUp() override
    {
        if (access(kSnmpd, X_OK) != 0 || access(kSnmpget, X_OK) != 0)
            GTEST_SKIP() << "Debian's snmpd and snmp packages are not installed (scripts/install-deps.sh)";
        NetUnit::SetUp();
    }
    void TearDown() override
    {
        // agent stays -1 if the test skipped before forking. SIGTERM followed by waitpid ends the
        // agent and reaps it before the unit root is torn down.
        if (agent > 0) {
            kill(agent, SIGTERM);
            waitpid(agent, nullptr, 0);
        }
        // The variable was set for the whole test process, so it is cleared here to keep it out of
        // later tests.
        unsetenv("SNMP_PERSISTENT_DIR");
        NetUnit::TearDown();
    }
    pid_t agent = -1;
};

TEST_F(DebianSnmpd, ReadsTheWrittenConfiguration)
{
    UdpSocket sink1, sink2;
    ASSERT_GT(sink1.port, 0);
    ASSERT_GT(sink2.port, 0);
    int agentPort = 0;
    {
        // The probe only borrows a free port number and closes at the end of the block, so snmpd
        // can bind that port.
        UdpSocket probe;
        agentPort = probe.port;
    }
    ASSERT_GT(agentPort, 0);

    std::filesystem::create_directories(root.Host("/root/.snmp"));
    const std::string community = "kx9-check";
    // The community file is written before Apply so the written configuration carries it, as the
    // rocommunity check below confirms.
    std::ofstream(root.Host(CSNMPControl::kCommunityPath)) << community << "\n";
    chmod(root.Host(CSNMPControl::kCommunityPath).c_str(), 0600);

    CSNMPControl snmp;
    snmp.SetTrapIP1(kLoopback);
    snmp.SetTrapPort1(sink1.port);
    snmp.SetTrapIP2(kLoopback);
    snmp.SetTrapPort2(sink2.port);
    snmp.SetEnable(1);
    snmp.Apply();
    const std::string conf = root.Host(CSNMPControl::kConfigPath);
    ASSERT_THAT(ReadUnitFile(CSNMPControl::kConfigPath), HasSubstr("rocommunity kx9-check\n"));

    const std::string persist = root.Path() + "/snmp-persist";
    std::filesystem::create_directories(persist);
    // Set before fork so the child inherits it and snmpd keeps its persistent state under the test
    // root.
    setenv("SNMP_PERSISTENT_DIR", persist.c_str(), 1);
    const std::string log = root.Path() + "/snmpd.log";
    const std::string address = "udp:127.0.0.1:" + std::to_string(agentPort);
    agent = fork();
    if (agent == 0) {
        // -f keeps snmpd in the foreground so this pid is the agent, -C reads only the written
        // configuration, -Lf logs to the given file, and the address pins it to the probed
        // loopback port.
        execl(kSnmpd, kSnmpd, "-f", "-C", "-c", conf.c_str(), "-Lf", log.c_str(), address.c_str(),
              static_cast<char*>(nullptr));
        // Reached only if execl fails; _exit leaves the child without running the test process's
        // exit handlers.
        _exit(127);
    }
    ASSERT_GT(agent, 0);

    // The start-up traps double as a sign that the agent is up before any get is sent.
    EXPECT_GT(sink1.Receive(10000), 0) << "no start-up trap on sink 1";
    EXPECT_GT(sink2.Receive(10000), 0) << "no start-up trap on sink 2";

    auto snmpget = [&](const std::string& c, int retries) {
        return kx9test::RunTool(kSnmpget, "-v2c -On -t 1 -r " + std::to_string(retries) + " -c " + c +
                                              " 127.0.0.1:" + std::to_string(agentPort) + " 1.3.6.1.2.1.1.5.0");
    };
    EXPECT_THAT(snmpget(community, 3), HasSubstr(".1.3.6.1.2.1.1.5.0 = STRING:")) << "snmpd log:\n"
                                                                                  << ReadUnitFile("/snmpd.log");
    // No retries, so an unanswered request gives up after the one-second timeout and snmpget
    // reports Timeout.
    const std::string wrong = snmpget("TOWNER", 0);
    EXPECT_THAT(wrong, HasSubstr("Timeout"));
    EXPECT_THAT(wrong, Not(HasSubstr("STRING")));
}

}  // namespace
