// portald under the loads of a busy control room and of an attacker, against the frontd stand-in
// at 29.97 frames per second (one answer of each request type per frame), and against nginx for the
// cost of a Digest login and a page. Prints its figures; asserts nothing.
//   bench_portald_load [--portald PATH] [--peer PATH] [--seconds N]
//                      [--only mixed|pollers|fair|slow|dumps|digest|away]
// (defaults: the portald and frontd_peer of this build, 60 s). Scenarios:
//   mixed    80 clients for N s, each asking pages, /values, /options, System Name sets (POST
//            /options) and /config dumps one after another on a keep-alive connection: answers
//            (2xx or 503) within 5 s, the share of 503 answers of each kind, pages' p99, and the
//            slowest answer of a value (one turn at the exchange) beside a turn's bound;
//   pollers  70 clients polling /values for N/2 s while a page is fetched every 100 ms;
//   fair     on an idle unit, a dump and a System Name set alone, then made while 1, 2, 4 and 10
//            clients poll /values back to back: each one's status and time, the dump's beside its
//            bound ((clients + 1) times its time alone plus one reply wait);
//   slow     300 connections sending a request header one byte a second for N/2 s while a page
//            is fetched every 250 ms;
//   dumps    on an idle unit, a configuration dump alone, then 2, 3 and 4 asked at once: each one's
//            status and time beside the bound, the sum of their times alone plus one reply wait;
//   digest   64 connections on the four files, with Digest logins on portald (4 connections
//            sharing a nonce, as a browser's parallel requests do) and with no login on Debian's
//            nginx (fetched with apt-get download into this program's build folder the first
//            time), in 5 rounds of N/5 s that alternate between the two, so both meet the same
//            load of the machine: logins refused, requests per CPU-second of each server, their
//            ratio in each round and its median, portald's RSS growth;
//   away     the frontd stand-in stopped: 24 clients asking /values of a number at once, then one
//            asking a text, each kind's slowest answer beside its bound (a turn's wait plus the
//            exchange's wait for frontd's answer).
// After each load: a page 10 s after it stopped. Throughout: portald's RSS and thread count.
#include "bench/portald/bench_common.h"
#include "platform/httpd/httpd_auth.h"
#include "platform/httpd/httpd_fs.h"
#include "platform/program_pid.h"
#include "steward/portald/config_access_kx9.h"
#include "steward/portald/portald_setup.h"
#include "tests/support/frontd_peer.h"
#include "tests/support/peer_process.h"
#include "tests/support/run_tool.h"
#include "tests/support/temp_root.h"

#include <arpa/inet.h>
#include <dirent.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <latch>
#include <map>
#include <memory>
#include <mutex>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace fs = std::filesystem;
using kx9bench::FreePort;
using kx9bench::Nginx;
using kx9bench::WriteNginxConf;
using Clock = std::chrono::steady_clock;

