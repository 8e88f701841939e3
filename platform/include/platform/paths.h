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

}  // namespace plat
