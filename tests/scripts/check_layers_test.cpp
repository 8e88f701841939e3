// scripts/check_layers.py against the map of docs/internals.md: a tiny tree laid out as the map
// says (the seam, configuration values, the queue protocol, the parameter model) passes, and each
// kind of violation planted in it fails the check with its finding, the library ones with the
// build folder made by Ninja and by Makefiles alike. The real tree passes.
#include "tests/support/run_tool.h"
#include "tests/support/temp_root.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using kx9test::RunTool;
using kx9test::ToolResult;
using testing::HasSubstr;

std::string ReadFile(const std::string& path)
{
    std::ifstream in(path);
    // A file that cannot be opened yields an empty string.
    return std::string(std::istreambuf_iterator<char>(in), {});
}

void WriteFile(const std::string& path, const std::string& text)
{
    // Creates the parent folders first; an existing file is overwritten.
    fs::create_directories(fs::path(path).parent_path());
    std::ofstream(path) << text;
}

// The check must read build folders made by either generator, so the library cases run with both.
const char* const kGenerators[] = {"Ninja", "Unix Makefiles"};

class CheckLayersTest : public testing::Test {
protected:
    CheckLayersTest()
    {
        // The real script and map are copied into the tree, so the test exercises them and not
        // copies kept here.
        WriteFile(top + "/scripts/check_layers.py", ReadFile(KX9_SOURCE_DIR "/scripts/check_layers.py"));
        WriteFile(top + "/docs/internals.md", ReadFile(KX9_SOURCE_DIR "/docs/internals.md"));
        // Only subfolders that have a CMakeLists.txt are added, so a case can add platform/kx9sim
        // later without touching this file.
        WriteFile(top + "/CMakeLists.txt",
                  "cmake_minimum_required(VERSION 3.25)\n"
                  "project(tree CXX)\n"
                  "set(CMAKE_EXPORT_COMPILE_COMMANDS ON)\n"
                  "include_directories(${CMAKE_SOURCE_DIR} ${CMAKE_SOURCE_DIR}/platform/include)\n"
                  "foreach(dir platform platform/kx9sim pantry/config pantry/queue params)\n"
                  "  if(EXISTS ${CMAKE_SOURCE_DIR}/${dir}/CMakeLists.txt)\n"
                  "    add_subdirectory(${dir})\n"
                  "  endif()\n"
                  "endforeach()\n");
        // Floor 0: only the seam's own sources read the host's clock.
        WriteFile(top + "/platform/CMakeLists.txt", "add_library(kx9_platform STATIC sim/clock.cpp)\n");
        WriteFile(top + "/platform/include/platform/clock.h", "#pragma once\nunsigned long MonotonicNs();\n");
        // The only file in the tree that reads the host's clock directly.
        WriteFile(top + "/platform/sim/clock.cpp",
                  "#include \"platform/clock.h\"\n#include <time.h>\n"
                  "unsigned long MonotonicNs() { timespec t; clock_gettime(CLOCK_MONOTONIC, &t); return t.tv_sec; }\n");
        // Floor 2: includes down in both forms; words in comments and texts are no calls.
        WriteFile(
            top + "/pantry/config/CMakeLists.txt",
            "add_library(pantry_config STATIC value.cpp)\ntarget_link_libraries(pantry_config PUBLIC kx9_platform)\n");
        WriteFile(top + "/pantry/config/value.h", "#pragma once\nint Value();\n");
        // The comment and the string contain sleep and time, which the check must not count as
        // calls.
        WriteFile(top + "/pantry/config/value.cpp",
                  "#include \"pantry/config/value.h\"\n#include <platform/clock.h>\n"
                  "// read every time (no short cut); sleep(1) would be wrong here\n"
                  "const char* kText = \"time (s)\";\nint Value() { return int(MonotonicNs()); }\n");
        WriteFile(
            top + "/pantry/queue/CMakeLists.txt",
            "add_library(pantry_queue STATIC queue.cpp)\ntarget_link_libraries(pantry_queue PUBLIC kx9_platform)\n");
        // Quoted include here, angle form in value.cpp, so both forms of a downward include must
        // pass.
        WriteFile(top + "/pantry/queue/queue.cpp", "#include \"platform/clock.h\"\nint Queue() { return 0; }\n");
        // Floor 3.
        WriteFile(top + "/params/CMakeLists.txt",
                  "add_library(params STATIC param.cpp)\ntarget_link_libraries(params PUBLIC pantry_config)\n");
        WriteFile(top + "/params/param.h", "#pragma once\nint Param();\n");
        // Floor 3 includes floor 2, which is allowed.
        WriteFile(top + "/params/param.cpp",
                  "#include \"params/param.h\"\n#include \"pantry/config/value.h\"\nint Param() { return Value(); }\n");
    }

