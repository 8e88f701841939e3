// Runs the real portald in a test's private root, on a free loopback port, and drives it with
// curl (argv, no shell). Stopped by its pid.
#pragma once

#include <sys/types.h>
#include <cstddef>
#include <memory>
#include <string>
#include <vector>

namespace portaldtest {

// Writes /etc/portald.conf under the current root (mode 0600) with these lines.
void WriteSettings(const std::string& lines, int mode = 0600);

class Portald {
public:
    // Starts portald with the arguments; its standard output and error go to files.
    explicit Portald(std::vector<std::string> args = {});
    // Starts portald (no arguments) able to run at most `tasks` tasks, its threads included, so
    // that creating more fails as under an address-space or process limit. Leak checking is off
    // in it: the sanitizer's check at exit needs a task of its own.
    static std::unique_ptr<Portald> WithTaskLimit(int tasks);
    // Starts portald (no arguments) with its address space limited to `bytes` (RLIMIT_AS; 0: no
    // limit) and the C library's allocator kept to one arena: the room a limit leaves after the
    // start then depends on portald alone, not on the machine's processor cores (the allocator
    // reserves 64 MiB for each of its arenas, up to 8 per core).
    static std::unique_ptr<Portald> WithAddressSpaceLimit(size_t bytes);
    ~Portald();
    // Waits (bounded) until the port file names a port; false when portald ended first.
    bool WaitUntilServing();
    // Waits (bounded) for the process to end: its exit status, or -1.
    int Wait();
    void Interrupt();
    pid_t Pid() const { return _pid; }
    int Port() const { return _port; }
    // What it printed, without the time at the head of each line.
    std::string Out() const;
    std::string Err() const;

private:
    struct Limits {
        int tasks = 0;            // RLIMIT_NPROC (0: none)
        size_t addressSpace = 0;  // RLIMIT_AS (0: none)
        bool oneArena = false;
    };
    Portald(const Limits& limits, std::vector<std::string> args);
    pid_t _pid = -1;
    int _port = 0;
    bool _ended = false;
    int _status = -1;
    std::string _out, _err;
};

// curl's output (-s -i) for these arguments, the URL last.
std::string Curl(const std::vector<std::string>& args, const std::string& url);
// The status code of an answer's first line (0 when none).
int StatusOf(const std::string& answer);
// Reads a file under the root ("" when missing).
std::string ReadUnitFile(const std::string& unitPath);
// Whether a process of that pid exists.
bool Alive(pid_t pid);

}  // namespace portaldtest
