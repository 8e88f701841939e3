// kx9sim dhcp: what the unit's DHCP script finds on the network: a lease, no server, or a server
// that never answers (the script then never returns). Without words it shows the setting.
#include "commands.h"

#include "platform/netcfg.h"
#include "platform/paths.h"
#include "platform/sim/dhcp_model.h"
#include "platform/sim/unit_files.h"

#include <cstdio>

namespace kx9sim {

namespace dhcp = plat::sim::dhcp;

// A fresh unit finds no DHCP server: an empty setting.
bool DhcpCreate(plat::sim::CUnitBuilder& unit, std::string* error) { return unit.Add("dhcp", 0, nullptr, error); }

namespace {

// Checks only that the unit exists, not that its dhcp file is readable; Show reports that case
// itself.
bool RequireUnit()
{
    if (plat::UnitExists())
        return true;
    std::fprintf(stderr, "kx9sim: no unit under '%s' (run kx9sim create)\n", plat::RootPrefix().c_str());
    return false;
}

// Get fails on a damaged file. A lease prints its address, netmask and gateway as dotted quads.
int Show()
{
    dhcp::Offer offer;
    if (!dhcp::Get(&offer)) {
        std::fprintf(stderr, "kx9sim: the unit's DHCP state %s/dhcp is damaged\n", plat::UnitDir().c_str());
        return 1;
    }
    if (offer.mode == dhcp::Mode::kNone)
        std::printf("none\n");
    else if (offer.mode == dhcp::Mode::kHang)
        std::printf("hang\n");
    else
        std::printf("lease %s %s %s\n", plat::DottedQuad(offer.address).c_str(),
                    plat::DottedQuad(offer.netmask).c_str(), plat::DottedQuad(offer.gateway).c_str());
    return 0;
}

}  // namespace

int CmdDhcp(const Args& args)
{
    dhcp::Offer offer;
    // With no words, the command only shows the current setting and never writes.
    if (args.empty()) {
        return RequireUnit() ? Show() : 1;
    } else if (args[0] == "none" || args[0] == "hang") {
        if (int bad = ExtraWords("dhcp", args, 1))
            return bad;
        offer.mode = args[0] == "none" ? dhcp::Mode::kNone : dhcp::Mode::kHang;
    } else if (args[0] == "lease") {
        // ADDR and MASK are required and the gateway may be left out. Missing names ADDR when only
        // "lease" is given, and MASK when one address follows it.
        if (args.size() < 3)
            return Missing("dhcp", args.size() < 2 ? "ADDR" : "MASK");
        if (int bad = ExtraWords("dhcp", args, 4))
            return bad;
        offer.mode = dhcp::Mode::kLease;
        const char* names[] = {"address", "mask", "gateway"};
        uint32_t* fields[] = {&offer.address, &offer.netmask, &offer.gateway};
        for (size_t i = 1; i < args.size(); ++i) {
            if (!plat::ParseDottedQuad(args[i], fields[i - 1])) {
                std::fprintf(stderr, "kx9sim: dhcp: %s '%s' is not A.B.C.D with octets 0-255\n", names[i - 1],
                             args[i].c_str());
                return Usage("dhcp");
            }
        }
    } else {
        return UnknownName("dhcp", "word", args[0], {"lease", "none", "hang"});
    }
    // The unit is checked only after the words are valid, so usage errors show even without a
    // unit.
    if (!RequireUnit())
        return 1;
    // Set replaces the whole setting with this offer.
    if (!dhcp::Set(offer)) {
        std::fprintf(stderr, "kx9sim: cannot write the unit's DHCP state %s/dhcp\n", plat::UnitDir().c_str());
        return 1;
    }
    return 0;
}

}  // namespace kx9sim
