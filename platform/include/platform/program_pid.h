// Programs of the unit that run on after the call that started them (the SNMP agent, the DHCP
// client) are stopped only by the pid recorded when they started, and only while that pid still
// runs that exact program: never by a pattern over the process list. Also the one reader of a
// process's /proc/PID/stat.
#pragma once

#include <sys/types.h>
#include <ctime>
#include <string>

namespace plat {

// True while pid runs the unit's program unitPath ("/usr/local/bin/snmpd"): its executable is the
// file HostPath(unitPath) names and its argv[0] is unitPath, as the process seam starts it.
bool RunsProgram(pid_t pid, const std::string& unitPath);

// Ends pid with SIGKILL when it runs unitPath, and waits a bounded time for it to go. True when it
// was that program and the signal was sent.
bool StopProgram(pid_t pid, const std::string& unitPath);

// A pid file of the unit (unit path): one decimal number, as a program writes it. False when the
// file is missing or does not hold one number above 1.
bool ReadPidFile(const std::string& unitPath, pid_t* pid);
// Writes "<pid>\n" (mode 0644) through a temporary file, so a reader never sees half a number;
// missing directories of the path are made.
bool WritePidFile(const std::string& unitPath, pid_t pid);

// True when no process has the pid (or pid is not above 0), or it is a zombie that only waits to be
// reaped.
bool ProcessEnded(pid_t pid);

// True when the process that was pid at time `since` (wall clock, seconds) has ended: no process
// has the pid, it is a zombie, or the process that has it now started after `since` (the pid was
// given again).
bool ProcessGoneSince(pid_t pid, time_t since);

// What /proc/PID/stat tells of a process.
struct ProcStat {
    char state = 0;                      // R running, S sleeping, ... Z zombie, X dead
    pid_t parent = 0;                    // its parent's pid
    unsigned long long userTicks = 0;    // CPU time in user mode, in clock ticks (sysconf(_SC_CLK_TCK))
    unsigned long long systemTicks = 0;  // CPU time in the kernel, in clock ticks
    unsigned long long startTicks = 0;   // when it started, in clock ticks after the host's boot
};

// Reads /proc/PID/stat. False when no process has the pid (or its text does not parse).
bool ReadProcStat(pid_t pid, ProcStat* stat);

// The pid of the process that holds the lock file of the unit (unit path) and wrote its pid into
// it, as a program that runs once per unit does; 0 when nobody holds it, -1 when it is held but
// the pid cannot be read.
pid_t LockHolder(const std::string& unitPath);

}  // namespace plat
