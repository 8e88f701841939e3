/*
 * Keeps the simulated unit's DHCP offer as one text line in the unit directory. Get parses that
 * line back into an Offer and Set writes one out in the same format. Both fail when no unit
 * exists.
 */
#include "platform/sim/dhcp_model.h"

#include "platform/files.h"
#include "platform/netcfg.h"
#include "platform/paths.h"

#include <cerrno>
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
    std::string text;
    // A missing file is not an error: it means the fresh-unit default, so the call returns true
    // with the offer still kNone.
    if (!plat::ReadSmallFile(StateFile(), &text, 256))
        return errno == ENOENT;
    // Only the first line is parsed. Words it does not find stay empty, so an empty file reads as
    // kNone.
    std::istringstream words(text.substr(0, text.find('\n')));
    std::string mode, address, netmask, gateway;
    words >> mode >> address >> netmask >> gateway;
    if (mode == "none" || mode.empty())
        return true;
    if (mode == "hang") {
        offer->mode = Mode::kHang;
        return true;
    }
    // The lease is built in a separate Offer, so a malformed line leaves the caller's offer at the
    // default kNone while returning false.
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
    std::string text;
    switch (offer.mode) {
        case Mode::kNone: text = "none\n"; break;
        case Mode::kHang: text = "hang\n"; break;
        case Mode::kLease:
            text = "lease " + DottedQuad(offer.address) + ' ' + DottedQuad(offer.netmask) + ' ' +
                   DottedQuad(offer.gateway) + '\n';
            break;
    }
    return ReplaceFile(StateFile(), text, 0644);
}

}  // namespace plat::sim::dhcp
