// Every program the system starts: argv only, never a shell. An absolute argv[0] is a path of the
// unit and is placed under the root prefix (stand-in programs live there); a bare name is looked up
// on PATH (gunzip, bunzip2).
#pragma once

#include <sys/types.h>
#include <cstdint>
#include <string>
#include <vector>

namespace plat {

// Runs the program and waits: its exit status (0-255), or -1 when it could not be started or was
// ended by a signal.
int RunAndWait(const std::vector<std::string>& argv);

// As RunAndWait, bounded: when the program has not ended after timeoutMs of the clock seam's
// monotonic time, exactly that child is killed by its pid, reaped, and the answer is -1. The wait
// between looks sleeps through the clock seam, so a stepped clock runs the bound out at once.
int RunAndWait(const std::vector<std::string>& argv, uint32_t timeoutMs);

// Runs the program, collects at most maxBytes of its standard output into *out and waits. Returns
// the exit status as RunAndWait. A program that writes more than maxBytes, or has not closed its
// output after timeoutMs of the clock seam's monotonic time, is ended at once (exactly that child,
// by its pid, and reaped) and the answer is -1.
constexpr uint32_t kRunCaptureTimeoutMs = 30000;
int RunCapture(const std::vector<std::string>& argv, std::string* out, size_t maxBytes,
               uint32_t timeoutMs = kRunCaptureTimeoutMs);

// The pid of this process, asked of the kernel once and then kept (a frame makes several device
// calls, each logged with the pid). A child made by fork asks again.
pid_t ProcessId();

// Starts the program detached (its own session; reaped without waiting). Returns its pid or -1.
// With stdinPath (a path of the unit) the program reads its standard input from that file; a
// file that cannot be opened means the program is not started.
pid_t RunDetached(const std::vector<std::string>& argv, const std::string& stdinPath = {});

}  // namespace plat
