// route del default | route add default gw A.B.C.D: the default route of the unit's network state.
// As the real tool, deleting a route that is not there and adding a default route over an existing
// one fail (exit status 7), and the state stays as it was.
#include "standin.h"

#include "platform/netcfg.h"

#include <cstdio>

namespace plat::standin {

int RunRoute(const Call& call)
{
    const auto& a = call.argv;
    plat::NetSettings net;
    if (!plat::GetNetSettings(&net)) {
        std::fprintf(stderr, "route: the unit's network state cannot be read\n");
        return 1;
    }
    if (a.size() == 3 && a[1] == "del" && a[2] == "default") {
        if (net.gateway == 0) {
            std::fprintf(stderr, "SIOCDELRT: No such process\n");
            return 7;
        }
        return plat::SetDefaultRoute(0) ? 0 : 1;
    }
    uint32_t gateway = 0;
    if (a.size() == 5 && a[1] == "add" && a[2] == "default" && a[3] == "gw" && plat::ParseDottedQuad(a[4], &gateway) &&
        gateway != 0) {
        if (net.gateway != 0) {
            std::fprintf(stderr, "SIOCADDRT: File exists\n");
            return 7;
        }
        return plat::SetDefaultRoute(gateway) ? 0 : 1;
    }
    std::fprintf(stderr, "usage: route del default | route add default gw A.B.C.D\n");
    return 4;
}

}  // namespace plat::standin
