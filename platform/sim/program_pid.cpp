#include "platform/program_pid.h"

#include "platform/clock.h"
#include "platform/files.h"
#include "platform/paths.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdlib>

namespace plat {

namespace {

std::string ProcPath(pid_t pid, const char* name) { return "/proc/" + std::to_string(pid) + "/" + name; }

// argv[0] of pid, from /proc/PID/cmdline (up to its first NUL).
bool ArgvZero(pid_t pid, std::string* out)
{
    if (!ReadSmallFile(ProcPath(pid, "cmdline"), out, 4096) || out->empty())
        return false;
    out->resize(std::min(out->size(), out->find('\0')));
    return true;
}

// When the process started (wall clock, seconds), from its start in clock ticks after boot.
bool StartTime(pid_t pid, time_t* started)
{
    ProcStat st;
    std::string text;
    if (!ReadProcStat(pid, &st) || !ReadSmallFile("/proc/stat", &text, 1u << 20))
        return false;
    const size_t at = text.find("\nbtime ");
    const long hz = sysconf(_SC_CLK_TCK);
    if (at == std::string::npos || hz <= 0)
        return false;
    const long long boot = std::strtoll(text.c_str() + at + 7, nullptr, 10);
    *started = time_t(boot + (long long)(st.startTicks / (unsigned long long)hz));
    return true;
}

}  // namespace

bool ProcessGoneSince(pid_t pid, time_t since)
{
    if (ProcessEnded(pid))
        return true;
    time_t started = 0;
    // The boot time is whole seconds: a second of margin keeps the creator itself.
    return StartTime(pid, &started) && started > since + 1;
}

pid_t LockHolder(const std::string& unitPath)
{
    const int fd = open(HostPath(unitPath).c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
    if (fd < 0)
        return 0;
    pid_t pid = 0;
    if (flock(fd, LOCK_SH | LOCK_NB) != 0) {
        char text[32] = {};
        const ssize_t n = pread(fd, text, sizeof text - 1, 0);
        const long value = n > 0 ? std::strtol(text, nullptr, 10) : 0;
        pid = value > 0 ? pid_t(value) : -1;
    }
    close(fd);
    return pid;
}

bool RunsProgram(pid_t pid, const std::string& unitPath)
{
    if (pid <= 1 || unitPath.empty() || unitPath.front() != '/')
        return false;
    struct stat program {
    }, running{};
    if (stat(HostPath(unitPath).c_str(), &program) != 0)
        return false;
    if (stat(("/proc/" + std::to_string(pid) + "/exe").c_str(), &running) != 0)
        return false;
    if (program.st_dev != running.st_dev || program.st_ino != running.st_ino)
        return false;
    std::string argv0;
    return ArgvZero(pid, &argv0) && argv0 == unitPath;
}

bool StopProgram(pid_t pid, const std::string& unitPath)
{
    if (!RunsProgram(pid, unitPath))
        return false;
    if (kill(pid, SIGKILL) != 0)
        return false;
    // SIGKILL takes effect at once; the wait only lets the process leave the table (2 s at most;
    // in lockstep it takes no simulated time).
    CPeerWait wait(2000000000u);
    while (!ProcessEnded(pid) && !wait.Expired())
        wait.Pause(10000000u);
    return true;
}

bool ReadPidFile(const std::string& unitPath, pid_t* pid)
{
    std::string text;
    if (!ReadSmallFile(HostPath(unitPath), &text, 31))
        return false;
    char* end = nullptr;
    errno = 0;
    const long v = std::strtol(text.c_str(), &end, 10);
    if (end == text.c_str() || errno != 0 || v <= 1 || v > 0x3FFFFFFF)
        return false;
    while (*end == '\n' || *end == ' ')
        ++end;
    if (*end != '\0')
        return false;
    *pid = pid_t(v);
    return true;
}

bool WritePidFile(const std::string& unitPath, pid_t pid)
{
    // The directories of the unit's path (/var/run) are made as needed.
    const size_t slash = unitPath.rfind('/');
    if (slash != std::string::npos && slash > 0 && !MakeUnitDirs(unitPath.substr(0, slash), 0755))
        return false;
    return ReplaceFile(HostPath(unitPath), std::to_string(pid) + "\n", 0644);
}

bool ProcessEnded(pid_t pid)
{
    if (pid <= 0)
        return true;
    if (kill(pid, 0) != 0)
        return errno == ESRCH;  // EPERM: it runs, as another user
    ProcStat st;
    return !ReadProcStat(pid, &st) || st.state == 'Z' || st.state == 'X';
}

bool ReadProcStat(pid_t pid, ProcStat* stat)
{
    std::string text;
    if (pid <= 0 || !ReadSmallFile(ProcPath(pid, "stat"), &text, 4096))
        return false;
    // "pid (comm) S ppid ...": the name may hold blanks and brackets, so the fields are counted
    // from its last ')'; the first after it is field 3, the state.
    const size_t close = text.rfind(')');
    if (close == std::string::npos || close + 2 >= text.size())
        return false;
    ProcStat st;
    st.state = text[close + 2];
    const char* p = text.c_str() + close + 3;
    for (int field = 4; field <= 22; ++field) {
        char* end = nullptr;
        const unsigned long long v = std::strtoull(p, &end, 10);
        if (end == p)
            return false;
        if (field == 4)
            st.parent = pid_t(v);
        else if (field == 14)
            st.userTicks = v;
        else if (field == 15)
            st.systemTicks = v;
        else if (field == 22)
            st.startTicks = v;
        p = end;
    }
    *stat = st;
    return true;
}

}  // namespace plat
