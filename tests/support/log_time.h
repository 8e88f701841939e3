// The log lines of frontd and portald begin with their wall-clock time, "2026-12-15 09:13:06.123 "
// (platform/log_lines.h). Tests that compare what the programs printed take the times off first.
#pragma once

#include <string>

namespace kx9test {

// The length of the time at the head of a log line, its blank included.
constexpr size_t kLogTimeLength = 24;

// Whether the line begins with a time of that form.
bool StartsWithLogTime(const std::string& line);
// The text with the time taken off the head of each line that has one.
std::string WithoutLogTimes(const std::string& text);
// The lines of the text that do not begin with a time ("" when each does).
std::string LinesWithoutLogTime(const std::string& text);

}  // namespace kx9test
