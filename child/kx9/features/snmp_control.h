// The SNMP agent's side of the unit: keeps the agent's configuration file in step with the SNMP
// parameters, (re)starts the agent and hands every change of the alarm word to it through a named
// pipe (4 bytes per word, most significant first). State is class-wide; the first instance makes
// the pipe.
#pragma once

#include <sys/types.h>
#include <cstdint>
#include <string>

class CSNMPControl {
public:
    CSNMPControl();
    ~CSNMPControl();
    CSNMPControl(const CSNMPControl&) = delete;
    CSNMPControl& operator=(const CSNMPControl&) = delete;

    // Makes (mode 0600) and opens the pipe, prepares the configuration directory: 0 or the errno.
    int InitFifo();
    void SetEnable(int on);
    void SetTrapIP1(uint32_t address);
    void SetTrapIP2(uint32_t address);
    void SetTrapPort1(int32_t port);
    void SetTrapPort2(int32_t port);
    void SetChanged() { _changed = 1; }
    void Apply();
    void Notify(uint32_t alarmWord);

    uint32_t GetTrapIP(int n) const { return n == 1 ? _trapIP1 : _trapIP2; }
    int32_t GetTrapPort(int n) const { return n == 1 ? _trapPort1 : _trapPort2; }
    // The read-only community: the first line of /root/.snmp/community (mode 0600), "TOWNER" when
    // that file is missing. Never logged or shown.
    static std::string GetCommunity();
    bool IsChanged() const { return _changed != 0; }
    void ClearChanged() { _changed = 0; }

    // The agent's configuration text for these settings (what Apply writes); false when the
    // community was refused and no rocommunity line is in the text.
    static bool ConfigText(uint32_t trapIP1, int32_t trapPort1, uint32_t trapIP2, int32_t trapPort2,
                           const std::string& community, std::string* text);

    static constexpr const char* kFifoPath = "/root/snmpFifo";
    static constexpr const char* kConfigDir = "/root/.snmp";
    static constexpr const char* kConfigPath = "/root/.snmp/snmpd.conf";
    static constexpr const char* kCommunityPath = "/root/.snmp/community";
    static constexpr const char* kBaseConfigPath = "/usr/local/bin/snmpd.conf.base";
    static constexpr const char* kAgentPath = "/usr/local/bin/snmpd";
    static constexpr const char* kMonitPath = "/usr/local/bin/monit";
    // The agent's pid, recorded at its start so that a restarted frontd stops the same agent.
    static constexpr const char* kAgentPidPath = "/var/run/snmpd.pid";
    static constexpr uint32_t kMonitTimeoutMs = 5000;

private:
    void Init();
    void RunMonit(const char* action);
    void StopMonitoring();
    void StopAgent();
    bool WriteConfig(const std::string& text);

    static int _refCount;
    static int _fifo;
    static uint32_t _trapIP1;
    static uint32_t _trapIP2;
    static int32_t _trapPort1;
    static int32_t _trapPort2;
    static int _changed;
    static int _enabled;
    static int _stopped;
};