    // Configures the tree with the generator into build-<n>; the check configures it again itself.
    std::string Configure(const char* generator)
    {
        // A fresh folder per call (build-1, build-2, ...), so the two generators' outputs never
        // mix.
        const std::string build = top + "/build-" + std::to_string(++builds);
        const ToolResult r =
            RunTool("/usr/bin/cmake", std::vector<std::string>{"-S", top, "-B", build, "-G", generator});
        // EXPECT rather than ASSERT, because this function returns a value; a failure still yields
        // the folder path.
        EXPECT_EQ(r.status, 0) << r.output;
        return build;
    }
    ToolResult Check(const std::string& build)
    {
        // Runs the tree's own copy of the script; the tests read status 0 as a pass and 1 as a
        // finding.
        return RunTool("/usr/bin/python3", std::vector<std::string>{top + "/scripts/check_layers.py", build});
    }

    kx9test::TempRoot root;
    // Declared after root, so root is built first and its path exists when top is initialized.
    const std::string top = root.Path() + "/tree";
    int builds = 0;
};

TEST_F(CheckLayersTest, ATreeAsTheMapSaysPassesWithEitherGenerator)
{
    for (const char* generator : kGenerators) {
        const ToolResult r = Check(Configure(generator));
        EXPECT_EQ(r.status, 0) << generator << "\n" << r.output;
    }
}

TEST_F(CheckLayersTest, EachPlantedIncludeOrClockReadFails)
{
    // Configured once; these cases only add sources, and the check configures again by itself.
    const std::string build = Configure("Ninja");
    struct Case {
        const char* file;
        const char* text;
        const char* finding;
    };
    const Case cases[] = {
        {"pantry/config/up.cpp", "#include \"params/param.h\"\n", "includes \"params/param.h\", one floor up"},
        {"pantry/config/up.cpp", "#include <params/param.h>\n", "includes <params/param.h>, one floor up"},
        {"params/up.h", "#pragma once\n#  include   <params/../child/kx9/panel/look.h>\n", "one floor up"},
        {"params/clock.cpp", "auto t = std::chrono::steady_clock::now();\n", "(steady_clock)"},
        {"params/clock.cpp", "using Clock = std::chrono::system_clock;\n", "(system_clock)"},
        {"params/clock.cpp", "long Now() { return time(nullptr); }\n", "(time)"},
        {"params/clock.cpp", "void Wait() { sleep(1); }\n", "(sleep)"},
        {"params/clock.cpp", "void Wait() { std::this_thread::sleep_for(d); }\n", "(sleep_for)"},
        {"params/clock.cpp", "void Wait() { usleep(10); }\n", "(usleep)"},
        {"platform/httpd/kit.cpp", "void Stamp(timeval* tv) { gettimeofday(tv, nullptr); }\n", "(gettimeofday)"},
        {"extra/stray.cpp", "int x;\n", "its folder has no floor"},
    };
    // The include with ".." and extra spaces must resolve to a real file, so the check has to
    // normalize the path before judging its floor.
    WriteFile(top + "/child/kx9/panel/look.h", "#pragma once\n");
    for (const Case& c : cases) {
        const std::string path = top + "/" + c.file;
        WriteFile(path, c.text);
        const ToolResult r = Check(build);
        EXPECT_EQ(r.status, 1) << c.file << ": " << c.text << r.output;
        EXPECT_THAT(r.output, HasSubstr(std::string(c.file) + ": ")) << c.text;
        EXPECT_THAT(r.output, HasSubstr(c.finding)) << c.file << ": " << c.text;
        // Each planted file is removed, so the next case sees only its own violation.
        fs::remove(path);
    }
    // The tree passes again once every plant is gone.
    EXPECT_EQ(Check(build).status, 0);
}

