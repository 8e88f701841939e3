// The networking feature on a simulated unit: interface fields through the network seam, the
// keep-IP flag, the default route through the route tool, and the host name.
#include "child/kx9/features/networking/feature_kx9_networking.h"
#include "child/kx9/features/networking/startup_flags.h"
#include "platform/netcfg.h"
#include "qrb6projects/classes/serial_number.h"
#include "tests/features_net/net_fixture.h"
#include "tests/support/run_tool.h"

#include "platform/paths.h"

#include <gmock/gmock.h>
#include <sys/stat.h>
#include <cstdio>

namespace {

using kx9test::Kx9sim;
using testing::ElementsAre;
using testing::HasSubstr;

// A failed read marks the test failed but still returns the default-built settings.
plat::NetSettings Net()
{
    plat::NetSettings s;
    EXPECT_TRUE(plat::GetNetSettings(&s));
    return s;
}

class Networking : public kx9test::NetUnit {
protected:
    void TearDown() override
    {
        // gNotChangingIPAddress is global and outlives the test, so it is cleared before the base
        // teardown. Otherwise a later test would start with the keep-IP flag set.
        gNotChangingIPAddress = 0;
        NetUnit::TearDown();
    }
    CFeature_KX9_Networking net;
};

TEST_F(Networking, SetAddressSetsAddressMaskAndBroadcast)
{
    const struct {
        uint32_t address, mask, broadcast;
    } cases[] = {
        {0xC0A8010A, 0xFFFFFF00, 0xC0A801FF},  // 192.168.1.10/24 -> 192.168.1.255
        {0xC0A8010A, 0xFFFF0000, 0xC0A8FFFF},  // 192.168.1.10/16 -> 192.168.255.255
        {0xAC100504, 0xFFFFFFFC, 0xAC100507},  // 172.16.5.4/30 -> 172.16.5.7
        {0x0A000001, 0xFFFFFFFF, 0x0A000001},  // host route: the address itself
        {0x0A000001, 0x00000000, 0xFFFFFFFF},
    };
    for (const auto& c : cases) {
        net.SetAddress(c.address, c.mask, 0);
        const plat::NetSettings s = Net();
        EXPECT_EQ(s.address, c.address);
        EXPECT_EQ(s.netmask, c.mask);
        EXPECT_EQ(s.broadcast, c.broadcast) << std::hex << c.address << "/" << c.mask;
        EXPECT_EQ(CFeature_KX9_Networking::GetIPAddress(), c.address);
        EXPECT_EQ(CFeature_KX9_Networking::GetNetmask(), c.mask);
    }
    // A gateway of 0 never runs the route tool.
    EXPECT_THAT(LogLines("/sbin/route"), ElementsAre());
}

TEST_F(Networking, KeepIPFlagBlocksAddressAndBroadcastButNotNetmask)
{
    net.SetAddress(0xC0A8010A, 0xFFFFFF00, 0);
    // With the flag on, neither SetAddress nor SetBroadcast changes anything the first call set,
    // gateway included.
    gNotChangingIPAddress = 1;
    net.SetAddress(0x0A010101, 0xFF000000, 0x0A000001);
    net.SetBroadcast(0x0A010101, 0xFF000000);
    plat::NetSettings s = Net();
    EXPECT_EQ(s.address, 0xC0A8010Au);
    EXPECT_EQ(s.netmask, 0xFFFFFF00u);
    EXPECT_EQ(s.broadcast, 0xC0A801FFu);
    EXPECT_EQ(s.gateway, 0u);

    // SetNetmask still applies under the flag. Broadcast follows the new mask on the kept address,
    // 0xC0A8010A | 0x0000FFFF = 0xC0A8FFFF, and the gateway is taken as well.
    net.SetNetmask(0xC0A8010A, 0xFFFF0000, 0x0A000001);
    s = Net();
    EXPECT_EQ(s.address, 0xC0A8010Au);
    EXPECT_EQ(s.netmask, 0xFFFF0000u);
    EXPECT_EQ(s.broadcast, 0xC0A8FFFFu);
    EXPECT_EQ(s.gateway, 0x0A000001u);
}

TEST_F(Networking, GatewayChangeReplacesTheDefaultRoute)
{
    // Each change deletes the default route before adding the new one, so the route log grows by
    // two lines per call.
    net.SetDefaultGateway(0x0A000001);
    EXPECT_THAT(LogLines("/sbin/route"), ElementsAre("/sbin/route del default", "/sbin/route add default gw 10.0.0.1"));
    EXPECT_THAT(Kx9sim("net"), HasSubstr("gateway 10.0.0.1\n"));

    net.SetDefaultGateway(0x0A000002);
    EXPECT_THAT(LogLines("/sbin/route"), ElementsAre("/sbin/route del default", "/sbin/route add default gw 10.0.0.1",
                                                     "/sbin/route del default", "/sbin/route add default gw 10.0.0.2"));
    EXPECT_THAT(Kx9sim("net"), HasSubstr("gateway 10.0.0.2\n"));

    // A gateway of 0 runs no route command and leaves the previous gateway in the settings.
    net.SetDefaultGateway(0);
    EXPECT_EQ(LogLines("/sbin/route").size(), 4u);
    EXPECT_EQ(Net().gateway, 0x0A000002u);
}

TEST_F(Networking, RouteToolRefusesASecondDefaultRoute)
{
    // As run by hand from the unit's root: the second add fails and the first route stays.
    const std::string route = root.Host("/sbin/route");
    EXPECT_EQ(kx9test::RunTool(route, "add default gw 10.0.0.1"), "");
    EXPECT_THAT(kx9test::RunTool(route, "add default gw 10.0.0.9"), HasSubstr("File exists"));
    EXPECT_THAT(kx9test::RunTool(route, "del default"), "");
    EXPECT_THAT(kx9test::RunTool(route, "del default"), HasSubstr("No such process"));
    // A three-part address gets the usage text. All five runs, failed ones included, are logged
    // under the tool's host path, and the gateway ends at 0 because the one route added was
    // deleted.
    EXPECT_THAT(kx9test::RunTool(route, "add default gw 10.0.0"), HasSubstr("usage: route"));
    EXPECT_EQ(Net().gateway, 0u);
    EXPECT_EQ(LogLines(route).size(), 5u);
}

TEST_F(Networking, SysNameSetsTheHostNameUpTo64Characters)
{
    // SetSysName returns 0 on success and -1 on refusal. The name shows in GetSysName, the board
    // host name and the tool's net listing.
    EXPECT_EQ(CFeature_KX9_Networking::SetSysName("studio-7"), 0);
    EXPECT_EQ(CFeature_KX9_Networking::GetSysName(), "studio-7");
    EXPECT_EQ(GetBoardHostName(), "studio-7");
    EXPECT_THAT(Kx9sim("net"), HasSubstr("hostname studio-7\n"));

    // 64 characters is the longest accepted. 65 is refused with the EINVAL text on stderr, and the
    // stored name stays.
    const std::string longest(64, 'a');
    EXPECT_EQ(CFeature_KX9_Networking::SetSysName(longest), 0);
    EXPECT_EQ(CFeature_KX9_Networking::GetSysName(), longest);

    testing::internal::CaptureStderr();
    EXPECT_EQ(CFeature_KX9_Networking::SetSysName(longest + "b"), -1);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "CFeature_KX9_Networking::SetSysName failed: Invalid argument\n");
    EXPECT_EQ(CFeature_KX9_Networking::GetSysName(), longest);
}

