// portald's kit layer, login check and page image under load, against nginx serving the same
// files: wrk at 64 connections on loopback, one run alternating a compressed page and a stored
// script (Basic login header on every request); then 60 s more against portald for errors and
// memory (RSS at 5 s and at 60 s).
//   bench_portald [SECONDS] [NGINX_WORKERS]      (defaults: 10 s, nginx's own "auto")
// nginx is Debian's package, fetched with apt-get download and unpacked with dpkg-deb -x into
// this program's build folder; it runs as a child of this program and is stopped by its pid.
#include "bench/portald/bench_common.h"
#include "platform/httpd/httpd_fs.h"
#include "steward/portald/kx9_configurator.h"
#include "steward/portald/portald_settings.h"
#include "steward/portald/portald_setup.h"
#include "tests/support/run_tool.h"
#include "tests/support/temp_root.h"

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <netinet/in.h>
#include <sys/socket.h>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace fs = std::filesystem;
using kx9bench::FreePort;
using kx9bench::Nginx;
using kx9bench::WriteNginxConf;

namespace {

long RssKiB()
{
    std::ifstream in("/proc/self/status");
    for (std::string line; std::getline(in, line);)
        if (line.rfind("VmRSS:", 0) == 0)
            return std::atol(line.c_str() + 6);
    return -1;
}

// Every file of the image, walking its folders.
void Collect(const HttpdFileSystem& fsys, const std::string& path, std::vector<const HttpdFile*>* out)
{
    const HttpdFile* f = fsys.Find(path);
    if (!f)
        return;
    if (!f->directory) {
        out->push_back(f);
        return;
    }
    for (const std::string& child : f->children)
        Collect(fsys, (path == "/" ? "" : path) + "/" + child, out);
}

struct WrkResult {
    double requestsPerSecond = 0;
    long requests = 0;
    std::string transfer;  // bytes per second as wrk gives them
    std::string errors;    // wrk's error lines, empty when none
    std::string text;
};

WrkResult Wrk(int port, int seconds, const std::string& script, const std::string& output)
{
    WrkResult r;
    r.text = kx9test::RunTool("wrk", {"-t4", "-c64", "-d" + std::to_string(seconds) + "s", "--latency", "-s", script,
                                      "http://127.0.0.1:" + std::to_string(port)})
                 .output;
    std::ofstream(output) << r.text;
    std::istringstream in(r.text);
    for (std::string line; std::getline(in, line);) {
        if (line.rfind("Requests/sec:", 0) == 0)
            r.requestsPerSecond = std::atof(line.c_str() + 13);
        else if (line.rfind("Transfer/sec:", 0) == 0)
            r.transfer = line.substr(13);
        else if (line.find("requests in") != std::string::npos)
            r.requests = std::atol(line.c_str());
        else if (line.find("Socket errors") != std::string::npos || line.find("Non-2xx") != std::string::npos)
            r.errors += line + "\n";
    }
    return r;
}

}  // namespace

