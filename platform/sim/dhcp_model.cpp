#include "platform/sim/dhcp_model.h"

#include "platform/netcfg.h"
#include "platform/paths.h"

#include <fstream>
#include <sstream>

namespace plat::sim::dhcp {

namespace {

std::string StateFile() { return UnitDir() + "/dhcp"; }

}  // namespace

bool Get(Offer* offer)
{
    *offer = Offer{};
    if (!UnitExists())
        return false;
    std::ifstream in(StateFile());
    if (!in)
        return true;
    std::string line;
    std::getline(in, line);
    std::istringstream words(line);
    std::string mode, address, netmask, gateway;
    words >> mode >> address >> netmask >> gateway;
    if (mode == "none" || mode.empty())
        return true;
    if (mode == "hang") {
        offer->mode = Mode::kHang;
        return true;
    }
    Offer o;
    o.mode = Mode::kLease;
    if (mode != "lease" || !ParseDottedQuad(address, &o.address) || !ParseDottedQuad(netmask, &o.netmask) ||
        !ParseDottedQuad(gateway, &o.gateway))
        return false;
    *offer = o;
    return true;
}

bool Set(const Offer& offer)
{
    if (!UnitExists())
        return false;
    const std::string path = StateFile();
    const std::string tmp = path + ".tmp";
    {
        std::ofstream out(tmp, std::ios::trunc);
        if (!out)
            return false;
        switch (offer.mode) {
        case Mode::kNone: out << "none\n"; break;
        case Mode::kHang: out << "hang\n"; break;
        case Mode::kLease:
            out << "lease " << DottedQuad(offer.address) << ' ' << DottedQuad(offer.netmask) << ' ' << DottedQuad(offer.gateway) << '\n';
            break;
        }
        if (!out.flush())
            return false;
    }
    return std::rename(tmp.c_str(), path.c_str()) == 0;
}

}  // namespace plat::sim::dhcp
