// The unit's IP settings on its one Ethernet interface (address, netmask, broadcast, default
// route) and its host name. frontd applies the IP parameters through it; portald links it for the
// host name only. State lives in the interface (the network seam), not in this class.
#pragma once

#include <cstdint>
#include <string>

class CFeature_KX9_Networking {
public:
    CFeature_KX9_Networking();
    virtual ~CFeature_KX9_Networking();
    CFeature_KX9_Networking(const CFeature_KX9_Networking&) = delete;
    CFeature_KX9_Networking& operator=(const CFeature_KX9_Networking&) = delete;

    // Unless the keep-IP flag is set: address, netmask, broadcast, then the default route.
    void SetAddress(uint32_t address, uint32_t mask, uint32_t gateway);
    // Netmask, broadcast, then the default route; the keep-IP flag does not apply.
    void SetNetmask(uint32_t address, uint32_t mask, uint32_t gateway);
    // Unless the keep-IP flag is set: the broadcast address of address and mask.
    void SetBroadcast(uint32_t address, uint32_t mask);
    // Replaces the default route with one through gateway; 0 runs nothing.
    void SetDefaultGateway(uint32_t gateway);

    static uint32_t GetIPAddress();                  // 0 when it cannot be read
    static uint32_t GetNetmask();                    // 0 when it cannot be read
    static std::string GetSysName();                 // "Hostname Error" when it cannot be read
    static int SetSysName(const std::string& name);  // 0 on success, else -1 (and a message)

    static uint32_t BroadcastOf(uint32_t address, uint32_t mask) { return address | ~mask; }

    // Bound of each run of the route tool.
    static constexpr uint32_t kRouteTimeoutMs = 2000;

private:
    static bool _created;
    static int _refCount;
};
