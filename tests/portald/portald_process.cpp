#include "portald_process.h"

#include "platform/paths.h"
#include "tests/support/log_time.h"
#include "tests/support/run_tool.h"

#include <fcntl.h>
#include <linux/capability.h>
#include <sched.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/resource.h>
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

Portald::Portald(std::vector<std::string> args) : Portald(Limits{}, std::move(args)) {}

std::unique_ptr<Portald> Portald::WithTaskLimit(int tasks)
{
    return std::unique_ptr<Portald>(new Portald(Limits{tasks, 0, false}, {}));
}

std::unique_ptr<Portald> Portald::WithAddressSpaceLimit(size_t bytes)
{
    return std::unique_ptr<Portald>(new Portald(Limits{0, bytes, true}, {}));
}

namespace {

// Limits this process (the child before its exec) to `tasks` tasks. RLIMIT_NPROC counts the tasks
// of the real user, and does not hold for root or with CAP_SYS_RESOURCE or CAP_SYS_ADMIN. As root
// the process takes a real user that no other process has and gives those two capabilities up
// for what it runs (it keeps root's access to the unit's files); otherwise it enters a user
// namespace of its own, where the count starts from this process alone. False on a failed step.
bool LimitTasks(int tasks)
{
    if (getuid() == 0) {
        const uid_t lone = uid_t(0x70000000) + uid_t(getpid());
        if (prctl(PR_CAPBSET_DROP, CAP_SYS_RESOURCE, 0, 0, 0) != 0 ||
            prctl(PR_CAPBSET_DROP, CAP_SYS_ADMIN, 0, 0, 0) != 0 || setresuid(lone, 0, 0) != 0)
            return false;
    } else {
        const std::string uid = std::to_string(getuid()), gid = std::to_string(getgid());
        if (unshare(CLONE_NEWUSER) != 0)
            return false;
        std::ofstream("/proc/self/setgroups") << "deny";
        std::ofstream("/proc/self/uid_map") << uid << " " << uid << " 1";
        std::ofstream("/proc/self/gid_map") << gid << " " << gid << " 1";
    }
    const struct rlimit limit = {rlim_t(tasks), rlim_t(tasks)};
    return setrlimit(RLIMIT_NPROC, &limit) == 0;
}

}  // namespace

Portald::Portald(const Limits& limits, std::vector<std::string> args)
{
    _out = plat::HostPath("/portald.out");
    _err = plat::HostPath("/portald.err");
    std::vector<std::string> argv{PORTALD_BIN};
    argv.insert(argv.end(), args.begin(), args.end());
    if (limits.tasks == 0 && limits.addressSpace == 0 && !limits.oneArena) {
        _pid = kx9test::StartArgv(argv, _out, _err);
        return;
    }
    std::string sanitizer = getenv("ASAN_OPTIONS") ? getenv("ASAN_OPTIONS") : "";
    sanitizer += std::string(sanitizer.empty() ? "" : ":") + "detect_leaks=0";
    std::fflush(stdout);
    std::fflush(stderr);
    _pid = fork();
    if (_pid == 0) {
        const int out = open(_out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        const int err = open(_err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        dup2(out, 1);
        dup2(err, 2);
        if (limits.tasks != 0 && !LimitTasks(limits.tasks)) {
            std::perror("limiting the tasks");
            _exit(126);
        }
        const struct rlimit space = {rlim_t(limits.addressSpace), rlim_t(limits.addressSpace)};
        if (limits.addressSpace != 0 && setrlimit(RLIMIT_AS, &space) != 0) {
            std::perror("limiting the address space");
            _exit(126);
        }
        if (limits.oneArena)
            setenv("GLIBC_TUNABLES", "glibc.malloc.arena_max=1", 1);
        setenv("ASAN_OPTIONS", sanitizer.c_str(), 1);
        std::vector<char*> words;
        for (std::string& w : argv)
            words.push_back(w.data());
        words.push_back(nullptr);
        execv(words[0], words.data());
        _exit(127);
    }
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
    // The bound only shows a real fault: an answer comes when portald has it, and portald may wait
    // for frontd for a whole reply wait (up to 60 s in these tests) on a loaded machine.
    std::vector<std::string> argv{"-s", "-i", "--max-time", "180"};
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
