// The stand-in program of the simulated unit. The unit runs other programs (the FPGA programmer,
// and later the network and web helpers); `kx9sim create` installs this one program under the root
// prefix by each of their names, and it acts by the name it is run as (the last part of argv[0]).
// Every run goes into one log, UnitDir()/programs.log, which `kx9sim programs` shows; the results a
// role gives (an exit status, ...) are settings kept in the unit and set with kx9sim.
//
// A new role is one function of its own file (role_<name>.cpp) and one line in the table of
// roles.cpp.
#pragma once

#include <string>
#include <vector>

namespace plat::standin {

// What one run of a role gets: its argv as given, and what was written to its standard input when
// the role reads it (Role::readsInput).
struct Call {
    std::vector<std::string> argv;
    std::string input;
};

struct Role {
    const char* unitPath;          // where the unit runs it, e.g. "/usr/local/bin/fpgaloadd.elf"
    int (*run)(const Call& call);  // the exit status
    bool readsInput;               // standard input is read (up to kMaxInput bytes) and logged
};

constexpr size_t kMaxInput = 64 * 1024;

// The table of roles (roles.cpp) and the role of a program name (the last part of a path).
const std::vector<Role>& Roles();
const Role* FindRole(const std::string& argv0);
// The last part of a path: "/usr/local/bin/fpgaloadd.elf" -> "fpgaloadd.elf".
std::string BaseName(const std::string& path);

// The program's main: logs the run, then runs the role its name selects (status 127 for none).
int Main(int argc, char** argv);

// The run log.
std::string LogPath();
// Appends one record: the argv words (quoted where needed) on one line, then each line of the
// input prefixed by "  < ". One write under a lock, so parallel runs never interleave.
bool LogRun(const Call& call);
// Appends one line of a role's own (what a running role saw), under the same lock.
bool LogNote(const std::string& line);
// For roles that run on in the background: standard input, output and error go to /dev/null, so
// the role holds no pipe of whoever started the unit's program.
void DetachOutput();
// The whole log ("" when nothing ran).
std::string ReadLog();

// Settings of a role (the results kx9sim sets): small text values kept under the unit.
std::string Setting(const std::string& role, const std::string& key);  // "" when unset
bool SetSetting(const std::string& role, const std::string& key, const std::string& value);
bool ClearSetting(const std::string& role, const std::string& key);

// Installs the stand-in under the root prefix by every role's path (symbolic links to binary) and
// starts an empty log. False with a message in *error.
bool InstallAll(const std::string& binary, std::string* error);
// Writes the text file the display-text tool is given (role_splashtext.cpp).
bool InstallSplashtextFile(std::string* error);

}  // namespace plat::standin
