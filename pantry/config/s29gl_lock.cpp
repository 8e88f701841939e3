#include "pantry/config/s29gl_lock.h"

#include "platform/clock.h"
#include "platform/paths.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>

namespace {

std::recursive_timed_mutex g_threads;  // threads of this process, one at a time
int g_depth = 0;                       // nesting of the thread that holds g_threads
int g_fd = -1;                         // the lock file while held
std::atomic<uint64_t> g_timeoutMs{S29GLLock::kTimeoutMs};

}  // namespace

S29GLLock::S29GLLock(const char* what)
{
    const uint64_t timeoutMs = g_timeoutMs.load();
    if (!g_threads.try_lock_for(std::chrono::milliseconds(timeoutMs))) {
        std::printf("S29GL: flash busy in another thread for %llu ms; %s not done\n",
                    static_cast<unsigned long long>(timeoutMs), what);
        return;
    }
    if (g_depth > 0) {
        ++g_depth;
        _held = true;
        return;
    }
    const std::string path = plat::UnitDir() + "/flash.lock";
    int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0660);
    if (fd < 0) {
        std::printf("S29GL: cannot open the flash lock %s (%s); %s not done\n", path.c_str(), std::strerror(errno),
                    what);
        g_threads.unlock();
        return;
    }
    // Poll without blocking so the wait stays bounded: 100 us steps, then 1 ms. The holder is
    // another program: in lockstep its hold takes no simulated time (CPeerWait).
    plat::CPeerWait wait(uint64_t(timeoutMs) * 1000000u);
    uint64_t stepNs = 100000;
    while (flock(fd, LOCK_EX | LOCK_NB) != 0) {
        if (errno != EWOULDBLOCK && errno != EINTR) {
            std::printf("S29GL: cannot lock %s (%s); %s not done\n", path.c_str(), std::strerror(errno), what);
            ::close(fd);
            g_threads.unlock();
            return;
        }
        if (wait.Expired()) {
            std::printf("S29GL: flash lock held by another program for %llu ms; %s not done\n",
                        static_cast<unsigned long long>(timeoutMs), what);
            ::close(fd);
            g_threads.unlock();
            return;
        }
        wait.Pause(stepNs);
        if (stepNs < 1000000)
            stepNs *= 2;
    }
    g_fd = fd;
    g_depth = 1;
    _held = true;
}

S29GLLock::~S29GLLock()
{
    if (!_held)
        return;
    if (--g_depth == 0) {
        flock(g_fd, LOCK_UN);
        ::close(g_fd);
        g_fd = -1;
    }
    g_threads.unlock();
}

void S29GLLock::SetTimeoutForTest(uint64_t ms) { g_timeoutMs.store(ms ? ms : kTimeoutMs); }
