// The unit's network settings and identity. The simulated form keeps them in the unit's state
// (UnitDir()/network); nothing here ever reads or changes the host's interfaces, routes or name.
#pragma once

#include <cstdint>
#include <string>

namespace plat {

struct NetSettings {
    uint32_t address = 0;  // host byte order
    uint32_t netmask = 0;
    uint32_t broadcast = 0;
    uint32_t gateway = 0;  // default route, 0 = none
};

// The MAC address of the unit's interface (eth0). False when it cannot be read.
bool GetMacAddress(uint8_t mac[6]);
// The node name uname reports for the unit. False when it cannot be read.
bool GetHostName(std::string* name);
// Refuses (errno EINVAL) a name over 64 characters or one holding a line break.
bool SetHostName(const std::string& name);
bool GetNetSettings(NetSettings* settings);
bool SetInterface(uint32_t address, uint32_t netmask, uint32_t broadcast);
// One field of the interface each, as the interface requests set them one at a time.
bool SetInterfaceAddress(uint32_t address);
bool SetInterfaceNetmask(uint32_t netmask);
bool SetInterfaceBroadcast(uint32_t broadcast);
bool SetDefaultRoute(uint32_t gateway);  // 0 removes it

// "A.B.C.D", most significant octet first.
std::string DottedQuad(uint32_t address);
// Four decimal octets 0-255 joined by dots, nothing else.
bool ParseDottedQuad(const std::string& text, uint32_t* address);

// The simulated identity, set by `kx9sim create` and by tests.
bool SetMacAddress(const uint8_t mac[6]);

}  // namespace plat
