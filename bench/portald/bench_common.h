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

// Writes WORK/nginx.conf: nginx serving the folder `www` on 127.0.0.1:port with `workers`
// worker processes ("auto" or a number), no log of requests, its files and temporary folders
// under `work`. Returns the configuration's path.
std::filesystem::path WriteNginxConf(const std::filesystem::path& work, int port, const std::filesystem::path& www,
                                     const std::string& workers);

}  // namespace kx9bench
