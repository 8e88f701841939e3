// Every absolute path the unit uses goes through here, so that one root prefix (the environment
// variable KX9_ROOT; empty means "/") places the whole unit inside a private directory.
#pragma once

#include <string>
#include <string_view>

namespace plat {

// The root prefix without a trailing slash ("" for "/"). Read from KX9_ROOT on every call, so a
// test can point a process at its own unit with setenv before it touches any device.
std::string RootPrefix();

// The host path of one of the unit's absolute paths: "/dev/kx9" -> "<root>/dev/kx9".
// A relative path is returned unchanged.
std::string HostPath(std::string_view unitPath);

// The directory that holds the simulated unit's state (card, flash, network identity, ...):
// HostPath("/var/lib/kx9sim").
std::string UnitDir();

// True while a simulated unit exists under the current root prefix.
bool UnitExists();

// Every program of the system calls this first: with an empty root prefix (neither --root nor
// KX9_ROOT, or "/") a program on a host would use the host's own /var/lib, /usr/local/bin and
// /dev, so it is refused. False after printing why on standard error; the program then exits
// with status 2.
bool RequireRootPrefix(const char* program);

}  // namespace plat
