#include "portald_process.h"

#include "platform/paths.h"
#include "tests/support/log_time.h"
#include "tests/support/run_tool.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

namespace portaldtest {

namespace {

void Nap() { std::this_thread::sleep_for(std::chrono::milliseconds(20)); }

}  // namespace

void WriteSettings(const std::string& lines, int mode)
{
    std::string path = plat::HostPath("/etc/portald.conf");
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    std::ofstream(path) << lines;
    chmod(path.c_str(), static_cast<mode_t>(mode));
}

std::string ReadUnitFile(const std::string& unitPath)
{
    std::ifstream in(plat::HostPath(unitPath));
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

bool Alive(pid_t pid) { return kill(pid, 0) == 0 || errno == EPERM; }

Portald::Portald(std::vector<std::string> args)
{
    _out = plat::HostPath("/portald.out");
    _err = plat::HostPath("/portald.err");
    std::vector<std::string> argv{PORTALD_BIN};
    argv.insert(argv.end(), args.begin(), args.end());
    _pid = kx9test::StartArgv(argv, _out, _err);
}

Portald::~Portald()
{
    if (!_ended && _pid > 0) {
        kill(_pid, SIGKILL);
        waitpid(_pid, nullptr, 0);
    }
}

bool Portald::WaitUntilServing()
{
    for (int i = 0; i < 1500; ++i) {
        std::string port = ReadUnitFile("/var/run/portald.port");
        if (!port.empty()) {
            _port = std::stoi(port);
            return true;
        }
        int status;
        if (!_ended && waitpid(_pid, &status, WNOHANG) == _pid) {
            _ended = true;
            _status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
            return false;
        }
        Nap();
    }
    return false;
}

int Portald::Wait()
{
    for (int i = 0; !_ended && i < 1500; ++i) {
        int status;
        if (waitpid(_pid, &status, WNOHANG) == _pid) {
            _ended = true;
            _status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        } else {
            Nap();
        }
    }
    return _ended ? _status : -1;
}

void Portald::Interrupt() { kill(_pid, SIGINT); }

std::string Portald::Out() const
{
    std::ifstream in(_out);
    std::stringstream s;
    s << in.rdbuf();
    return kx9test::WithoutLogTimes(s.str());
}

std::string Portald::Err() const
{
    std::ifstream in(_err);
    std::stringstream s;
    s << in.rdbuf();
    return kx9test::WithoutLogTimes(s.str());
}

std::string Curl(const std::vector<std::string>& args, const std::string& url)
{
    std::vector<std::string> argv{"-s", "-i", "--max-time", "10"};
    argv.insert(argv.end(), args.begin(), args.end());
    argv.push_back(url);
    return kx9test::RunTool("curl", argv).output;
}

int StatusOf(const std::string& answer)
{
    // With --digest, curl shows the 401 of its first try before the real answer: take the last.
    size_t at = answer.rfind("HTTP/1.1 ");
    return at == std::string::npos ? 0 : std::atoi(answer.c_str() + at + 9);
}

}  // namespace portaldtest
