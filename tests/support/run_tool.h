// Runs one of the project's programs (the control tool, for instance) the way a person would,
// without a shell: the argument text is split at blanks (or given word by word). Returns its exit
// status and what it printed on standard output and standard error together.
#pragma once

#include <sys/types.h>
#include <string>
#include <vector>

namespace kx9test {

// The result is the output text itself (so a test that looks at the output only uses it as a
// string: find, ==, HasSubstr), with the exit status beside it.
struct ToolResult : std::string {
    int status = -1;     // the exit status; 128 + N when ended by signal N; -1 when it could not run
    std::string output;  // the same text: standard output and standard error together
};

ToolResult RunTool(const std::string& program, const std::string& args);
ToolResult RunTool(const std::string& program, const std::vector<std::string>& args);

// Starts the program in the background (standard input from /dev/null, standard output and error
// into the files, which may be the same) and returns its pid, or -1.
pid_t StartArgv(const std::vector<std::string>& argv, const std::string& outFile, const std::string& errFile);

}  // namespace kx9test