TEST_F(Networking, ControlToolShowsAndSetsTheNetwork)
{
    // A new unit starts with all-zero addresses, host name kx9 and a fixed MAC.
    EXPECT_EQ(Kx9sim("net"),
              "address 0.0.0.0\nnetmask 0.0.0.0\nbroadcast 0.0.0.0\ngateway 0.0.0.0\nhostname kx9\n"
              "mac 02:4b:58:39:00:01\n");
    // Status 0 is success and 2 is a rejected argument. Each dhcp command is followed by a plain
    // dhcp that reads back the state it left. The final dhcp still shows hang, so rejected
    // commands changed nothing.
    const struct {
        const char* args;
        int status;
        const char* output;  // a fragment of it ("" for none at all)
    } cases[] = {
        {"dhcp", 0, "none\n"},
        {"dhcp lease 10.1.2.3 255.255.0.0", 0, ""},
        {"dhcp", 0, "lease 10.1.2.3 255.255.0.0 0.0.0.0\n"},
        {"dhcp lease 10.1.2.3 255.255.0.0 10.1.0.1", 0, ""},
        {"dhcp", 0, "lease 10.1.2.3 255.255.0.0 10.1.0.1\n"},
        {"dhcp hang", 0, ""},
        {"dhcp", 0, "hang\n"},
        {"dhcp lease 10.1.2.256 255.255.0.0", 2, "address '10.1.2.256' is not A.B.C.D"},
        {"dhcp lease 10.1.2.3 255.255.0.0 10.1.0", 2, "gateway '10.1.0' is not A.B.C.D"},
        {"dhcp lease 10.1.2.3 255.255.0.0 +10.1.0.1", 2, "gateway '+10.1.0.1'"},
        {"dhcp lease 10.1.2.3", 2, "missing MASK"},
        {"dhcp lease 10.1.2.3 255.255.0.0 10.1.0.1 x", 2, "'x'"},
        {"dhcp none extra", 2, "'extra'"},
        {"dhcp offer", 2, "'offer'"},
        {"dhcp", 0, "hang\n"},
        {"net extra", 2, "'extra'"},
    };
    for (const auto& c : cases) {
        const kx9test::ToolResult r = kx9test::RunTool(KX9SIM_PATH, c.args);
        EXPECT_EQ(r.status, c.status) << c.args;
        // An empty fragment means the output must be empty, not merely contain anything.
        if (*c.output)
            EXPECT_THAT(r.output, HasSubstr(c.output)) << c.args;
        else
            EXPECT_EQ(r.output, "") << c.args;
    }

    // A fresh unit in the same place has fresh network settings and finds no DHCP server.
    net.SetAddress(0xC0A8010A, 0xFFFFFF00, 0x0A000001);
    // Creating again over the existing unit resets both the settings SetAddress just made and the
    // DHCP state left at hang.
    ASSERT_EQ(Kx9sim("create").status, 0);
    EXPECT_THAT(Kx9sim("net"), HasSubstr("address 0.0.0.0\nnetmask 0.0.0.0\nbroadcast 0.0.0.0\ngateway 0.0.0.0\n"));
    EXPECT_EQ(Kx9sim("dhcp"), "none\n");
}

