// dhcp_exec.sh: the DHCP script, and dhcp_client, the client it leaves running. What they find on
// the network is the unit's DHCP setting (`kx9sim dhcp`):
//   lease  the script starts the client and exits 0 once the client has written its pid into
//          /var/run/dhcp.pid; the client sets the unit's address and mask, writes the gateway
//          into /usr/local/bin/gwset and runs on until it is stopped;
//   none   the script exits 1;
//   hang   the script never returns.
// Both stop by themselves once their unit is removed.
#include "standin.h"

#include "platform/clock.h"
#include "platform/netcfg.h"
#include "platform/paths.h"
#include "platform/process.h"
#include "platform/program_pid.h"
#include "platform/sim/dhcp_model.h"

#include <unistd.h>
#include <cstdio>
#include <fstream>

namespace plat::standin {

namespace {

namespace dhcp = plat::sim::dhcp;

constexpr const char* kClient = "/usr/local/bin/dhcp_client";
constexpr const char* kPidFile = "/var/run/dhcp.pid";
constexpr const char* kGatewayFile = "/usr/local/bin/gwset";

void StayUntilUnitGone()
{
    while (plat::UnitExists())
        plat::SleepMs(500);
}

}  // namespace

int RunDhcpScript(const Call&)
{
    dhcp::Offer offer;
    if (!dhcp::Get(&offer)) {
        std::fprintf(stderr, "dhcp_exec.sh: the unit's DHCP setting cannot be read\n");
        return 1;
    }
    if (offer.mode == dhcp::Mode::kHang) {
        StayUntilUnitGone();
        return 1;
    }
    if (offer.mode != dhcp::Mode::kLease) {
        std::fprintf(stderr, "dhcp_exec.sh: no DHCP server answered\n");
        return 1;
    }
    const pid_t client = plat::RunDetached({kClient});
    if (client <= 0)
        return 1;
    // The client writes its pid once the lease is in place (5 s at most; in lockstep the client's
    // start takes no simulated time).
    plat::CPeerWait wait(5000000000u);
    for (;;) {
        pid_t written = 0;
        if (plat::ReadPidFile(kPidFile, &written) && written == client)
            return 0;
        if (wait.Expired())
            break;
        wait.Pause(10000000u);
    }
    std::fprintf(stderr, "dhcp_exec.sh: the client did not start\n");
    return 1;
}

int RunDhcpClient(const Call&)
{
    DetachOutput();
    dhcp::Offer offer;
    if (!dhcp::Get(&offer) || offer.mode != dhcp::Mode::kLease)
        return 1;
    plat::SetInterfaceAddress(offer.address);
    plat::SetInterfaceNetmask(offer.netmask);
    const std::string gwset = plat::HostPath(kGatewayFile);
    if (offer.gateway != 0) {
        std::ofstream(gwset, std::ios::trunc) << plat::DottedQuad(offer.gateway) << '\n';
    } else {
        unlink(gwset.c_str());
    }
    if (!plat::WritePidFile(kPidFile, getpid()))
        return 1;
    StayUntilUnitGone();
    return 0;
}

}  // namespace plat::standin
