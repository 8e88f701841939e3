// The frontd stand-in started as a process in the current root prefix, for end-to-end tests and
// benchmarks; stopped by its own pid when the object goes away.
#pragma once

#include <sys/types.h>
#include <string>
#include <vector>

namespace kx9test {

class ChildProcess {
public:
    // Starts argv[0] (a host path) with the root prefix of this process; standard output and error
    // go to the host file `output`.
    ChildProcess(const std::vector<std::string>& argv, const std::string& output);
    ~ChildProcess();
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    pid_t Pid() const { return _pid; }
    bool Running();
    // Sends the signal and waits up to 5 s for the exit (then SIGKILL). The exit status, or -1.
    int Stop(int signal);

private:
    pid_t _pid = -1;
    int _status = -1;
};

// The frontd stand-in, printing one line per request into its output file.
class PeerRun {
public:
    PeerRun(const std::string& program, unsigned periodUs);
    // Waits (at most 5 s) until the output holds the text; true when it does.
    bool WaitForLog(const std::string& text) const;
    std::string Log() const;
    void Stop() { _process.Stop(15); }

private:
    std::string _output;
    ChildProcess _process;
};

}  // namespace kx9test