namespace {

const char kReader[] = "Authorization: Basic cmVhZGVyOm1pbnQ=\r\n";                         // reader:mint
const char kAdmin[] = "Authorization: Basic YWRtaW46UXg3cExtMlZ3UjlzVGI0bktjOGhaZz09\r\n";  // admin
const char* const kFiles[] = {"/index.html", "/css/main.css", "/js/qev_controls.js", "/js/prototype.js"};

double MsSince(Clock::time_point t) { return std::chrono::duration<double, std::milli>(Clock::now() - t).count(); }

int ConnectTo(int port)
{
    int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return -1;
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(uint16_t(port));
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    int one = 1;
    setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    if (connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
        close(fd);
        return -1;
    }
    return fd;
}

// A keep-alive client connection: one request, its whole answer, within a time limit.
struct Client {
    int port = 0;
    int fd = -1;
    std::string buffer;
    ~Client() { Drop(); }
    void Drop()
    {
        if (fd >= 0)
            close(fd);
        fd = -1;
        buffer.clear();
    }
    bool Fill(Clock::time_point deadline)
    {
        int left = int(std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count());
        if (left <= 0)
            return false;
        pollfd p{fd, POLLIN, 0};
        if (poll(&p, 1, left) <= 0)
            return false;
        char chunk[65536];
        ssize_t n = recv(fd, chunk, sizeof chunk, 0);
        if (n <= 0)
            return false;
        buffer.append(chunk, size_t(n));
        return true;
    }
    // The status of the answer (0: none within the limit, or the connection ended); the answer's
    // header lines into *head when given.
    int Ask(const std::string& request, int timeoutMs, std::string* head = nullptr)
    {
        const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
        for (int attempt = 0; attempt < 2; ++attempt) {
            bool fresh = fd < 0;
            if (fresh && (fd = ConnectTo(port)) < 0)
                return 0;
            if (send(fd, request.data(), request.size(), MSG_NOSIGNAL) != ssize_t(request.size())) {
                Drop();
                continue;
            }
            size_t end;
            while ((end = buffer.find("\r\n\r\n")) == std::string::npos)
                if (!Fill(deadline))
                    break;
            if (end == std::string::npos) {
                bool timedOut = Clock::now() >= deadline;
                Drop();
                if (timedOut || fresh)
                    return 0;
                continue;  // a kept connection the server had closed: once more on a new one
            }
            std::string header = buffer.substr(0, end + 2);
            int status = header.size() > 12 ? std::atoi(header.c_str() + 9) : 0;
            size_t lengthAt = header.find("Content-Length: ");
            size_t length = lengthAt == std::string::npos ? 0 : size_t(std::atoll(header.c_str() + lengthAt + 16));
            if (request.rfind("HEAD ", 0) == 0)
                length = 0;
            while (buffer.size() < end + 4 + length)
                if (!Fill(deadline)) {
                    Drop();
                    return 0;
                }
            buffer.erase(0, end + 4 + length);
            if (head)
                *head = header;
            if (header.find("Connection: close") != std::string::npos)
                Drop();
            return status;
        }
        return 0;
    }
};

std::string Get(const std::string& target, const std::string& auth = kReader)
{
    return "GET " + target + " HTTP/1.1\r\nHost: 127.0.0.1\r\n" + auth + "\r\n";
}

// A System Name set as the unit's page makes it (the administrator's POST to /options).
std::string SetName(const std::string& name)
{
    const std::string body = "paramName=eParamID_SysName&newValue=" + name;
    return "POST /options HTTP/1.1\r\nHost: 127.0.0.1\r\n" + std::string(kAdmin) +
           "Content-Type: application/x-www-form-urlencoded\r\nContent-Length: " + std::to_string(body.size()) +
           "\r\n\r\n" + body;
}

struct Stats {
    std::mutex lock;
    std::map<std::string, std::vector<double>> ms;      // by kind, answered requests
    std::map<std::string, std::map<int, long>> status;  // by kind, count by status (0: none)
    void Add(const std::string& kind, int code, double t)
    {
        std::lock_guard<std::mutex> g(lock);
        status[kind][code]++;
        if (code)
            ms[kind].push_back(t);
    }
    // Requests of the kind so far, answered or not.
    long Count(const std::string& kind)
    {
        std::lock_guard<std::mutex> g(lock);
        long n = 0;
        for (const auto& [code, count] : status[kind])
            n += count;
        return n;
    }
};

// `count` clients polling /values back to back on kept-alive connections until `stop`, each
// answer counted in `stats` as "values".
std::vector<std::thread> StartPollers(int port, int count, Stats& stats, std::atomic<bool>& stop)
{
    std::vector<std::thread> clients;
    for (int i = 0; i < count; ++i) {
        clients.emplace_back([&stats, &stop, port] {
            Client c;
            c.port = port;
            while (!stop.load()) {
                auto t = Clock::now();
                int code = c.Ask(Get("/values?eParamID_VideoInputSelect"), 30000);
                stats.Add("values", code, MsSince(t));
            }
        });
    }
    return clients;
}

double Percentile(std::vector<double> v, double q)
{
    if (v.empty())
        return 0;
    std::sort(v.begin(), v.end());
    return v[std::min(v.size() - 1, size_t(q * double(v.size())))];
}

void PrintStats(Stats& s, double withinMs)
{
    for (auto& [kind, codes] : s.status) {
        long total = 0, late = 0;
        std::string text;
        for (auto& [code, n] : codes) {
            total += n;
            text += " " + (code ? std::to_string(code) : std::string("none")) + ":" + std::to_string(n);
        }
        for (double t : s.ms[kind])
            late += t > withinMs ? 1 : 0;
        const std::vector<double>& v = s.ms[kind];
        const double busyShare = total && codes.count(503) ? 100.0 * double(codes.at(503)) / double(total) : 0;
        std::printf(
            "    %-8s %6ld requests (%s), 503 share %.0f %%, answered after more than %.0f s: %ld;  p50 %.0f  "
            "p99 %.0f  max %.0f ms\n",
            kind.c_str(), total, text.c_str() + 1, busyShare, withinMs / 1000, late, Percentile(v, 0.5),
            Percentile(v, 0.99), v.empty() ? 0.0 : *std::max_element(v.begin(), v.end()));
    }
}

// The requests sent by as many clients at once (each connection open before the first is sent):
// each one's status (0: no answer within timeoutMs) and time in ms.
std::vector<std::pair<int, double>> AskTogether(int port, const std::vector<std::string>& requests,
                                                int timeoutMs = 60000)
{
    const size_t n = requests.size();
    std::vector<std::pair<int, double>> out(n, {0, 0.0});
    std::latch ready{std::ptrdiff_t(n)};
    std::vector<std::thread> clients;
    for (size_t i = 0; i < n; ++i) {
        clients.emplace_back([&, i] {
            Client c;
            c.port = port;
            c.fd = ConnectTo(port);
            ready.arrive_and_wait();
            auto t = Clock::now();
            const int code = c.Ask(requests[i], timeoutMs);
            out[i] = {code, MsSince(t)};
        });
    }
    for (auto& t : clients)
        t.join();
    return out;
}

// The same request sent by n clients at once.
std::vector<std::pair<int, double>> AskAtOnce(int port, int n, const std::string& request)
{
    return AskTogether(port, std::vector<std::string>(size_t(n), request));
}

// "status in time" of each answer, and the slowest time.
std::string Answers(const std::vector<std::pair<int, double>>& answers, double* slowest)
{
    std::string text;
    *slowest = 0;
    for (const auto& [code, ms] : answers) {
        char one[48];
        std::snprintf(one, sizeof one, "%s%d in %.0f ms", text.empty() ? "" : ", ", code, ms);
        text += one;
        *slowest = std::max(*slowest, ms);
    }
    return text;
}

// ---- the server process: RSS, threads, CPU time

long StatusField(pid_t pid, const char* name)
{
    std::ifstream in("/proc/" + std::to_string(pid) + "/status");
    for (std::string line; std::getline(in, line);)
        if (line.rfind(name, 0) == 0)
            return std::atol(line.c_str() + std::strlen(name));
    return -1;
}

// utime + stime of the process and of its children that are alive (nginx's workers), in seconds.
double CpuSeconds(pid_t pid)
{
    auto one = [](pid_t process, pid_t* ppid) -> double {
        plat::ProcStat st;
        if (!plat::ReadProcStat(process, &st))
            return 0;
        if (ppid)
            *ppid = st.parent;
        return double(st.userTicks + st.systemTicks) / double(sysconf(_SC_CLK_TCK));
    };
    double total = one(pid, nullptr);
    if (DIR* d = opendir("/proc")) {
        while (dirent* e = readdir(d)) {
            pid_t child = std::atoi(e->d_name);
            pid_t parent = 0;
            if (child <= 0)
                continue;
            double t = one(child, &parent);
            if (parent == pid)
                total += t;
        }
        closedir(d);
    }
    return total;
}

struct Watch {
    pid_t pid;
    std::atomic<bool> run{true};
    std::atomic<long> peakRss{0}, peakThreads{0};
    std::thread thread;
    explicit Watch(pid_t p) : pid(p)
    {
        thread = std::thread([this] {
            while (run.load()) {
                peakRss = std::max(peakRss.load(), StatusField(pid, "VmRSS:"));
                peakThreads = std::max(peakThreads.load(), StatusField(pid, "Threads:"));
                std::this_thread::sleep_for(std::chrono::milliseconds(100));
            }
        });
    }
    void Reset() { peakRss = 0, peakThreads = 0; }
    ~Watch()
    {
        run = false;
        thread.join();
    }
};

// A page on a fresh connection: its time in ms (-1: no answer within 30 s).
double PageMs(int port)
{
    Client c;
    c.port = port;
    auto t = Clock::now();
    int code = c.Ask(Get("/index.html"), 30000);
    return code == 200 ? MsSince(t) : -1;
}

void AfterLoad(const char* what, int port, Watch& watch)
{
    std::this_thread::sleep_for(std::chrono::seconds(10));
    double ms = PageMs(port);
    std::printf("    10 s after the %s stopped: a page in %.1f ms (goal <= 100);  peak RSS %ld KiB, peak threads %ld\n",
                what, ms, watch.peakRss.load(), watch.peakThreads.load());
}

// Fetches a page every `everyMs` until stop; returns the times (a missing answer counts 30 s).
std::vector<double> Probe(int port, int everyMs, std::atomic<bool>& stop)
{
    std::vector<double> out;
    while (!stop.load()) {
        double ms = PageMs(port);
        out.push_back(ms < 0 ? 30000 : ms);
        std::this_thread::sleep_for(std::chrono::milliseconds(everyMs));
    }
    return out;
}

void Mixed(int port, int seconds, Watch& watch)
{
    std::printf("mixed: 80 clients for %d s (pages, /values, /options, /config dumps)\n", seconds);
    watch.Reset();
    Stats stats;
    std::atomic<bool> stop{false};
    std::vector<std::thread> clients;
    for (int i = 0; i < 80; ++i) {
        clients.emplace_back([&, i] {
            std::mt19937 rng(i);
            Client c;
            c.port = port;
            for (unsigned n = 0; !stop.load(); ++n) {
                int pick = int(rng() % 20);
                std::string kind, request;
                if (pick < 8) {
                    kind = "page";
                    request = Get(kFiles[rng() % 4]);
                } else if (pick < 14) {
                    kind = "values";
                    request = Get("/values?eParamID_VideoInputSelect");
                } else if (pick < 17) {
                    kind = "options";
                    request = Get("/options?eParamID_FrameRateMode");
                } else if (pick < 18) {
                    kind = "posts";
                    request = SetName("Mixed-" + std::to_string(i) + "-" + std::to_string(n));
                } else {
                    kind = "config";
                    request = Get("/config?action=config&configid=0");
                }
                auto t = Clock::now();
                int code = c.Ask(request, 30000);
                stats.Add(kind, code, MsSince(t));
                if (!code)
                    c.Drop();
            }
        });
    }
    std::this_thread::sleep_for(std::chrono::seconds(seconds));
    stop = true;
    for (auto& t : clients)
        t.join();
    PrintStats(stats, 5000);
    // A value is one exchange: its answer comes within one turn's bound and the exchange itself.
    const std::vector<double>& values = stats.ms["values"];
    std::printf("    slowest value answer %.0f ms (a turn's bound %u ms, an exchange about a frame)\n",
                values.empty() ? 0.0 : *std::max_element(values.begin(), values.end()),
                unsigned(CConfigAccess_KX9::kDefaultReplyWaitMs));
    AfterLoad("mixed clients", port, watch);
}

void Pollers(int port, int seconds, Watch& watch)
{
    std::printf("pollers: 70 clients polling /values for %d s, a page every 100 ms\n", seconds);
    watch.Reset();
    Stats stats;
    std::atomic<bool> stop{false};
    std::vector<std::thread> clients = StartPollers(port, 70, stats, stop);
    std::vector<double> pages;
    std::thread probe([&] { pages = Probe(port, 100, stop); });
    std::this_thread::sleep_for(std::chrono::seconds(seconds));
    stop = true;
    probe.join();
    for (auto& t : clients)
        t.join();
    PrintStats(stats, 5000);
    std::printf("    pages: %zu, p50 %.1f  p99 %.1f  max %.1f ms (goal p99 <= 1000)\n", pages.size(),
                Percentile(pages, 0.5), Percentile(pages, 0.99),
                pages.empty() ? 0.0 : *std::max_element(pages.begin(), pages.end()));
    AfterLoad("pollers", port, watch);
}

void Slow(int port, int seconds, Watch& watch)
{
    std::printf("slow: 300 connections sending a header byte a second for %d s, a page every 250 ms\n", seconds);
    watch.Reset();
    std::atomic<bool> stop{false};
    std::thread slow([&] {
        const std::string header = "GET /index.html HTTP/1.1\r\nHost: 127.0.0.1\r\nX-Slow: ";
        std::vector<int> fds;
        for (int i = 0; i < 300; ++i)
            fds.push_back(ConnectTo(port));
        for (size_t sent = 0; !stop.load(); ++sent) {
            for (int& fd : fds) {
                char byte = sent < header.size() ? header[sent] : 'x';
                if (fd >= 0 && send(fd, &byte, 1, MSG_NOSIGNAL) != 1) {
                    close(fd);
                    fd = ConnectTo(port);  // the server gave up on it: another one takes its place
                }
            }
            for (int i = 0; i < 10 && !stop.load(); ++i)
                std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        for (int fd : fds)
            if (fd >= 0)
                close(fd);
    });
    std::this_thread::sleep_for(std::chrono::seconds(2));  // the connections are all open
    std::vector<double> pages;
    std::thread probe([&] { pages = Probe(port, 250, stop); });
    std::this_thread::sleep_for(std::chrono::seconds(seconds));
    stop = true;
    probe.join();
    slow.join();
    std::printf("    pages: %zu, p50 %.1f  p99 %.1f  max %.1f ms (goal: max <= 2000)\n", pages.size(),
                Percentile(pages, 0.5), Percentile(pages, 0.99),
                pages.empty() ? 0.0 : *std::max_element(pages.begin(), pages.end()));
    AfterLoad("slow connections", port, watch);
}

void Dumps(int port)
{
    const double replyWaitMs = CConfigAccess_KX9::kDefaultReplyWaitMs;
    const std::string dump = Get("/config?action=config&configid=0");
    std::printf("dumps: /config?action=config&configid=0 alone, then 2, 3 and 4 at once (reply wait %.0f ms)\n",
                replyWaitMs);
    double alone = 0;
    std::printf("    alone: %s\n", Answers(AskAtOnce(port, 1, dump), &alone).c_str());
    for (int n = 2; n <= 4; ++n) {
        double slowest = 0;
        const std::string each = Answers(AskAtOnce(port, n, dump), &slowest);
        std::printf("    %d at once: %s;  slowest %.0f ms, bound %d x %.0f + %.0f = %.0f ms\n", n, each.c_str(),
                    slowest, n, alone, replyWaitMs, n * alone + replyWaitMs);
    }
}

// A dump and a System Name set made at the same moment (each connection open before either is
// sent): "status in time" of each, and the dump's time.
std::string DumpAndSet(int port, const std::string& name, double* dumpMs)
{
    const auto out = AskTogether(port, {Get("/config?action=config&configid=0"), SetName(name)}, 120000);
    *dumpMs = out[0].second;
    char text[96];
    std::snprintf(text, sizeof text, "dump %d in %.0f ms, set %d in %.0f ms", out[0].first, out[0].second, out[1].first,
                  out[1].second);
    return text;
}

void Fair(int port)
{
    const double replyWaitMs = CConfigAccess_KX9::kDefaultReplyWaitMs;
    std::printf("fair: a dump and a System Name set, alone and while clients poll /values back to back\n");
    double alone = 0;
    std::printf("    alone: %s\n", DumpAndSet(port, "Fair-0", &alone).c_str());
    for (int pollers : {1, 2, 4, 10}) {
        Stats stats;
        std::atomic<bool> stop{false};
        std::vector<std::thread> clients = StartPollers(port, pollers, stats, stop);
        for (int i = 0; i < 1000 && stats.Count("values") < 4L * pollers; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        double dumpMs = 0;
        const std::string both = DumpAndSet(port, "Fair-" + std::to_string(pollers), &dumpMs);
        stop = true;
        for (auto& t : clients)
            t.join();
        const double bound = (pollers + 1) * alone + replyWaitMs;
        std::printf("    %2d polling: %s;  dump's bound (%d + 1) x %.0f + %.0f = %.0f ms\n", pollers, both.c_str(),
                    pollers, alone, replyWaitMs, bound);
        PrintStats(stats, 5000);
    }
}

void Away(int port, kx9test::PeerRun& peer)
{
    const double replyWaitMs = CConfigAccess_KX9::kDefaultReplyWaitMs;
    const double streamWaitMs = CConfigAccess_KX9::kStreamWaitMs;
    std::printf("away: the frontd stand-in stopped\n");
    peer.Stop();
    std::map<int, long> codes;
    double slowest = 0;
    for (const auto& [code, ms] : AskAtOnce(port, 24, Get("/values?eParamID_VideoInputSelect"))) {
        codes[code]++;
        slowest = std::max(slowest, ms);
    }
    std::string text;
    for (const auto& [code, count] : codes)
        text += (text.empty() ? "" : " ") + std::to_string(code) + ":" + std::to_string(count);
    std::printf("    24 at once, /values of a number: %s;  slowest %.0f ms, waits at most %.0f + %.0f = %.0f ms\n",
                text.c_str(), slowest, replyWaitMs, replyWaitMs, 2 * replyWaitMs);
    const std::string one = Answers(AskAtOnce(port, 1, Get("/values?eParamID_SysName")), &slowest);
    std::printf("    one /values of a text: %s;  waits at most %.0f (+ %.0f with a turn to wait for) ms\n", one.c_str(),
                streamWaitMs, replyWaitMs);
}

// 64 connections on the four files for `seconds`; with Digest logins when `digest` (4 connections
// sharing a nonce and its count), else with no login. Prints requests per CPU-second of `pid`.
double Files(const char* name, int port, pid_t pid, int seconds, bool digest, bool rssFigures)
{
    struct Group {
        std::mutex lock;
        std::string nonce;
        std::atomic<uint32_t> nc{0};
    };
    std::vector<std::unique_ptr<Group>> groups;
    for (int i = 0; i < 16; ++i)
        groups.push_back(std::make_unique<Group>());
    std::atomic<bool> stop{false};
    std::atomic<long> good{0}, refused{0}, stale{0}, other{0};
    const std::string realm = "QEV KX9 Administraion";
    auto challenge = [](const std::string& head) {
        size_t at = head.find("nonce=\"");
        return at == std::string::npos ? std::string() : head.substr(at + 7, head.find('"', at + 7) - at - 7);
    };
    std::vector<std::thread> clients;
    for (int i = 0; i < 64; ++i) {
        clients.emplace_back([&, i] {
            Group& g = *groups[size_t(i / 4)];
            Client c;
            c.port = port;
            const std::string cnonce = "c0ffee" + std::to_string(i);
            for (unsigned n = 0; !stop.load(); ++n) {
                const std::string uri = kFiles[(n + unsigned(i)) % 4];
                std::string auth;
                std::string nonce;
                if (digest) {
                    {
                        std::lock_guard<std::mutex> hold(g.lock);
                        if (g.nonce.empty()) {
                            std::string head;
                            c.Ask(Get(uri, ""), 10000, &head);
                            g.nonce = challenge(head);
                            g.nc = 0;
                        }
                        nonce = g.nonce;
                    }
                    char nc[9];
                    std::snprintf(nc, sizeof nc, "%08x", g.nc.fetch_add(1) + 1);
                    auth = "Authorization: Digest username=\"admin\", realm=\"" + realm + "\", nonce=\"" + nonce +
                           "\", uri=\"" + uri + "\", qop=auth, nc=" + nc + ", cnonce=\"" + cnonce + "\", response=\"" +
                           HttpdDigestResponse("admin", realm, "Qx7pLm2VwR9sTb4nKc8hZg==", "GET", uri, nonce, nc,
                                               cnonce, "auth") +
                           "\"\r\n";
                }
                std::string head;
                int code = c.Ask(Get(uri, auth), 10000, &head);
                if (code == 200) {
                    good++;
                } else if (code == 401 && head.find("stale=\"true\"") != std::string::npos) {
                    stale++;
                    std::lock_guard<std::mutex> hold(g.lock);
                    if (g.nonce == nonce)
                        g.nonce.clear();
                } else if (code == 401) {
                    refused++;
                } else {
                    other++;
                }
            }
        });
    }
    std::this_thread::sleep_for(std::chrono::seconds(std::min(5, seconds / 2)));
    const double cpu0 = CpuSeconds(pid);
    const long good0 = good.load();
    const long rss0 = StatusField(pid, "VmRSS:");
    const auto t0 = Clock::now();
    std::this_thread::sleep_for(std::chrono::seconds(seconds - std::min(5, seconds / 2)));
    const double cpu = CpuSeconds(pid) - cpu0;
    const long done = good.load() - good0;
    const double wall = MsSince(t0) / 1000;
    const long rss1 = StatusField(pid, "VmRSS:");
    stop = true;
    for (auto& t : clients)
        t.join();
    const double perCpu = cpu > 0 ? double(done) / cpu : 0;
    std::printf("    %-8s %ld answers 200 (%.0f/s), %.1f CPU-s of the server: %.0f requests per CPU-second\n", name,
                good.load(), double(done) / wall, cpu, perCpu);
    if (digest)
        std::printf(
            "             Digest logins refused: %ld (goal 0);  stale nonces renewed: %ld;  other answers: %ld\n",
            refused.load(), stale.load(), other.load());
    if (rssFigures)
        std::printf(
            "             RSS after the first seconds %ld KiB, at the end %ld KiB: growth %ld KiB (goal <= 2048)\n",
            rss0, rss1, rss1 - rss0);
    return perCpu;
}

}  // namespace

int main(int argc, char** argv)
{
    std::string portaldBin = PORTALD_BIN, peerBin = FRONTD_PEER_PATH, only;
    int seconds = 60;
    for (int i = 1; i + 1 < argc; i += 2) {
        std::string a = argv[i];
        if (a == "--portald")
            portaldBin = argv[i + 1];
        else if (a == "--peer")
            peerBin = argv[i + 1];
        else if (a == "--seconds")
            seconds = std::max(6, std::atoi(argv[i + 1]));
        else if (a == "--only")
            only = argv[i + 1];
    }
    auto want = [&](const char* name) { return only.empty() || only == name; };
    const fs::path here = fs::canonical("/proc/self/exe").parent_path();
    signal(SIGPIPE, SIG_IGN);
    kx9test::TempRoot root;
    kx9test::PeerRun peer(peerBin, unsigned(kx9test::FrontdPeer::kFramePeriodNs / 1000));
    // Loopback only, on a free port: never the defaults (port 80 of every address).
    fs::create_directories(root.Host("/etc"));
    {
        std::ofstream conf(root.Host("/etc/portald.conf"));
        conf << "port=0\nbind=127.0.0.1\n";
        if (!conf.flush()) {
            std::fprintf(stderr, "cannot write %s\n", root.Host("/etc/portald.conf").c_str());
            return 1;
        }
    }
    chmod(root.Host("/etc/portald.conf").c_str(), 0600);
    auto portald =
        std::make_unique<kx9test::ChildProcess>(std::vector<std::string>{portaldBin}, root.Host("/portald.log"));
    int port = 0;
    for (int i = 0; i < 500 && !port; ++i) {
        std::ifstream in(root.Host("/var/run/portald.port"));
        in >> port;
        if (!port)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    if (!port) {
        std::fprintf(stderr, "portald did not start\n");
        return 1;
    }
    const pid_t pid = portald->Pid();
    std::printf("portald %s (pid %d) on port %d\n", portaldBin.c_str(), int(pid), port);
    PageMs(port);
    std::printf("at rest: RSS %ld KiB, threads %ld\n", StatusField(pid, "VmRSS:"), StatusField(pid, "Threads:"));
    Watch watch(pid);
    if (want("mixed"))
        Mixed(port, seconds, watch);
    if (want("pollers"))
        Pollers(port, seconds / 2, watch);
    if (want("slow"))
        Slow(port, seconds / 2, watch);
    if (want("fair"))
        Fair(port);
    if (want("dumps"))
        Dumps(port);
    if (want("digest")) {
        std::string nginx = Nginx(here / "nginx");
        if (nginx.empty())
            return 1;
        // The four files exactly as portald serves them.
        HttpdMemoryDataSource source(kPortaldPageImage, kPortaldPageImage_size);
        HttpdRomFileSystem image;
        image.Mount(&source);
        fs::path www = root.Path() + "/www";
        for (const char* f : kFiles) {
            const HttpdFile* file = image.Find(f);
            fs::create_directories((www / (f + 1)).parent_path());
            std::ofstream(www / (f + 1), std::ios::binary)
                .write(reinterpret_cast<const char*>(file->data), static_cast<long>(file->size));
        }
        const fs::path work = root.Path();
        const int nginxPort = FreePort();
        WriteNginxConf(work, nginxPort, www, "1");
        kx9test::ChildProcess server({nginx, "-p", work.string(), "-e", (work / "nginx-error.log").string(), "-c",
                                      (work / "nginx.conf").string()},
                                     (work / "nginx.out").string());
        for (int i = 0; i < 250 && PageMs(nginxPort) < 0; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        // The two servers in turn, so that a change in the machine's load between two runs falls
        // on both: the ratio of each round, and their median.
        constexpr int kRounds = 5;
        const int each = std::max(6, seconds / kRounds);
        std::printf(
            "digest: 64 connections on the four files, %d rounds of %d s on portald (Digest, 4 sharing a "
            "nonce) then nginx (no login; 1 worker)\n",
            kRounds, each);
        watch.Reset();
        std::vector<double> ratios;
        for (int round = 1; round <= kRounds; ++round) {
            std::printf("  round %d\n", round);
            const double portaldPerCpu = Files("portald", port, pid, each, true, round == 1);
            const double nginxPerCpu = Files("nginx", nginxPort, server.Pid(), each, false, false);
            if (portaldPerCpu > 0 && nginxPerCpu > 0)
                ratios.push_back(portaldPerCpu / nginxPerCpu);
        }
        server.Stop(SIGQUIT);
        std::printf("    portald peak RSS %ld KiB, peak threads %ld\n", watch.peakRss.load(), watch.peakThreads.load());
        std::string each_ratio;
        for (double r : ratios) {
            char one[16];
            std::snprintf(one, sizeof one, "%s%.2f", each_ratio.empty() ? "" : " ", r);
            each_ratio += one;
        }
        std::printf("portald with Digest / nginx, requests per CPU-second: rounds %s, median %.2f (goal >= 0.9)\n",
                    each_ratio.c_str(), Percentile(ratios, 0.5));
    }
    if (want("away"))
        Away(port, peer);
    std::printf("at rest again: RSS %ld KiB, threads %ld\n", StatusField(pid, "VmRSS:"), StatusField(pid, "Threads:"));
    auto t = Clock::now();
    int status = portald->Stop(SIGINT);
    std::printf("portald ended %.0f ms after SIGINT (status %d)\n", MsSince(t), status);
    return 0;
}
