// One client, 1,000 sequential GET /values?eParamID_VideoInputSelect against the real portald,
// with the frontd stand-in answering at one request of each type per output frame (29.97 fps).
// Prints the latency percentiles in milliseconds and in frame periods, back to back and with a
// random pause before each request, and the same for the
// message-queue exchange alone (portald's client without HTTP).
//   bench_portald_values [--frontd]   (--frontd: the real frontd on a fresh unit with realtime
//                                     interrupts answers instead of the stand-in)
#include "pantry/queue/cfgmgr_messages.h"
#include "steward/portald/config_access_kx9.h"
#include "tests/portald/portald_process.h"
#include "tests/support/frontd_peer.h"
#include "tests/support/peer_process.h"
#include "tests/support/run_tool.h"
#include "tests/support/temp_root.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/msg.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <vector>

namespace {

constexpr double kFrameMs = kx9test::FrontdPeer::kFramePeriodNs / 1e6;

// One request on a fresh loopback connection; true when the answer is a 200 with the value.
bool GetOnce(int port, const std::string& request)
{
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    if (fd < 0)
        return false;
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(uint16_t(port));
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    std::string answer;
    if (connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0 &&
        send(fd, request.data(), request.size(), MSG_NOSIGNAL) == ssize_t(request.size())) {
        char buffer[4096];
        for (ssize_t n; (n = recv(fd, buffer, sizeof buffer, 0)) > 0;)
            answer.append(buffer, size_t(n));
    }
    close(fd);
    return answer.rfind("HTTP/1.1 200", 0) == 0 && answer.find("param_val") != std::string::npos;
}

void Report(const char* what, std::vector<double> ms, int failures)
{
    std::sort(ms.begin(), ms.end());
    auto at = [&](double q) { return ms.empty() ? 0.0 : ms[std::min(ms.size() - 1, size_t(q * double(ms.size())))]; };
    double sum = 0;
    for (double v : ms)
        sum += v;
    std::printf("%s: %zu requests, %d failed\n", what, ms.size(), failures);
    std::printf("  p50 %.2f ms = %.2f frames   p99 %.2f ms = %.2f frames   mean %.2f ms   max %.2f ms\n", at(0.50),
                at(0.50) / kFrameMs, at(0.99), at(0.99) / kFrameMs, ms.empty() ? 0.0 : sum / double(ms.size()),
                ms.empty() ? 0.0 : ms.back());
}

// Times `count` calls of the request (each true when it succeeded), each after the pause, and
// prints the percentiles.
template <typename Request, typename Pause>
void Measure(const char* what, int count, Request request, Pause pause)
{
    std::vector<double> ms;
    int failures = 0;
    for (int i = 0; i < count; ++i) {
        pause();
        const auto start = std::chrono::steady_clock::now();
        const bool ok = request();
        const auto end = std::chrono::steady_clock::now();
        failures += ok ? 0 : 1;
        ms.push_back(std::chrono::duration<double, std::milli>(end - start).count());
    }
    Report(what, ms, failures);
}

}  // namespace

int main(int argc, char** argv)
{
    kx9test::TempRoot root;
    const bool realFrontd = argc > 1 && std::strcmp(argv[1], "--frontd") == 0;
    std::unique_ptr<kx9test::PeerRun> peer;
    std::unique_ptr<kx9test::ChildProcess> frontd;
    if (realFrontd) {
        // A fresh unit whose output vertical ticks at its format's rate (29.97 fps); frontd answers
        // once its start-up is done.
        kx9test::RunTool(KX9SIM_PATH, "create");
        kx9test::RunTool(KX9SIM_PATH, "irq mode realtime");
        frontd =
            std::make_unique<kx9test::ChildProcess>(std::vector<std::string>{FRONTD_PATH}, root.Path() + "/frontd.log");
        CConfigAccess_KX9 probe;
        probe.Init();
        int value = 0;
        for (int i = 0; i < 100 && !probe.GetConfigParam(0x02010000, value, 0); ++i) {
        }
        std::printf("answering: frontd (pid %d)\n", int(frontd->Pid()));
    } else {
        peer =
            std::make_unique<kx9test::PeerRun>(FRONTD_PEER_PATH, unsigned(kx9test::FrontdPeer::kFramePeriodNs / 1000));
        std::printf("answering: the frontd stand-in\n");
    }
    portaldtest::WriteSettings("port=0\nbind=127.0.0.1\n");
    portaldtest::Portald portald;
    if (!portald.WaitUntilServing()) {
        std::fprintf(stderr, "portald did not start:\n%s\n", portald.Err().c_str());
        return 1;
    }
    std::printf("frame period %.4f ms (29.97 fps)\n", kFrameMs);

    const std::string request =
        "GET /values?eParamID_VideoInputSelect HTTP/1.1\r\nHost: 127.0.0.1\r\n"
        "Authorization: Basic cmVhZGVyOm1pbnQ=\r\nConnection: close\r\n\r\n";
    for (int i = 0; i < 10; ++i)
        GetOnce(portald.Port(), request);
    auto get = [&] { return GetOnce(portald.Port(), request); };
    auto noPause = [] {};
    Measure("GET /values?eParamID_VideoInputSelect through portald", 1000, get, noPause);

    // Back-to-back requests each arrive just after the frame that answered the one before, so they
    // wait nearly a whole frame. A page's polls arrive at any point of a frame: a pause of a random
    // part of a frame before each request shows that case.
    std::mt19937 random(29970);
    std::uniform_int_distribution<int> pauseUs(0, int(kFrameMs * 1000));
    Measure("the same, each request after a random pause of up to one frame", 300, get,
            [&] { std::this_thread::sleep_for(std::chrono::microseconds(pauseUs(random))); });

    // The exchange alone, from this process, while portald is idle.
    CConfigAccess_KX9 client;
    client.Init();
    Measure(
        "message-queue get alone (no HTTP)", 300,
        [&] {
            int value = 0;
            return client.GetConfigParam(0x02010000, value, 0);
        },
        noPause);

    frontd.reset();
    for (int q : {client.ConfigMgrQ(), client.WebUIQ()})
        msgctl(q, IPC_RMID, nullptr);
    if (realFrontd)  // frontd opened the caption converter's queue too
        msgctl(cfgmsg::OpenQueue(cfgmsg::Queue::Captioning), IPC_RMID, nullptr);
    return 0;
}
