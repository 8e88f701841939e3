// What the portald benchmarks share: a free loopback port, and Debian's nginx to compare with.
#pragma once

#include <filesystem>
#include <string>

namespace kx9bench {

// A TCP port on 127.0.0.1 that nothing listens on at the moment of the call.
int FreePort();

// Debian's nginx, fetched with apt-get download and unpacked with dpkg-deb -x into `dir` once;
// the path of its program, or "" after a message saying why it could not be had.
std::string Nginx(const std::filesystem::path& dir);

}  // namespace kx9bench
