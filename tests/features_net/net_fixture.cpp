#include "tests/features_net/net_fixture.h"

#include "platform/paths.h"
#include "platform/program_pid.h"
#include "platform/standin/standin.h"
#include "tests/support/run_tool.h"

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

namespace kx9test {

ToolResult Kx9sim(const std::string& args) { return RunTool(KX9SIM_PATH, args); }

// The test stops at once unless the tool reports the unit created, since every later step needs a
// unit.
void NetUnit::SetUp() { ASSERT_NE(Kx9sim("create").find("unit created"), std::string::npos); }

// Programs of the unit still running end with the test (the stand-ins also end by themselves once
// their unit is removed).
void NetUnit::TearDown()
{
    const struct {
        const char* pidFile;
        const char* program;
    } daemons[] = {
        {"/var/run/snmpd.pid", "/usr/local/bin/snmpd"},
        {"/var/run/dhcp.pid", "/usr/local/bin/dhcp_client"},
    };
    // A daemon is stopped only when its pid file can be read, and StopProgram is given the program
    // path along with the pid.
    for (const auto& d : daemons) {
        pid_t pid = 0;
        if (plat::ReadPidFile(d.pidFile, &pid))
            plat::StopProgram(pid, d.program);
    }
    // The error_code overload keeps a missing outside folder from throwing during teardown.
    std::error_code ec;
    std::filesystem::remove_all(OutsideDir(), ec);
}

std::string NetUnit::OutsideDir() const { return root.Path() + "-outside"; }

std::string NetUnit::ProgramLog() { return plat::standin::ReadLog(); }

std::vector<std::string> NetUnit::LogLines(const std::string& prefix)
{
    std::vector<std::string> lines;
    std::istringstream in(ProgramLog());
    // rfind from position 0 can only match at the start, so this keeps just the lines that begin
    // with prefix.
    for (std::string line; std::getline(in, line);)
        if (line.rfind(prefix, 0) == 0)
            lines.push_back(line);
    return lines;
}

bool NetUnit::WaitFor(const std::function<bool()>& done)
{
    // 500 rounds of 10 ms give the 5 s bound, and the last check after the loop still counts a
    // condition that became true during the final sleep.
    for (int i = 0; i < 500; ++i) {
        if (done())
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return done();
}

std::string NetUnit::ReadUnitFile(const std::string& unitPath) const
{
    std::ifstream in(root.Host(unitPath), std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

int NetUnit::ModeOf(const std::string& unitPath) const
{
    // lstat reports a symlink's own mode rather than its target's, and the mask keeps only the
    // permission bits, so st_mode 0100600 gives 0600.
    struct stat st {};
    if (lstat(root.Host(unitPath).c_str(), &st) != 0)
        return -1;
    return int(st.st_mode & 0777);
}

Outsider::Outsider(const std::string& dir, const std::string& fileName, const std::string& argv0)
{
    std::filesystem::create_directories(dir);
    const std::string path = dir + "/" + fileName;
    // overwrite_existing lets a later Outsider reuse the same file name.
    std::filesystem::copy_file("/bin/sleep", path, std::filesystem::copy_options::overwrite_existing);
    chmod(path.c_str(), 0755);
    _pid = fork();
    if (_pid == 0) {
        // The child runs the copy with argv0 as argv[0], so the process name can differ from the
        // file name. It exits with 127 if exec fails.
        execl(path.c_str(), argv0.c_str(), "60", static_cast<char*>(nullptr));
        _exit(127);
    }
    // Running the copied program before anyone looks at it.
    const std::string exe = "/proc/" + std::to_string(_pid) + "/exe";
    // Polls up to 500 times at 2 ms for the exe link to name the copied path, which holds only
    // after exec. It gives up silently after that.
    for (int i = 0; i < 500; ++i) {
        char target[4096];
        const ssize_t n = readlink(exe.c_str(), target, sizeof target);
        if (n > 0 && std::string(target, size_t(n)) == path)
            break;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
}

Outsider::~Outsider()
{
    if (_pid > 0) {
        // SIGKILL is followed by a blocking waitpid, so the child is reaped and leaves no zombie.
        kill(_pid, SIGKILL);
        waitpid(_pid, nullptr, 0);
    }
}

// With WNOHANG, waitpid returns 0 while the child still runs. Once the child has exited, this call
// reaps it.
bool Outsider::Alive() const { return _pid > 0 && waitpid(_pid, nullptr, WNOHANG) == 0; }

}  // namespace kx9test
