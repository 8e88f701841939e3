#include "platform/process.h"

#include "platform/clock.h"
#include "platform/paths.h"

#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>
#include <algorithm>
#include <atomic>
#include <cerrno>
#include <csignal>

extern char** environ;

namespace plat {

namespace {

// Builds the argv array for posix_spawn; argv[0] of the unit is placed under the root prefix.
struct SpawnArgs {
    std::string program;
    std::vector<std::string> storage;
    std::vector<char*> argv;

    explicit SpawnArgs(const std::vector<std::string>& args) : storage(args)
    {
        program = HostPath(storage[0]);
        for (auto& s : storage)
            argv.push_back(s.data());
        argv.push_back(nullptr);
    }
};

int Spawn(const std::vector<std::string>& args, posix_spawn_file_actions_t* actions, posix_spawnattr_t* attr,
          pid_t* pid)
{
    if (args.empty() || args[0].empty())
        return EINVAL;
    SpawnArgs sa(args);
    if (args[0].front() == '/')
        return posix_spawn(pid, sa.program.c_str(), actions, attr, sa.argv.data(), environ);
    return posix_spawnp(pid, sa.program.c_str(), actions, attr, sa.argv.data(), environ);
}

// The kept pid; 0 until asked, and again in a child after fork.
std::atomic<pid_t> gPid{0};

void ForgetPid() { gPid.store(0, std::memory_order_relaxed); }

int WaitStatus(pid_t pid)
{
    int status = 0;
    while (waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR)
            return -1;
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace

pid_t ProcessId()
{
    static const bool forgottenInChildren = pthread_atfork(nullptr, nullptr, &ForgetPid) == 0;
    pid_t pid = gPid.load(std::memory_order_relaxed);
    if (pid == 0 || !forgottenInChildren) {
        pid = getpid();
        gPid.store(pid, std::memory_order_relaxed);
    }
    return pid;
}

int RunAndWait(const std::vector<std::string>& argv)
{
    pid_t pid;
    if (Spawn(argv, nullptr, nullptr, &pid) != 0)
        return -1;
    return WaitStatus(pid);
}

int RunAndWait(const std::vector<std::string>& argv, uint32_t timeoutMs)
{
    // Looks at the child every kStepMs of the clock seam. Between looks the child gets up to 5 ms of
    // real time to end (a pidfd poll wakes at once when it does), so a program that ends promptly
    // is seen before a stepped clock has run the bound out. In lockstep the child's run takes no
    // simulated time (CPeerWait).
    constexpr uint32_t kStepMs = 10;
    pid_t pid;
    if (Spawn(argv, nullptr, nullptr, &pid) != 0)
        return -1;
    const int pidfd = int(syscall(SYS_pidfd_open, pid, 0));
    CPeerWait wait(uint64_t(timeoutMs) * 1000000u);
    int result = -1;
    for (;;) {
        struct pollfd p = {pidfd, POLLIN, 0};
        poll(&p, pidfd >= 0 ? 1 : 0, 5);  // without a pidfd: a plain 5 ms wait
        int status = 0;
        const pid_t r = waitpid(pid, &status, WNOHANG);
        if (r == pid) {
            result = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
            break;
        }
        if (r < 0 && errno != EINTR)
            break;  // not our child any more: nothing to end
        if (wait.Expired()) {
            kill(pid, SIGKILL);  // only the child started here, by its pid
            WaitStatus(pid);
            break;
        }
        wait.Pause(uint64_t(kStepMs) * 1000000u);
    }
    if (pidfd >= 0)
        close(pidfd);
    return result;
}

int RunCapture(const std::vector<std::string>& argv, std::string* out, size_t maxBytes, uint32_t timeoutMs)
{
    // Reads while there is output; an idle look waits up to 5 ms of real time for more, then steps
    // kStepMs through the clock seam, so a stepped clock runs the bound out without real waiting.
    // In lockstep the child's run takes no simulated time (CPeerWait).
    constexpr uint32_t kStepMs = 10;
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0)
        return -1;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[1], STDOUT_FILENO);
    pid_t pid;
    int rc = Spawn(argv, &actions, nullptr, &pid);
    posix_spawn_file_actions_destroy(&actions);
    close(fds[1]);
    if (rc != 0) {
        close(fds[0]);
        return -1;
    }
    out->clear();
    CPeerWait wait(uint64_t(timeoutMs) * 1000000u);
    bool ended = false;  // the child was ended here: over its output cap or its time
    char buf[65536];
    for (;;) {
        struct pollfd p = {fds[0], POLLIN, 0};
        const int ready = poll(&p, 1, 5);
        if (ready > 0) {
            const ssize_t n = read(fds[0], buf, sizeof buf);
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                break;
            const size_t room = maxBytes - std::min(maxBytes, out->size());
            out->append(buf, std::min(size_t(n), room));
            if (size_t(n) > room) {
                ended = true;  // more than the cap: stop reading at once
                break;
            }
            continue;
        }
        if (ready < 0 && errno != EINTR)
            break;
        if (wait.Expired()) {
            ended = true;
            break;
        }
        wait.Pause(uint64_t(kStepMs) * 1000000u);
    }
    close(fds[0]);
    if (ended)
        kill(pid, SIGKILL);  // only the child started here, by its pid
    const int status = WaitStatus(pid);
    return ended ? -1 : status;
}

pid_t RunDetached(const std::vector<std::string>& argv, const std::string& stdinPath)
{
    // Double fork: an intermediate child starts the program in its own session and ends at once,
    // so the program is reparented and reaped by init, and the caller never waits on it. The
    // program's pid comes back through a pipe. Everything is allocated before the fork.
    if (argv.empty() || argv[0].empty())
        return -1;
    SpawnArgs sa(argv);
    const bool absolute = argv[0].front() == '/';
    // The input file is opened and the file actions are built before the fork, so the child
    // allocates nothing; a missing file is known before anything runs.
    int input = -1;
    if (!stdinPath.empty()) {
        input = open(HostPath(stdinPath).c_str(), O_RDONLY | O_CLOEXEC);
        if (input < 0)
            return -1;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (input >= 0 && posix_spawn_file_actions_adddup2(&actions, input, STDIN_FILENO) != 0) {
        posix_spawn_file_actions_destroy(&actions);
        close(input);
        return -1;
    }
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0) {
        posix_spawn_file_actions_destroy(&actions);
        if (input >= 0)
            close(input);
        return -1;
    }
    pid_t mid = fork();
    if (mid < 0) {
        close(fds[0]);
        close(fds[1]);
        posix_spawn_file_actions_destroy(&actions);
        if (input >= 0)
            close(input);
        return -1;
    }
    if (mid == 0) {
        posix_spawnattr_t attr;
        posix_spawnattr_init(&attr);
        posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSID);
        pid_t pid = -1;
        int rc = absolute ? posix_spawn(&pid, sa.program.c_str(), &actions, &attr, sa.argv.data(), environ)
                          : posix_spawnp(&pid, sa.program.c_str(), &actions, &attr, sa.argv.data(), environ);
        if (rc != 0)
            pid = -1;
        ssize_t w = write(fds[1], &pid, sizeof pid);
        (void)w;
        _exit(0);
    }
    close(fds[1]);
    posix_spawn_file_actions_destroy(&actions);
    if (input >= 0)
        close(input);
    pid_t pid = -1;
    ssize_t n;
    do {
        n = read(fds[0], &pid, sizeof pid);
    } while (n < 0 && errno == EINTR);
    close(fds[0]);
    while (waitpid(mid, nullptr, 0) < 0 && errno == EINTR) {
    }
    return n == sizeof pid ? pid : -1;
}

}  // namespace plat
