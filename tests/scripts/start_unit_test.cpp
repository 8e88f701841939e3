// scripts/start-unit.sh answers its arguments before it installs or builds anything: a copy of it
// runs beside stand-ins of the installer, of cmake and of scripts/run-unit.sh, which only note
// that they ran.
#include "tests/support/run_tool.h"
#include "tests/support/temp_root.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using testing::HasSubstr;
using testing::Not;

// Runs a copy of scripts/start-unit.sh under bash in a temporary tree. In that tree the installer,
// run-unit.sh and a cmake placed first on PATH are replaced by scripts that append their name and
// arguments to one log file. Each table case gives the arguments, the expected exit status, a
// substring the output must contain, and whether the script should go on to install, build and
// start. Afterwards the log shows which of those steps ran and in what order. ReadFile returns the
// log's whole text, or an empty string when nothing wrote the log.
std::string ReadFile(const std::string& path)
{
    std::ifstream in(path);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// A script that appends its name and arguments to the file ran.
void WriteStandIn(const std::string& path, const std::string& name, const std::string& ran)
{
    // The bin directory for cmake does not exist yet, so parents are created first.
    fs::create_directories(fs::path(path).parent_path());
    // The name is followed by a space before "$*", so a call without arguments logs
    // "install-deps.sh \n", which is the exact start the building cases expect.
    std::ofstream(path) << "#!/bin/sh\necho \"" << name << " $*\" >>'" << ran << "'\n";
    // Without the execute bits the script could not be run by name or found on PATH.
    chmod(path.c_str(), 0755);
}

TEST(StartUnitScript, AnswersItsArgumentsBeforeInstallingOrBuilding)
{
    kx9test::TempRoot root;
    const std::string top = root.Path() + "/tree";
    const std::string ran = root.Path() + "/ran";
    fs::create_directories(top + "/scripts");
    fs::copy_file(KX9_SOURCE_DIR "/scripts/start-unit.sh", top + "/scripts/start-unit.sh");
    WriteStandIn(top + "/scripts/install-deps.sh", "install-deps.sh", ran);
    WriteStandIn(top + "/scripts/run-unit.sh", "run-unit.sh", ran);
    WriteStandIn(root.Path() + "/bin/cmake", "cmake", ran);
    // getenv returns null when PATH is unset, so a fallback is used; the original value is
    // restored after the loop.
    const std::string path = std::getenv("PATH") ? std::getenv("PATH") : "/usr/bin:/bin";
    setenv("PATH", (root.Path() + "/bin:" + path).c_str(), 1);

    const std::string usage = "usage: scripts/start-unit.sh [--fresh]";
    struct Case {
        std::vector<std::string> args;
        int status;
        std::string said;  // what it printed
        bool builds;       // whether it went on to install, build and start
    };
    const Case cases[] = {
        {{"--frsh"}, 2, "start-unit.sh: unknown argument '--frsh'\n" + usage, false},
        {{"--fresh", "start"}, 2, "unknown argument 'start'", false},
        {{"--help"}, 0, usage, false},
        {{"-h"}, 0, usage, false},
        {{}, 0, "", true},
        {{"--fresh"}, 0, "", true},
    };
    for (const Case& c : cases) {
        // Each case starts with no log, or lines from the previous case would count as this one's
        // steps.
        fs::remove(ran);
        std::vector<std::string> args{top + "/scripts/start-unit.sh"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        const kx9test::ToolResult r = kx9test::RunTool("/bin/bash", args);
        const std::string named = c.args.empty() ? "(none)" : c.args[0];
        EXPECT_EQ(r.status, c.status) << named << "\n" << r.output;
        EXPECT_THAT(r.output, HasSubstr(c.said)) << named;
        EXPECT_THAT(r.output, Not(HasSubstr("run-unit.sh"))) << named;
        // For {"--fresh"} this becomes "run-unit.sh --start --fresh", which must be the log's last
        // line.
        std::string start = "run-unit.sh --start";
        for (const std::string& a : c.args)
            start += " " + a;
        const std::string what = ReadFile(ran);
        if (c.builds) {
            // rfind with position 0 is a prefix test: the log must begin with the installer line
            // followed by the configure call.
            EXPECT_EQ(what.rfind("install-deps.sh \ncmake -S . -B build/release -G Ninja ", 0), 0u) << named << what;
            EXPECT_THAT(what, HasSubstr("\ncmake --build build/release -j")) << named;
            // Starting the search at size()-2 skips the final newline, so it finds the newline
            // before the last line: for "a\nb\n" it finds index 1 and the substring is "b\n".
            EXPECT_EQ(what.substr(what.rfind('\n', what.size() - 2) + 1), start + "\n") << named;
        } else {
            // A refusing case must leave the log unwritten, so ReadFile returns an empty string.
            EXPECT_EQ(what, "") << named;
        }
    }
    setenv("PATH", path.c_str(), 1);
}

}  // namespace
