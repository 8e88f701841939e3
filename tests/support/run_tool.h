// Runs one of the project's programs (the control tool, for instance) the way a person would,
// without a shell: the argument text is split at blanks. Returns what it printed on standard
// output and standard error together.
#pragma once

#include <string>

namespace kx9test {

std::string RunTool(const std::string& program, const std::string& args);

}  // namespace kx9test