TEST_F(CheckLayersTest, EachPlantedLibraryViolationFailsWithEitherGenerator)
{
    struct Case {
        const char* file;  // a CMakeLists.txt (or source) replaced for the case
        const char* text;
        const char* finding;
    };
    const Case cases[] = {
        {"pantry/queue/CMakeLists.txt",
         "add_library(pantry_queue STATIC queue.cpp)\ntarget_link_libraries(pantry_queue PUBLIC params)\n",
         "library pantry_queue (floor 2) links params, one floor up (floor 3)"},
        {"pantry/queue/CMakeLists.txt",
         "add_library(pantry_queue STATIC queue.cpp)\ntarget_link_libraries(pantry_queue PUBLIC pantry_config)\n"
         "target_link_libraries(pantry_config PUBLIC pantry_queue)\n",
         "library cycle: {pantry_config, pantry_queue}"},
        {"params/CMakeLists.txt", "add_library(params STATIC param.cpp ../pantry/queue/queue.cpp)\n",
         "params (built in params/) compiles pantry/queue/queue.cpp from another folder"},
        {"params/CMakeLists.txt",
         "add_library(params STATIC param.cpp)\nadd_library(params_more STATIC param.h more.cpp)\n",
         "params/ builds 2 libraries: params, params_more"},
        {"params/CMakeLists.txt", "add_library(parameters STATIC param.cpp)\n",
         "params/ builds parameters; its library is named params"},
        {"platform/kx9sim/CMakeLists.txt", "add_library(kx9sim_core STATIC core.cpp)\n",
         "platform/kx9sim/ builds kx9sim_core; the map in docs/internals.md gives it no library"},
    };
    // Sources named by the replaced CMakeLists files, so those cases still configure.
    WriteFile(top + "/params/more.cpp", "int More() { return 1; }\n");
    WriteFile(top + "/platform/kx9sim/core.cpp", "int Core() { return 1; }\n");
    for (const char* generator : kGenerators) {
        const std::string build = Configure(generator);
        for (const Case& c : cases) {
            const std::string path = top + "/" + c.file;
            // A file that did not exist, such as platform/kx9sim/CMakeLists.txt, is removed after
            // its case; an existing one is put back.
            const std::string before = fs::exists(path) ? ReadFile(path) : "";
            WriteFile(path, c.text);
            const ToolResult r = Check(build);
            EXPECT_EQ(r.status, 1) << generator << " " << c.file << ":\n" << c.text << r.output;
            EXPECT_THAT(r.output, HasSubstr(c.finding)) << generator << " " << c.file << ":\n" << c.text;
            if (before.empty())
                fs::remove(path);
            else
                WriteFile(path, before);
        }
        // The restored tree passes with this generator.
        EXPECT_EQ(Check(build).status, 0) << generator;
    }
}

// The tree itself, with the build folder this test was built in.
TEST(CheckLayers, TheTreePasses)
{
    // The real script on the real source tree, with this test's own build folder.
    const ToolResult r =
        RunTool("/usr/bin/python3", std::vector<std::string>{KX9_SOURCE_DIR "/scripts/check_layers.py", KX9_BUILD_DIR});
    EXPECT_EQ(r.status, 0) << r.output;
}

}  // namespace
