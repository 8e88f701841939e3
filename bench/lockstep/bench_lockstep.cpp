// The real frontd on a fresh unit in lockstep, idle on the IO page, driven by `kx9sim frames`:
// system calls per idle frame and frames per second of host time, each frame a full handshake
// (frontd back in its wait, the clock advanced, one interrupt). With --other BUILD (given once or
// more) it measures the frontd and kx9sim of other build folders (older commits') beside this
// build's, in paired runs (the builds one after the other, the order turned round every run), and
// prints the medians side by side. One pass of the frame loop in-process is measured by
// bench_frame_pass.
//   bench_lockstep [--other BUILD]... [--frames N (3000)] [--runs N (7)]
// System calls are counted by strace (a measuring tool, `apt-get install strace`) attached to
// frontd after it has settled; without strace only the frame rate is measured. Prints its
// figures; asserts nothing.
#include "platform/queues.h"
#include "tests/support/run_tool.h"
#include "tests/support/temp_root.h"

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

struct Build {
    std::string name;
    std::string kx9sim;
    std::string frontd;
};

// A fresh unit in lockstep under its own root with the build's frontd on it, settled on the IO
// page; frontd is stopped and the unit removed when it goes.
class IdleUnit {
public:
    explicit IdleUnit(const Build& build) : _build(build)
    {
        Tool("create");
        Tool("irq mode lockstep");
        // The unit's queues are claimed here, as this build's programs do, so the root removes them
        // at its end whichever build's frontd opens them (one that does not record its queues too).
        for (const char* keyFile : plat::kUnitQueueKeyFiles)
            plat::OpenQueue(keyFile, 0660);
        _pid = kx9test::StartArgv({build.frontd}, _root.Path() + "/frontd.log", _root.Path() + "/frontd.log");
        _ok = _pid > 0 && Frames(30);  // boot, and settle on the IO page
    }
    ~IdleUnit()
    {
        if (_pid > 0) {
            kill(_pid, SIGTERM);
            waitpid(_pid, nullptr, 0);
        }
    }
    IdleUnit(const IdleUnit&) = delete;
    IdleUnit& operator=(const IdleUnit&) = delete;

    bool Ok() const { return _ok; }
    pid_t Pid() const { return _pid; }
    const std::string& Path() const { return _root.Path(); }
    bool Frames(unsigned long n) { return Tool("frames " + std::to_string(n)) == 0; }

private:
    int Tool(const std::string& args)
    {
        const kx9test::ToolResult r = kx9test::RunTool(_build.kx9sim, args);
        if (r.status != 0)
            std::fprintf(stderr, "%s: kx9sim %s: %s\n", _build.name.c_str(), args.c_str(), r.output.c_str());
        return r.status;
    }

    kx9test::TempRoot _root;
    Build _build;
    pid_t _pid = -1;
    bool _ok = false;
};

double Seconds(std::chrono::steady_clock::time_point since)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

// Frames per second of host time over `frames` frames.
double FrameRate(const Build& build, unsigned long frames)
{
    IdleUnit unit(build);
    if (!unit.Ok())
        return 0;
    const auto start = std::chrono::steady_clock::now();
    return unit.Frames(frames) ? double(frames) / Seconds(start) : 0;
}

