// A fresh simulated unit with its stand-in programs for each test, and what the tests read of it:
// the stand-ins' run log, the network settings and files under the root.
#pragma once

#include "tests/support/run_tool.h"
#include "tests/support/temp_root.h"

#include <gtest/gtest.h>
#include <sys/types.h>
#include <functional>
#include <string>
#include <vector>

namespace kx9test {

ToolResult Kx9sim(const std::string& args);

class NetUnit : public testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // A folder beside the unit for programs that are not the unit's (removed after the test).
    std::string OutsideDir() const;
    // The stand-ins' run log.
    static std::string ProgramLog();
    // The lines of the run log that begin with prefix.
    static std::vector<std::string> LogLines(const std::string& prefix);
    // Waits (5 s of real time at most, for another process) until done() holds.
    static bool WaitFor(const std::function<bool()>& done);
    std::string ReadUnitFile(const std::string& unitPath) const;
    // Mode bits (0777) of a file of the unit; -1 when it is missing.
    int ModeOf(const std::string& unitPath) const;

    TempRoot root;
};

// A copy of /bin/sleep outside the unit, started with the given argv[0], so tests can check that
// nothing of the unit stops a program that merely looks like one of its own. Killed and reaped by
// the destructor.
class Outsider {
public:
    Outsider(const std::string& dir, const std::string& fileName, const std::string& argv0);
    ~Outsider();
    pid_t Pid() const { return _pid; }
    bool Alive() const;

private:
    pid_t _pid = -1;
};

}  // namespace kx9test
