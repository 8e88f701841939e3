/*
 * Keeps the SNMP agent's configuration and process in step with class-wide settings and forwards
 * alarm words over a named pipe. Setters only mark the settings changed. Apply then writes the
 * configuration, restarts the agent under a recorded pid and turns monit supervision back on, or
 * stops everything once while disabled. The first instance makes and opens the pipe, and the last
 * one to go closes it.
 */
#include "child/kx9/features/snmp_control.h"

#include "params/param_descriptor.h"
#include "params/param_ids.h"
#include "platform/files.h"
#include "platform/netcfg.h"
#include "platform/paths.h"
#include "platform/process.h"
#include "platform/program_pid.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <cerrno>
#include <cstdio>
#include <cstring>

int CSNMPControl::_refCount = 0;
int CSNMPControl::_fifo = -1;
uint32_t CSNMPControl::_trapIP1 = uint32_t(GetParamFactoryDefault(eParamID_SNMPTrapIP1));
uint32_t CSNMPControl::_trapIP2 = uint32_t(GetParamFactoryDefault(eParamID_SNMPTrapIP2));
int32_t CSNMPControl::_trapPort1 = GetParamFactoryDefault(eParamID_SNMPPort1);
int32_t CSNMPControl::_trapPort2 = GetParamFactoryDefault(eParamID_SNMPPort2);
// Starts at 1, so the first enabled Apply writes the configuration and starts the agent.
int CSNMPControl::_changed = 1;
int CSNMPControl::_enabled = 0;
int CSNMPControl::_stopped = 0;

namespace {

constexpr const char kDisabledText[] = "SNMP is Disabled\n";

// Replaces a file of the unit with text, mode 0600.
bool ReplaceFile(const char* unitPath, const std::string& text)
{
    return plat::ReplaceFile(plat::HostPath(unitPath), text, 0600);
}

// A community the agent's configuration can carry as one word: not empty, printable, no blanks.
bool CommunityUsable(const std::string& c)
{
    if (c.empty())
        return false;
    for (unsigned char ch : c)
        if (ch <= 0x20 || ch == 0x7F)
            return false;
    return true;
}

}  // namespace

CSNMPControl::CSNMPControl()
{
    if (_refCount == 0)
        Init();
    ++_refCount;
}

CSNMPControl::~CSNMPControl()
{
    // Only the last instance closes the pipe; earlier destructions leave it open for the remaining
    // ones.
    if (--_refCount == 0 && _fifo >= 0) {
        close(_fifo);
        _fifo = -1;
    }
}

void CSNMPControl::Init()
{
    _fifo = -1;
    InitFifo();
}

int CSNMPControl::InitFifo()
{
    errno = 0;
    plat::MakeUnitDirs("/root", 0700);
    const std::string fifo = plat::HostPath(kFifoPath);
    // A pipe left from an earlier run is used again, silently.
    if (mkfifo(fifo.c_str(), 0600) != 0 && errno != EEXIST) {
        const int err = errno;
        std::fprintf(stderr, "mkfifo failed: %s\n", std::strerror(err));
        return err;
    }
    // Both ends open here: the open never waits for the agent's side and writes find a reader.
    const int fd = open(fifo.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        const int err = errno;
        std::fprintf(stderr, "SNMP IPC FIFO open Error: %s\n", std::strerror(err));
        return err;
    }
    // Only the unit may write alarm records, also into a pipe an older build made 0666.
    fchmod(fd, 0600);
    // On a repeated InitFifo, the previously opened descriptor is closed before the new one
    // replaces it.
    if (_fifo >= 0)
        close(_fifo);
    _fifo = fd;

    plat::MakeUnitDirs(kConfigDir, 0700);
    std::string base;
    // The base configuration, read with a 1 << 20 byte limit, is copied over the agent's file;
    // when it cannot be read, the existing file stays.
    if (plat::ReadSmallFile(plat::HostPath(kBaseConfigPath), &base, 1 << 20))
        ReplaceFile(kConfigPath, base);
    return 0;
}

void CSNMPControl::RunMonit(const char* action) { plat::RunAndWait({kMonitPath, action, "snmpd"}, kMonitTimeoutMs); }

void CSNMPControl::StopMonitoring()
{
    // monit's supervision of snmpd is stopped and unmonitored first, and the agent itself is
    // stopped last.
    RunMonit("stop");
    RunMonit("unmonitor");
    StopAgent();
}

// Only the agent this unit started, by the pid it recorded, and only while that pid runs it.
void CSNMPControl::StopAgent()
{
    pid_t pid = 0;
    if (plat::ReadPidFile(kAgentPidPath, &pid))
        plat::StopProgram(pid, kAgentPath);
    // The pid file is removed even when no pid was read, so a later stop never acts on a stale
    // pid.
    unlink(plat::HostPath(kAgentPidPath).c_str());
}

