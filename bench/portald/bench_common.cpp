/*
 * Supplies the portald benchmarks with three helpers: a loopback port chosen by the kernel, an
 * nginx program unpacked from Debian's package into a folder, and a configuration file for it.
 * Nginx and WriteNginxConf are independent, but a caller runs the program from Nginx with the file
 * from WriteNginxConf, typically on a port from FreePort.
 */
#include "bench/portald/bench_common.h"

#include "tests/support/run_tool.h"

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>

namespace fs = std::filesystem;

namespace kx9bench {

int FreePort()
{
    int fd = socket(AF_INET, SOCK_STREAM, 0);
    // The zero initialisation leaves sin_port 0, so bind lets the kernel pick an unused port,
    // which getsockname reads back.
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
    // Already unpacked from an earlier call, so nothing is downloaded again.
    if (fs::exists(nginx))
        return nginx;
    fs::create_directories(dir);
    std::string log, deb;
    char cwd[4096];
    // apt-get download writes the .deb into the current directory, so the process moves into dir
    // and back afterwards.
    if (!getcwd(cwd, sizeof cwd) || chdir(dir.c_str()) != 0)
        return "";
    kx9test::ToolResult r = kx9test::RunTool("apt-get", "download nginx");
    log = r.output;
    (void)!chdir(cwd);
    // A .deb is taken only when the download succeeded; if several are present, the last one
    // listed wins.
    for (const auto& e : fs::directory_iterator(dir))
        if (r.status == 0 && e.path().extension() == ".deb")
            deb = e.path();
    // The apt-get output kept in log is printed for either failure.
    if (deb.empty() || kx9test::RunTool("dpkg-deb", {"-x", deb, dir.string()}).status != 0) {
        std::fprintf(stderr, "could not fetch nginx:\n%s\n", log.c_str());
        return "";
    }
    return nginx;
}

fs::path WriteNginxConf(const fs::path& work, int port, const fs::path& www, const std::string& workers)
{
    const std::string tmp = (work / "nginx-tmp").string();
    fs::create_directories(tmp);
    const fs::path conf = work / "nginx.conf";
    // Every temporary path points under work, so nginx needs no write access to its default
    // folders.
    std::ofstream(conf) << (geteuid() == 0 ? "user root;\n" : "") << "worker_processes " << workers << ";\n"
                        << "daemon off;\npid " << (work / "nginx.pid").string() << ";\n"
                        << "error_log " << (work / "nginx-error.log").string() << ";\n"
                        << "events { worker_connections 1024; }\n"
                        << "http {\n  types { text/html html; text/css css; text/javascript js; text/plain txt; }\n"
                        << "  access_log off;\n  sendfile on;\n  tcp_nopush on;\n  keepalive_requests 100000000;\n"
                        << "  client_body_temp_path " << tmp << ";\n"
                        << "  proxy_temp_path " << tmp << ";\n"
                        << "  fastcgi_temp_path " << tmp << ";\n"
                        << "  uwsgi_temp_path " << tmp << ";\n"
                        << "  scgi_temp_path " << tmp << ";\n"
                        << "  server { listen 127.0.0.1:" << port << "; root " << www.string() << "; }\n}\n";
    return conf;
}

}  // namespace kx9bench
