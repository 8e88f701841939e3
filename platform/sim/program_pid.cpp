#include "platform/program_pid.h"

#include "platform/clock.h"
#include "platform/files.h"
#include "platform/paths.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace plat {

namespace {

// argv[0] of pid, from /proc/PID/cmdline (up to its first NUL).
bool ArgvZero(pid_t pid, std::string* out)
{
    const std::string path = "/proc/" + std::to_string(pid) + "/cmdline";
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    char buf[4096];
    const ssize_t n = read(fd, buf, sizeof buf);
    close(fd);
    if (n <= 0)
        return false;
    size_t len = 0;
    while (len < size_t(n) && buf[len] != '\0')
        ++len;
    out->assign(buf, len);
    return true;
}

// A process is gone, or a zombie that only waits to be reaped.
bool Gone(pid_t pid)
{
    if (kill(pid, 0) != 0)
        return errno == ESRCH;
    const std::string path = "/proc/" + std::to_string(pid) + "/stat";
    FILE* f = std::fopen(path.c_str(), "re");
    if (!f)
        return true;
    char buf[512];
    const size_t n = std::fread(buf, 1, sizeof buf - 1, f);
    std::fclose(f);
    buf[n] = '\0';
    // "pid (comm) S ...": the state follows the last ')'.
    const char* close = nullptr;
    for (const char* p = buf; *p; ++p)
        if (*p == ')')
            close = p;
    return close && close[1] == ' ' && (close[2] == 'Z' || close[2] == 'X');
}

// When the process started (wall clock, seconds), from its start in clock ticks after boot.
bool StartTime(pid_t pid, time_t* started)
{
    const std::string path = "/proc/" + std::to_string(pid) + "/stat";
    FILE* f = std::fopen(path.c_str(), "re");
    if (!f)
        return false;
    char buf[1024];
    const size_t n = std::fread(buf, 1, sizeof buf - 1, f);
    std::fclose(f);
    buf[n] = '\0';
    const char* p = std::strrchr(buf, ')');
    if (!p)
        return false;
    // Field 22 (starttime); the text after ')' begins with field 3.
    unsigned long long ticks = 0;
    int field = 2;
    for (const char* q = p + 1; *q; ++q) {
        if (*q == ' ' && ++field == 22) {
            ticks = std::strtoull(q + 1, nullptr, 10);
            break;
        }
    }
    if (field != 22)
        return false;
    FILE* s = std::fopen("/proc/stat", "re");
    if (!s)
        return false;
    char line[256];
    long long boot = -1;
    while (std::fgets(line, sizeof line, s))
        if (std::sscanf(line, "btime %lld", &boot) == 1)
            break;
    std::fclose(s);
    const long hz = sysconf(_SC_CLK_TCK);
    if (boot < 0 || hz <= 0)
        return false;
    *started = time_t(boot + (long long)(ticks / (unsigned long long)hz));
    return true;
}

}  // namespace

bool ProcessGoneSince(pid_t pid, time_t since)
{
    if (pid <= 0 || Gone(pid))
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
    while (!Gone(pid) && !wait.Expired())
        wait.Pause(10000000u);
    return true;
}

bool ReadPidFile(const std::string& unitPath, pid_t* pid)
{
    FILE* f = std::fopen(HostPath(unitPath).c_str(), "re");
    if (!f)
        return false;
    char buf[32] = {};
    const size_t n = std::fread(buf, 1, sizeof buf - 1, f);
    std::fclose(f);
    buf[n] = '\0';
    char* end = nullptr;
    errno = 0;
    const long v = std::strtol(buf, &end, 10);
    if (end == buf || errno != 0 || v <= 1 || v > 0x3FFFFFFF)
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

}  // namespace plat
