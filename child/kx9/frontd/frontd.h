// frontd: the unit's control program. A run with -config commands works on the stored
// configurations and exits; any other run picks its start-up mode from the argument count, builds
// the panel's state machine and then runs one pass per output frame, forever.
#pragma once

#include <sys/types.h>
#include <functional>

class CQRB6Card;

namespace frontd {

// Runs every "-config COMMAND" of the command line in order; true when a -config was seen. A
// -config that is the last argument names no command and runs nothing. *failed (when given) tells
// whether any command was refused or failed; the run then ends with status 1.
bool RunConfigCommands(int argc, char** argv, bool* failed = nullptr);
// One command: erase, import, export, copy, setparam or exit (the first word decides); any other
// text does nothing. False when the command was refused or failed (its messages say why).
bool HandleConfigCommand(const char* command);

// The usage line `frontd -h` (or --help) prints before it exits with status 0.
extern const char* const kUsage;

// Clears the three start-up flags and sets the one the argument count selects, printing its line.
void ApplyStartupMode(int argc);
// True when the safe-boot file /usr/local/bin/lifeboat exists on the unit.
bool LifeboatMode();

// frontd's lock file under the root, held for the program's lifetime: the commands that write
// flash are refused while a frontd of the same unit runs. Acquire answers false when another
// frontd holds it (its pid in *holder).
bool AcquireRunLock(pid_t* holder);
// The pid of the frontd holding the lock, 0 when none does, -1 when its pid cannot be read.
pid_t RunningFrontd();

// One pass of the frame loop: the work inside a catch-all ("Exception.  Whoop-te-doo."), then bit
// 16 of register 0, high on every 60th pass and low on the others, whatever the work did.
void FramePass(CQRB6Card& card, int& frameCounter, const std::function<void()>& work);

// main's whole run; never returns from a normal run.
int Main(int argc, char** argv);

}  // namespace frontd