std::string ReadText(const std::string& path)
{
    std::ifstream in(path);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// The system calls frontd makes in `frames` idle frames, by name, "total" included (strace -c
// attached after frontd has settled). Empty when strace is missing or did not attach.
std::map<std::string, double> SystemCalls(const Build& build, unsigned long frames)
{
    std::map<std::string, double> calls;
    IdleUnit unit(build);
    if (!unit.Ok())
        return calls;
    const std::string summary = unit.Path() + "/strace.summary";
    const std::string said = unit.Path() + "/strace.out";
    const pid_t strace = kx9test::StartArgv(
        {"/usr/bin/strace", "-c", "-f", "-o", summary, "-p", std::to_string(unit.Pid())}, said, said);
    if (strace <= 0)
        return calls;
    // strace says when it holds frontd (bounded: 60 s).
    for (int i = 0; i < 6000 && ReadText(said).find("attached") == std::string::npos; ++i) {
        if (waitpid(strace, nullptr, WNOHANG) == strace)
            return calls;  // it ended: not there, or not allowed to attach
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    const bool ran = unit.Frames(frames);
    kill(strace, SIGINT);  // detaches and writes the summary
    waitpid(strace, nullptr, 0);
    if (!ran)
        return calls;
    // "% time  seconds  usecs/call  calls  [errors]  syscall": calls is the fourth column, the
    // name the last one.
    std::istringstream lines(ReadText(summary));
    for (std::string line; std::getline(lines, line);) {
        std::istringstream words(line);
        std::vector<std::string> w;
        for (std::string word; words >> word;)
            w.push_back(word);
        if (w.size() >= 5 && w[0].find_first_not_of("0123456789.") == std::string::npos)
            calls[w.back()] = std::atof(w[3].c_str()) / double(frames);
    }
    return calls;
}

double Median(std::vector<double> values)
{
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    const size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

Build BuildAt(const std::string& name, const std::string& dir)
{
    return {name, dir + "/platform/kx9sim/kx9sim", dir + "/child/kx9/frontd/frontd"};
}

}  // namespace

int main(int argc, char** argv)
{
    std::vector<Build> builds{{"this", KX9SIM_PATH, FRONTD_PATH}};
    unsigned long frames = 3000;
    int runs = 7;
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string a = argv[i];
        if (a == "--other")
            builds.push_back(BuildAt("other" + std::to_string(builds.size()), argv[i + 1]));
        else if (a == "--frames")
            frames = std::max(100ul, std::strtoul(argv[i + 1], nullptr, 10));
        else if (a == "--runs")
            runs = std::max(1, std::atoi(argv[i + 1]));
    }
    for (const Build& b : builds)
        std::printf("%-7s %s\n        %s\n", b.name.c_str(), b.frontd.c_str(), b.kx9sim.c_str());

    // System calls per idle frame, by name.
    std::vector<std::map<std::string, double>> calls;
    for (const Build& b : builds)
        calls.push_back(SystemCalls(b, frames));
    if (calls[0].empty()) {
        std::printf("\nsystem calls per idle frame: not measured (strace missing or not allowed to attach)\n");
    } else {
        std::printf("\nsystem calls per idle frame (%lu idle frames, strace -c):\n", frames);
        std::map<std::string, bool> names;
        for (const auto& c : calls)
            for (const auto& [name, n] : c)
                names[name] = true;
        std::printf("  %-20s", "");
        for (const Build& b : builds)
            std::printf(" %8s", b.name.c_str());
        std::printf("\n");
        auto row = [&](const std::string& name) {
            std::printf("  %-20s", name.c_str());
            for (const auto& c : calls) {
                const auto at = c.find(name);
                std::printf(" %8.2f", at == c.end() ? 0.0 : at->second);
            }
            std::printf("\n");
        };
        for (const auto& [name, _] : names)
            if (name != "total")
                row(name);
        row("total");
    }

    // Frames per second, paired runs.
    std::vector<std::vector<double>> rates(builds.size());
    std::vector<std::vector<double>> ratios(builds.size());  // this build's rate over each other's
    for (int r = 0; r < runs; ++r) {
        std::vector<double> pair(builds.size());
        for (size_t k = 0; k < builds.size(); ++k) {
            const size_t at = r % 2 ? builds.size() - 1 - k : k;  // turn the order round
            pair[at] = FrameRate(builds[at], frames);
            rates[at].push_back(pair[at]);
        }
        for (size_t k = 1; k < builds.size(); ++k)
            if (pair[k] > 0)
                ratios[k].push_back(pair[0] / pair[k]);
    }
    std::printf("\nlockstep frames per second (%d runs of %lu frames, median):\n", runs, frames);
    for (size_t k = 0; k < builds.size(); ++k) {
        std::printf("  %-7s %8.0f   (runs:", builds[k].name.c_str(), Median(rates[k]));
        for (double v : rates[k])
            std::printf(" %.0f", v);
        std::printf(")\n");
    }
    for (size_t k = 1; k < builds.size(); ++k)
        std::printf("  this / %s: %.3f (median of the paired runs' ratios)\n", builds[k].name.c_str(),
                    Median(ratios[k]));
    return 0;
}
