#include "bench/portald/bench_common.h"

#include "tests/support/run_tool.h"

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdio>

namespace fs = std::filesystem;

namespace kx9bench {

int FreePort()
{
    int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof a;
    bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
    getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
    close(fd);
    return ntohs(a.sin_port);
}

std::string Nginx(const fs::path& dir)
{
    fs::path nginx = dir / "usr/sbin/nginx";
    if (fs::exists(nginx))
        return nginx;
    fs::create_directories(dir);
    std::string log, deb;
    char cwd[4096];
    if (!getcwd(cwd, sizeof cwd) || chdir(dir.c_str()) != 0)
        return "";
    kx9test::ToolResult r = kx9test::RunTool("apt-get", "download nginx");
    log = r.output;
    (void)!chdir(cwd);
    for (const auto& e : fs::directory_iterator(dir))
        if (r.status == 0 && e.path().extension() == ".deb")
            deb = e.path();
    if (deb.empty() || kx9test::RunTool("dpkg-deb", {"-x", deb, dir.string()}).status != 0) {
        std::fprintf(stderr, "could not fetch nginx:\n%s\n", log.c_str());
        return "";
    }
    return nginx;
}

}  // namespace kx9bench
