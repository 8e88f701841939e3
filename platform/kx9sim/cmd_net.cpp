// kx9sim net: the simulated unit's network settings and identity (address, netmask, broadcast,
// default gateway, host name, MAC address), as frontd, the route tool and the DHCP client left them.
#include "commands.h"

#include "platform/netcfg.h"
#include "platform/paths.h"
#include "platform/sim/unit_files.h"

#include <cstdio>

namespace kx9sim {

// A fresh unit's network state: an empty file, so every setting takes its fresh value.
bool NetCreate(plat::sim::CUnitBuilder& unit, std::string* error) { return unit.Add("network", 0, nullptr, error); }

int CmdNet(const Args& args)
{
    if (int bad = ExtraWords("net", args, 0))
        return bad;
    if (!plat::UnitExists()) {
        std::fprintf(stderr, "kx9sim: no unit under '%s' (run kx9sim create)\n", plat::RootPrefix().c_str());
        return 1;
    }
    plat::NetSettings s;
    std::string host;
    uint8_t mac[6];
    if (!plat::GetNetSettings(&s) || !plat::GetHostName(&host) || !plat::GetMacAddress(mac)) {
        std::fprintf(stderr, "kx9sim: the unit's network state %s/network is damaged\n", plat::UnitDir().c_str());
        return 1;
    }
    std::printf("address %s\n", plat::DottedQuad(s.address).c_str());
    std::printf("netmask %s\n", plat::DottedQuad(s.netmask).c_str());
    std::printf("broadcast %s\n", plat::DottedQuad(s.broadcast).c_str());
    std::printf("gateway %s\n", plat::DottedQuad(s.gateway).c_str());
    std::printf("hostname %s\n", host.c_str());
    std::printf("mac %02x:%02x:%02x:%02x:%02x:%02x\n", mac[0], mac[1], mac[2], mac[3], mac[4], mac[5]);
    return 0;
}

}  // namespace kx9sim
