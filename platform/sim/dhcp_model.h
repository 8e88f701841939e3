// The DHCP server the simulated unit's network offers: a lease (address, mask, gateway), no server,
// or a server that never answers. `kx9sim dhcp` sets it; the stand-in DHCP script and client act on
// it. Kept as one line in UnitDir()/dhcp; a fresh unit has no server.
#pragma once

#include <cstdint>
#include <string>

namespace plat::sim::dhcp {

enum class Mode { kNone, kLease, kHang };

struct Offer {
    Mode mode = Mode::kNone;
    uint32_t address = 0;  // host byte order, first octet most significant
    uint32_t netmask = 0;
    uint32_t gateway = 0;  // 0: the lease names no gateway
};

bool Get(Offer* offer);  // false when no unit exists or the file is damaged
bool Set(const Offer& offer);

}  // namespace plat::sim::dhcp