int main(int argc, char** argv)
{
    const int seconds = argc > 1 ? std::atoi(argv[1]) : 10;
    const std::string workers = argc > 2 ? argv[2] : "auto";
    const fs::path here = fs::canonical("/proc/self/exe").parent_path();
    kx9test::TempRoot root;
    const fs::path work = root.Path();

    // portald as its main sets it up, with the built-in page image plus, when the image holds
    // no stored script yet, one stored script of 16 KiB.
    HttpdMemoryDataSource builtin(kPortaldPageImage, kPortaldPageImage_size);
    HttpdRomFileSystem builtinFs;
    if (builtinFs.Mount(&builtin) != 0) {
        std::fprintf(stderr, "built-in page image: %s\n", builtinFs.LastError().c_str());
        return 1;
    }
    std::vector<const HttpdFile*> files;
    Collect(builtinFs, "/", &files);
    HttpdRomImageBuilder builder;
    std::string page, script;
    for (const HttpdFile* f : files) {
        builder.AddFile(f->path, f->mime, std::vector<uint8_t>(f->data, f->data + f->size), f->compressed);
        if (page.empty() && f->compressed && f->mime == "text/html")
            page = f->path;
        if (script.empty() && !f->compressed && f->mime == "text/javascript")
            script = f->path;
    }
    std::vector<uint8_t> extra;
    if (script.empty()) {
        script = "/js/bench_script.js";
        std::string text;
        for (int i = 0; text.size() < 16384; ++i)
            text += "function control" + std::to_string(i) + "(e) { return e.value * " + std::to_string(i) + "; }\n";
        builder.AddFile(script, "text/javascript", std::vector<uint8_t>(text.begin(), text.end()), false);
    }
    std::vector<uint8_t> image = builder.Build(0);
    HttpdMemoryDataSource imageSource(image.data(), image.size());
    HttpdRomFileSystem imageFs;
    imageFs.Mount(&imageSource);

    // The same files for nginx.
    fs::path www = work / "www";
    for (const char* path : {page.c_str(), script.c_str()}) {
        const HttpdFile* f = imageFs.Find(path);
        fs::create_directories((www / (path + 1)).parent_path());
        std::ofstream(www / (path + 1), std::ios::binary)
            .write(reinterpret_cast<const char*>(f->data), static_cast<long>(f->size));
    }

    PortaldSettings& settings = PortaldCurrentSettings();
    settings.port = 0;
    settings.bind = "127.0.0.1";
    SetTheConfigurator(new KX9_Configurator("/usr/local/bin/"));
    Httpd* server = PortaldServerSetup(settings, image.data(), image.size());
    if (!PortaldStartServer(server, settings)) {
        std::fprintf(stderr, "portald's server did not start\n");
        return 1;
    }

    const std::string nginx = Nginx(here / "nginx");
    if (nginx.empty())
        return 1;
    int nginxPort = FreePort();
    const fs::path conf = WriteNginxConf(work, nginxPort, www, workers);
    std::string nginxOut = (work / "nginx.out").string();
    pid_t nginxPid =
        kx9test::StartArgv({nginx, "-p", work.string(), "-e", (work / "nginx-error.log").string(), "-c", conf.string()},
                           nginxOut, nginxOut);
    std::this_thread::sleep_for(std::chrono::milliseconds(500));

    fs::path lua = work / "alternate.lua";
    std::ofstream(lua) << "local paths = {\"" << page << "\", \"" << script << "\"}\nlocal i = 0\n"
                       << "request = function()\n  i = i + 1\n  return wrk.format(\"GET\", paths[(i % 2) + 1], "
                       << "{[\"Authorization\"] = \"Basic YWRtaW46UXg3cExtMlZ3UjlzVGI0bktjOGhaZz09\"})\nend\n";

    std::printf("files: %s (%zu bytes, compressed in the image), %s (%zu bytes, stored)\n", page.c_str(),
                imageFs.Find(page)->size, script.c_str(), imageFs.Find(script)->size);
    WrkResult p = Wrk(server->Port(), seconds, lua.string(), (work / "wrk-portald.txt").string());
    WrkResult n = Wrk(nginxPort, seconds, lua.string(), (work / "wrk-nginx.txt").string());
    kill(nginxPid, SIGQUIT);
    waitpid(nginxPid, nullptr, 0);
    std::printf("wrk -t4 -c64 -d%ds, alternating the two files:\n", seconds);
    std::printf("  portald  %10.0f requests/s  %s/s  %s", p.requestsPerSecond, p.transfer.c_str(),
                p.errors.empty() ? "no errors\n" : p.errors.c_str());
    std::printf("  nginx    %10.0f requests/s  %s/s  %s", n.requestsPerSecond, n.transfer.c_str(),
                n.errors.empty() ? "no errors\n" : n.errors.c_str());
    std::printf("  ratio portald / nginx: %.2f (nginx worker_processes %s)\n",
                n.requestsPerSecond > 0 ? p.requestsPerSecond / n.requestsPerSecond : 0.0, workers.c_str());
    if (p.requests == 0 || n.requests == 0)
        std::printf("wrk output:\n%s\n%s\n", p.text.c_str(), n.text.c_str());

    // 60 s against portald: errors and memory.
    std::string longOut = (work / "wrk-long.txt").string();
    std::thread longRun([&] { p = Wrk(server->Port(), 60, lua.string(), longOut); });
    std::this_thread::sleep_for(std::chrono::seconds(5));
    long rss5 = RssKiB();
    std::this_thread::sleep_for(std::chrono::milliseconds(54800));
    long rss60 = RssKiB();
    longRun.join();
    std::printf("60 s at 64 connections: %ld requests (%.0f/s), %s", p.requests, p.requestsPerSecond,
                p.errors.empty() ? "no errors\n" : p.errors.c_str());
    std::printf("  RSS at 5 s %ld KiB, at 60 s %ld KiB, growth %ld KiB (aim: within 2048)\n", rss5, rss60,
                rss60 - rss5);
    server->Stop();
    return 0;
}
