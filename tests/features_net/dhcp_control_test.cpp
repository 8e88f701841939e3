// The DHCP control with the stand-in script and client: a lease, no server, a script that never
// returns, and stopping only the client it recorded.
#include "child/kx9/features/dhcp_control.h"
#include "platform/clock.h"
#include "platform/netcfg.h"
#include "platform/paths.h"
#include "platform/program_pid.h"
#include "tests/features_net/net_fixture.h"

#include <gmock/gmock.h>
#include <filesystem>

namespace {

using kx9test::Kx9sim;
using testing::HasSubstr;

class DhcpControl : public kx9test::NetUnit {
protected:
    void TearDown() override
    {
        // The script timeout is class-wide, so the 2000 ms used by the hang test must not carry
        // into later tests.
        CDHCPControl::SetScriptTimeoutMs(CDHCPControl::kDefaultScriptTimeoutMs);
        NetUnit::TearDown();
    }
    bool PidFileHoldsANumber() const
    {
        // An empty or removed pid file, or one not starting with a digit, counts as holding no
        // client.
        const std::string text = ReadUnitFile(CDHCPControl::kPidPath);
        return !text.empty() && std::isdigit(static_cast<unsigned char>(text[0]));
    }
    CDHCPControl dhcp;
};

TEST_F(DhcpControl, LeaseStartsTheClientAndStopEndsIt)
{
    ASSERT_EQ(Kx9sim("dhcp lease 10.1.2.3 255.255.0.0 10.1.0.1"), "");
    ASSERT_EQ(dhcp.Start(), 0);
    EXPECT_TRUE(dhcp.IsRunning());
    pid_t client = 0;
    ASSERT_TRUE(plat::ReadPidFile(CDHCPControl::kPidPath, &client));
    EXPECT_TRUE(plat::RunsProgram(client, CDHCPControl::kClientPath));
    plat::NetSettings net;
    ASSERT_TRUE(plat::GetNetSettings(&net));
    EXPECT_EQ(net.address, 0x0A010203u);
    EXPECT_EQ(net.netmask, 0xFFFF0000u);
    EXPECT_EQ(ReadUnitFile("/usr/local/bin/gwset"), "10.1.0.1\n");
    EXPECT_THAT(Kx9sim("programs"), HasSubstr("/usr/local/bin/dhcp_exec.sh\n"));

    // A second start replaces the client.
    ASSERT_EQ(dhcp.Start(), 0);
    pid_t second = 0;
    ASSERT_TRUE(plat::ReadPidFile(CDHCPControl::kPidPath, &second));
    EXPECT_NE(second, client);
    // WaitFor polls because the replaced client may take a moment to exit.
    EXPECT_TRUE(WaitFor([&] { return !plat::RunsProgram(client, CDHCPControl::kClientPath); }));

    dhcp.Stop();
    EXPECT_FALSE(dhcp.IsRunning());
    EXPECT_FALSE(std::filesystem::exists(root.Host(CDHCPControl::kPidPath)));
    EXPECT_TRUE(WaitFor([&] { return !plat::RunsProgram(second, CDHCPControl::kClientPath); }));
}

TEST_F(DhcpControl, NoServerGivesMinusOneAndNoPid)
{
    // A pid file left from before is removed, not read as a running client.
    ASSERT_TRUE(plat::WritePidFile(CDHCPControl::kPidPath, 4242));
    // Without a lease from kx9sim, Start reports -1 and the old pid 4242 must not survive as a
    // number.
    EXPECT_EQ(dhcp.Start(), -1);
    EXPECT_FALSE(dhcp.IsRunning());
    EXPECT_FALSE(PidFileHoldsANumber());
}

TEST_F(DhcpControl, HangingScriptIsEndedAtTheBound)
{
    ASSERT_EQ(Kx9sim("dhcp hang"), "");
    plat::CSteppedClock clock;
    // While installed, MonotonicMs reads the stepped clock, so took measures how far Start let
    // that clock run before giving up on the script.
    plat::SetClock(&clock);
    CDHCPControl::SetScriptTimeoutMs(2000);
    const uint64_t start = plat::MonotonicMs();
    const int result = dhcp.Start();
    const uint64_t took = plat::MonotonicMs() - start;
    // Uninstalled before the local clock goes out of scope, so no dangling clock stays set for
    // later tests.
    plat::SetClock(nullptr);
    EXPECT_EQ(result, -1);
    EXPECT_GE(took, 2000u);
    EXPECT_LT(took, 2100u);
    EXPECT_FALSE(PidFileHoldsANumber());
}

TEST_F(DhcpControl, StopsOnlyTheClientItRecorded)
{
    const std::string outside = OutsideDir();
    kx9test::Outsider dhcpLike(outside, "dhcpd", "dhcpd");
    // This outsider runs the client program itself but was not started by the control; the other
    // only has a dhcp-like name.
    kx9test::Outsider lookalike(outside, "client", CDHCPControl::kClientPath);
    ASSERT_TRUE(plat::WritePidFile(CDHCPControl::kPidPath, lookalike.Pid()));
    dhcp.Stop();
    EXPECT_FALSE(std::filesystem::exists(root.Host(CDHCPControl::kPidPath)));
    // A lease without a gateway, so Start must not write the gwset file.
    ASSERT_EQ(Kx9sim("dhcp lease 10.1.2.3 255.255.0.0"), "");
    EXPECT_EQ(dhcp.Start(), 0);
    EXPECT_FALSE(std::filesystem::exists(root.Host("/usr/local/bin/gwset")));
    dhcp.Stop();
    // Neither Stop may end either outsider, even though the pid file pointed at one of them.
    EXPECT_TRUE(dhcpLike.Alive());
    EXPECT_TRUE(lookalike.Alive());
}

}  // namespace
