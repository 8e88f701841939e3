#include "child/kx9/features/dhcp_control.h"

#include "platform/paths.h"
#include "platform/process.h"
#include "platform/program_pid.h"

#include <unistd.h>

int CDHCPControl::_refCount = 0;
int CDHCPControl::_running = 0;
uint32_t CDHCPControl::_scriptTimeoutMs = CDHCPControl::kDefaultScriptTimeoutMs;

CDHCPControl::CDHCPControl() { ++_refCount; }

CDHCPControl::~CDHCPControl() { --_refCount; }

// Only the client whose pid the pid file holds, and only while that pid runs the client.
void CDHCPControl::Stop()
{
    pid_t pid = 0;
    if (plat::ReadPidFile(kPidPath, &pid))
        plat::StopProgram(pid, kClientPath);
    unlink(plat::HostPath(kPidPath).c_str());
    _running = 0;
}

int CDHCPControl::Start()
{
    Stop();
    // The script's run is bounded: past the bound the seam ends it by its pid and answers -1.
    if (plat::RunAndWait({kScriptPath}, _scriptTimeoutMs) < 0)
        return -1;
    pid_t pid = 0;
    if (plat::ReadPidFile(kPidPath, &pid))
        _running = 1;
    return _running ? 0 : -1;
}