bool CSNMPControl::WriteConfig(const std::string& text)
{
    plat::MakeUnitDirs(kConfigDir, 0700);
    if (ReplaceFile(kConfigPath, text))
        return true;
    std::fprintf(stderr, "CSNMPControl: cannot write %s: %s\n", plat::HostPath(kConfigPath).c_str(),
                 std::strerror(errno));
    return false;
}

// Disabling acts at once, stopping the agent and writing the disabled notice as its configuration;
// enabling only marks the settings changed, so the next Apply starts the agent.
void CSNMPControl::SetEnable(int on)
{
    _enabled = on;
    if (on) {
        _changed = 1;
        return;
    }
    StopMonitoring();
    WriteConfig(kDisabledText);
}

void CSNMPControl::SetTrapIP1(uint32_t address) { _trapIP1 = address, _changed = 1; }
void CSNMPControl::SetTrapIP2(uint32_t address) { _trapIP2 = address, _changed = 1; }
void CSNMPControl::SetTrapPort1(int32_t port) { _trapPort1 = port, _changed = 1; }
void CSNMPControl::SetTrapPort2(int32_t port) { _trapPort2 = port, _changed = 1; }

std::string CSNMPControl::GetCommunity()
{
    std::string text;
    if (!plat::ReadSmallFile(plat::HostPath(kCommunityPath), &text, 256))
        return "TOWNER";
    const size_t eol = text.find('\n');
    if (eol != std::string::npos)
        text.resize(eol);
    return text;
}

bool CSNMPControl::ConfigText(uint32_t trapIP1, int32_t trapPort1, uint32_t trapIP2, int32_t trapPort2,
                              const std::string& community, std::string* text)
{
    text->clear();
    const struct {
        uint32_t ip;
        int32_t port;
    } sinks[] = {{trapIP1, trapPort1}, {trapIP2, trapPort2}};
    // A sink with address 0 is left out; with only IP1 set, the text holds one trap2sink line.
    for (const auto& s : sinks)
        if (s.ip != 0)
            *text += "trap2sink " + plat::DottedQuad(s.ip) + ":" + std::to_string(s.port) + "\n";
    // The trap lines stay in the text even when the community is refused, and Apply still writes
    // that text.
    if (!CommunityUsable(community))
        return false;
    *text += "rocommunity " + community + "\n";
    return true;
}

void CSNMPControl::Apply()
{
    // _stopped lets the disabled path stop monitoring once per disable rather than on every Apply.
    if (!_enabled) {
        if (!_stopped)
            StopMonitoring();
        _stopped = 1;
        return;
    }
    _stopped = 0;
    if (!_changed)
        return;
    std::string text;
    if (!ConfigText(_trapIP1, _trapPort1, _trapIP2, _trapPort2, GetCommunity(), &text))
        std::fprintf(stderr,
                     "CSNMPControl::Apply() - the read-only community is empty or holds white space or "
                     "control characters; no rocommunity line written\n");
    // A file that cannot be written leaves the change pending and the running agent alone.
    if (!WriteConfig(text))
        return;
    _changed = 0;
    // The previous agent is stopped before a new one starts on the file just written.
    StopAgent();
    const pid_t pid = plat::RunDetached({kAgentPath, "-f", "-Le", "-c", plat::HostPath(kConfigPath)});
    // An agent whose pid cannot be recorded could never be stopped again: it is ended at once.
    if (pid > 0 && !plat::WritePidFile(kAgentPidPath, pid)) {
        std::fprintf(stderr, "CSNMPControl: cannot record the agent's pid in %s\n",
                     plat::HostPath(kAgentPidPath).c_str());
        plat::StopProgram(pid, kAgentPath);
    }
    RunMonit("monitor");
}

void CSNMPControl::Notify(uint32_t alarmWord)
{
    if (!_enabled)
        return;
    if (_fifo < 0) {
        std::printf("SNMP IPC is not initialized\n");
        return;
    }
    // Most significant byte first: 0x00010203 is sent as 00 01 02 03.
    const unsigned char record[4] = {uint8_t(alarmWord >> 24), uint8_t(alarmWord >> 16), uint8_t(alarmWord >> 8),
                                     uint8_t(alarmWord)};
    // A short or failed write is only logged, and the word is not sent again.
    if (write(_fifo, record, sizeof record) != ssize_t(sizeof record))
        std::fprintf(stderr, "snmp IPC write error: %s\n", std::strerror(errno));
}
