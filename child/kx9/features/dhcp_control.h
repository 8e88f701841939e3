// The DHCP client of the unit, driven through its DHCP script. The client, once it has a lease,
// runs on by itself and records its pid; it is stopped by that pid only.
#pragma once

#include <cstdint>

// Starts and stops the DHCP client through the unit's DHCP script, and tells whether one runs.
class CDHCPControl {
public:
    CDHCPControl();
    ~CDHCPControl();
    CDHCPControl(const CDHCPControl&) = delete;
    CDHCPControl& operator=(const CDHCPControl&) = delete;

    void Init() {}
    // 0 when a DHCP client runs afterwards, -1 otherwise (no lease, or the script ran too long).
    int Start();
    void Stop();
    bool IsRunning() const { return _running != 0; }

    static constexpr const char* kScriptPath = "/usr/local/bin/dhcp_exec.sh";
    // The client the script leaves running; it writes its pid into kPidPath.
    static constexpr const char* kClientPath = "/usr/local/bin/dhcp_client";
    static constexpr const char* kPidPath = "/var/run/dhcp.pid";
    static constexpr uint32_t kDefaultScriptTimeoutMs = 30000;
    // The bound of one run of the script (tests lower it).
    static void SetScriptTimeoutMs(uint32_t ms) { _scriptTimeoutMs = ms; }

private:
    static int _refCount;
    static int _running;
    static uint32_t _scriptTimeoutMs;
};
