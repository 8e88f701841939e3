// kx9sim remove: the whole unit goes and leaves nothing behind on the machine. Its programs are
// stopped first, found only by what they recorded (frontd's run lock and the pid files in
// /var/run), so none of them opens a queue again; then the message queues of the root's record
// are removed, and last the unit's folder. A folder that is not a unit is refused.
//
// Only the unit's own goes. A copy of a unit (`cp -a`, or `cp -al` with hard links) has the pid
// files, the run lock and the queue record of the unit it was copied from, which name that unit's
// programs and queues: a program that runs on another root and a queue that is not the root's own
// (see RemoveRecordedQueues) are left alone, each with a line saying which and why.
#include "commands.h"

#include "platform/clock.h"
#include "platform/files.h"
#include "platform/paths.h"
#include "platform/program_pid.h"
#include "platform/queues.h"

#include <sys/stat.h>
#include <unistd.h>
#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <vector>

namespace kx9sim {

namespace {

namespace fs = std::filesystem;

// How long a program has to end after SIGTERM, and after SIGKILL.
constexpr uint64_t kTermWaitNs = 5000000000u;
constexpr uint64_t kKillWaitNs = 2000000000u;

struct Program {
    std::string name;  // the pid file it was found by, or frontd's run lock
    pid_t pid;
};

// The process's KX9_ROOT as it was started with it, as a host directory (a relative one is taken
// from the process's working folder); empty when it has none or it cannot be read.
std::string RootOf(pid_t pid)
{
    const std::string proc = "/proc/" + std::to_string(pid);
    std::string environ;
    if (!plat::ReadSmallFile(proc + "/environ", &environ, 1u << 20))
        return "";
    for (size_t at = 0; at < environ.size();) {
        const size_t end = std::min(environ.find('\0', at), environ.size());
        const std::string entry = environ.substr(at, end - at);
        at = end + 1;
        if (entry.rfind("KX9_ROOT=", 0) != 0 || entry.size() == 9)
            continue;
        std::error_code ec;
        const fs::path root = entry.substr(9);
        const fs::path path =
            fs::weakly_canonical(root.is_absolute() ? root : fs::read_symlink(proc + "/cwd", ec) / root, ec);
        return ec ? "" : path.string();
    }
    return "";
}

// True when the program runs on this unit: it was started with this root as its KX9_ROOT. One that
// runs on another root is left alone, and that is said. The one test for the run lock's holder and
// for the pid files' programs.
bool RunsOnThisUnit(const Program& p, const std::string& root)
{
    if (RootOf(p.pid) == root)
        return true;
    std::fprintf(stderr, "kx9sim: remove: %s (pid %d) runs, but not on this unit (its KX9_ROOT): left alone\n",
                 p.name.c_str(), int(p.pid));
    return false;
}

// Sends sig to every program still running and waits, bounded, until they have ended. True when
// all have.
bool SignalAndWait(const std::vector<Program>& programs, int sig, uint64_t waitNs)
{
    for (const Program& p : programs)
        if (!plat::ProcessEnded(p.pid))
            kill(p.pid, sig);
    plat::CPeerWait wait(waitNs);
    for (;;) {
        bool all = true;
        for (const Program& p : programs)
            all = all && plat::ProcessEnded(p.pid);
        if (all)
            return true;
        if (wait.Expired())
            return false;
        wait.Pause(10000000u);
    }
}

// Stops the programs, SIGTERM first, SIGKILL for those that do not end. False after naming one
// that would not end.
bool Stop(const std::vector<Program>& programs)
{
    if (programs.empty() || SignalAndWait(programs, SIGTERM, kTermWaitNs) ||
        SignalAndWait(programs, SIGKILL, kKillWaitNs)) {
        for (const Program& p : programs)
            std::printf("stopped %s (pid %d)\n", p.name.c_str(), int(p.pid));
        return true;
    }
    for (const Program& p : programs)
        if (!plat::ProcessEnded(p.pid))
            std::fprintf(stderr, "kx9sim: remove: %s (pid %d) did not end; the unit is kept\n", p.name.c_str(),
                         int(p.pid));
    return false;
}

}  // namespace

int CmdRemove(const Args& args)
{
    if (int bad = ExtraWords("remove", args, 0))
        return bad;
    std::error_code ec;
    const std::string root = fs::canonical(plat::RootPrefix(), ec).string();
    if (ec || root == "/" || !plat::UnitExists()) {
        std::fprintf(stderr, "kx9sim: remove refused: %s is not a simulated unit (no %s/unit)\n",
                     plat::RootPrefix().c_str(), plat::UnitDir().c_str());
        return 1;
    }

    // frontd first (it starts the SNMP agent and the DHCP client), then every other pid file's.
    std::vector<Program> frontd, others;
    const pid_t holder = plat::LockHolder("/var/run/frontd.lock");
    if (holder < 0) {
        std::fprintf(stderr, "kx9sim: remove refused: a frontd of this unit runs and its pid cannot be read\n");
        return 1;
    }
    if (holder > 0 && RunsOnThisUnit({"frontd", holder}, root))
        frontd.push_back({"frontd", holder});
    const fs::path run = plat::HostPath("/var/run");
    for (const fs::directory_entry& e : fs::directory_iterator(run, ec)) {
        const std::string name = e.path().stem().string();
        pid_t pid = 0;
        struct stat st {};
        // The process the pid file names, while it is still the one the file was written for: it
        // started no later than the file was written (the pid was not given again since).
        if (e.path().extension() != ".pid" || !plat::ReadPidFile("/var/run/" + e.path().filename().string(), &pid) ||
            pid == holder || stat(e.path().c_str(), &st) != 0 || plat::ProcessGoneSince(pid, st.st_mtime))
            continue;
        if (RunsOnThisUnit({name, pid}, root))
            (name == "frontd" ? frontd : others).push_back({name, pid});
    }
    if (!Stop(frontd) || !Stop(others))
        return 1;

    std::vector<std::string> leftAlone;
    const int queues = plat::RemoveRecordedQueues(root, &leftAlone);
    for (const std::string& line : leftAlone)
        std::fprintf(stderr, "kx9sim: remove: %s\n", line.c_str());
    fs::remove_all(root, ec);
    if (ec) {
        std::fprintf(stderr, "kx9sim: remove: cannot remove %s: %s\n", root.c_str(), ec.message().c_str());
        return 1;
    }
    std::printf("removed %d message queue%s and %s\n", queues, queues == 1 ? "" : "s", root.c_str());
    return 0;
}

}  // namespace kx9sim
