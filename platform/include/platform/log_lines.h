// The log lines of a program of the unit: what frontd and portald write to standard output and
// standard error lands in their files under var/log/, and a person reading them wants each line's
// time.
#pragma once

namespace plat {

// From this call on, each line the program writes to standard output or standard error through
// the C or C++ streams (printf, fprintf(stderr), perror, std::cout, std::cerr, std::clog) begins
// with the wall-clock time of the clock seam in local time, "2026-12-15 09:13:06.123 ", taken when
// the line's first byte is written; the text itself is unchanged. Standard output goes out a line
// at a time and standard error at every call, so the lines of both keep their order in one file.
// What is written to the descriptors directly (write(2), a program the unit starts) is not
// stamped. Called once, at start, before the program makes other threads; no thread is made.
void StampOutputLines();

}  // namespace plat