TEST_F(Networking, StateFilesThatAreNoRegularFileAreRefusedWithoutWaiting)
{
    // A pipe planted in place of a state file would block a plain open for reading.
    for (const char* name : {"dhcp", "network"}) {
        // The existing state file is removed first because mkfifo fails on a path that already
        // exists.
        const std::string path = plat::UnitDir() + "/" + name;
        std::remove(path.c_str());
        ASSERT_EQ(mkfifo(path.c_str(), 0600), 0);
    }
    // Each command must exit 1 and name its state file rather than block opening the pipe.
    const kx9test::ToolResult dhcp = kx9test::RunTool(KX9SIM_PATH, "dhcp");
    EXPECT_EQ(dhcp.status, 1);
    EXPECT_THAT(dhcp.output, HasSubstr("DHCP state"));
    const kx9test::ToolResult net = kx9test::RunTool(KX9SIM_PATH, "net");
    EXPECT_EQ(net.status, 1);
    EXPECT_THAT(net.output, HasSubstr("network state"));
    // The feature's readers fall back too, to address 0 and the Hostname Error text.
    EXPECT_EQ(CFeature_KX9_Networking::GetIPAddress(), 0u);
    EXPECT_EQ(CFeature_KX9_Networking::GetSysName(), "Hostname Error");
}

TEST(NetworkingWithoutUnit, ControlToolNeedsAUnit)
{
    // A TempRoot without create has no unit, so each command exits 1.
    kx9test::TempRoot root;
    for (const char* args : {"net", "dhcp", "dhcp none"}) {
        const kx9test::ToolResult r = kx9test::RunTool(KX9SIM_PATH, args);
        EXPECT_EQ(r.status, 1) << args;
        EXPECT_THAT(r.output, HasSubstr("no unit under")) << args;
    }
}

}  // namespace
