// The networking feature on a simulated unit: interface fields through the network seam, the
// keep-IP flag, the default route through the route tool, and the host name.
#include "child/kx9/features/networking/feature_kx9_networking.h"
#include "child/kx9/features/startup_flags.h"
#include "params/serial_number.h"
#include "platform/netcfg.h"
#include "tests/features_net/net_fixture.h"
#include "tests/support/run_tool.h"

#include <gmock/gmock.h>

namespace {

using kx9test::Kx9sim;
using testing::ElementsAre;
using testing::HasSubstr;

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
        {0xC0A8010A, 0xFFFFFF00, 0xC0A801FF},   // 192.168.1.10/24 -> 192.168.1.255
        {0xC0A8010A, 0xFFFF0000, 0xC0A8FFFF},   // 192.168.1.10/16 -> 192.168.255.255
        {0xAC100504, 0xFFFFFFFC, 0xAC100507},   // 172.16.5.4/30 -> 172.16.5.7
        {0x0A000001, 0xFFFFFFFF, 0x0A000001},   // host route: the address itself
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
    gNotChangingIPAddress = 1;
    net.SetAddress(0x0A010101, 0xFF000000, 0x0A000001);
    net.SetBroadcast(0x0A010101, 0xFF000000);
    plat::NetSettings s = Net();
    EXPECT_EQ(s.address, 0xC0A8010Au);
    EXPECT_EQ(s.netmask, 0xFFFFFF00u);
    EXPECT_EQ(s.broadcast, 0xC0A801FFu);
    EXPECT_EQ(s.gateway, 0u);

    net.SetNetmask(0xC0A8010A, 0xFFFF0000, 0x0A000001);
    s = Net();
    EXPECT_EQ(s.address, 0xC0A8010Au);
    EXPECT_EQ(s.netmask, 0xFFFF0000u);
    EXPECT_EQ(s.broadcast, 0xC0A8FFFFu);
    EXPECT_EQ(s.gateway, 0x0A000001u);
}

TEST_F(Networking, GatewayChangeReplacesTheDefaultRoute)
{
    net.SetDefaultGateway(0x0A000001);
    EXPECT_THAT(LogLines("/sbin/route"),
                ElementsAre("/sbin/route del default", "/sbin/route add default gw 10.0.0.1"));
    EXPECT_THAT(Kx9sim("net"), HasSubstr("gateway 10.0.0.1\n"));

    net.SetDefaultGateway(0x0A000002);
    EXPECT_THAT(LogLines("/sbin/route"),
                ElementsAre("/sbin/route del default", "/sbin/route add default gw 10.0.0.1",
                            "/sbin/route del default", "/sbin/route add default gw 10.0.0.2"));
    EXPECT_THAT(Kx9sim("net"), HasSubstr("gateway 10.0.0.2\n"));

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
    EXPECT_THAT(kx9test::RunTool(route, "add default gw 10.0.0"), HasSubstr("usage: route"));
    EXPECT_EQ(Net().gateway, 0u);
    EXPECT_EQ(LogLines(route).size(), 5u);
}

TEST_F(Networking, SysNameSetsTheHostNameUpTo64Characters)
{
    EXPECT_EQ(CFeature_KX9_Networking::SetSysName("studio-7"), 0);
    EXPECT_EQ(CFeature_KX9_Networking::GetSysName(), "studio-7");
    EXPECT_EQ(GetBoardHostName(), "studio-7");
    EXPECT_THAT(Kx9sim("net"), HasSubstr("hostname studio-7\n"));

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
    EXPECT_EQ(Kx9sim("net"), "address 0.0.0.0\nnetmask 0.0.0.0\nbroadcast 0.0.0.0\ngateway 0.0.0.0\nhostname kx9\n"
                             "mac 02:4b:58:39:00:01\n");
    const struct {
        const char* args;
        const char* output;   // a fragment of it
    } cases[] = {
        {"dhcp", "none\n"},
        {"dhcp lease 10.1.2.3 255.255.0.0", ""},
        {"dhcp", "lease 10.1.2.3 255.255.0.0 0.0.0.0\n"},
        {"dhcp lease 10.1.2.3 255.255.0.0 10.1.0.1", ""},
        {"dhcp", "lease 10.1.2.3 255.255.0.0 10.1.0.1\n"},
        {"dhcp hang", ""},
        {"dhcp", "hang\n"},
        {"dhcp lease 10.1.2.256 255.255.0.0", "bad address '10.1.2.256'"},
        {"dhcp lease 10.1.2.3 255.255.0.0 10.1.0", "bad gateway '10.1.0'"},
        {"dhcp lease 10.1.2.3", "usage: kx9sim [--root DIR] dhcp"},
        {"dhcp none extra", "usage: kx9sim [--root DIR] dhcp"},
        {"dhcp", "hang\n"},
        {"net extra", "usage: kx9sim [--root DIR] net"},
    };
    for (const auto& c : cases) {
        const std::string out = Kx9sim(c.args);
        if (*c.output)
            EXPECT_THAT(out, HasSubstr(c.output)) << c.args;
        else
            EXPECT_EQ(out, "") << c.args;
    }
}

}  // namespace
