/*
 * Runs helper programs as child processes for tests. ChildProcess spawns a program with standard
 * input from /dev/null, and sends standard output and error into one truncated file. It then polls
 * or stops the child and keeps the exit status once the child is reaped. PeerRun starts
 * frontd_peer with a tick period into a log file under the host path and rereads that file to wait
 * for its startup line.
 */
#include "tests/support/peer_process.h"

#include "platform/paths.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

extern char** environ;

namespace kx9test {

namespace {

std::string ReadFile(const std::string& path)
{
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

}  // namespace

ChildProcess::ChildProcess(const std::vector<std::string>& argv, const std::string& output)
{
    std::vector<char*> args;
    for (const auto& a : argv)
        args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // Descriptor 1 is opened before the dup2, so standard error shares the output file.
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    // args[0] must be a path, because posix_spawn does not search PATH.
    if (posix_spawn(&_pid, args[0], &actions, nullptr, args.data(), environ) != 0)
        _pid = -1;
    posix_spawn_file_actions_destroy(&actions);
}

ChildProcess::~ChildProcess() { Stop(SIGKILL); }

bool ChildProcess::Running()
{
    if (_pid <= 0)
        return false;
    int status = 0;
    // Once the child is reaped, _pid is cleared so the child is never waited on or signalled
    // again; death by a signal gives status -1.
    if (waitpid(_pid, &status, WNOHANG) == _pid) {
        _status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        _pid = -1;
        return false;
    }
    return true;
}

int ChildProcess::Stop(int signal)
{
    if (_pid <= 0)
        return _status;
    kill(_pid, signal);
    // Waits up to 500 × 10 ms = 5 s, then kills the child and waits for it, with status -1.
    for (int i = 0; i < 500 && Running(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    if (_pid > 0) {
        kill(_pid, SIGKILL);
        int status = 0;
        waitpid(_pid, &status, 0);
        _pid = -1;
        _status = -1;
    }
    return _status;
}

PeerRun::PeerRun(const std::string& program, unsigned periodUs)
    : _output(plat::HostPath("/var/log/frontd_peer.out")),
      _process(
          [&] {
              std::error_code ec;
              // The directory must exist before the ChildProcess constructor opens the output file
              // with O_CREAT.
              std::filesystem::create_directories(plat::HostPath("/var/log"), ec);
              return std::vector<std::string>{program, "--period-us", std::to_string(periodUs)};
          }(),
          _output)
{
    // Waits up to 5 s; a peer that never announces itself still leaves the object built.
    WaitForLog("frontd_peer: serving");
}

bool PeerRun::WaitForLog(const std::string& text) const
{
    for (int i = 0; i < 500; ++i) {
        if (Log().find(text) != std::string::npos)
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
}

std::string PeerRun::Log() const { return ReadFile(_output); }

}  // namespace kx9test
