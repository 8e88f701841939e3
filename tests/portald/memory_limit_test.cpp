// portald's memory, with the allocator kept to one arena: what a request thread takes at rest, and
// portald under an address-space limit (RLIMIT_AS, as `ulimit -v` sets it) with its whole pool of
// 512 request threads and a burst of 200 clients at once, where it either refuses to start (status
// 1, saying why) or serves the burst, answering 503 where memory ran out, goes on serving and ends
// on SIGINT with status 0. Release build only: the sanitizers reserve terabytes of address space
// and keep memory of their own beside each thread.
#include "portald_process.h"

#include "pantry/queue/cfgmgr_messages.h"
#include "tests/support/loopback.h"
#include "tests/support/peer_process.h"
#include "tests/support/temp_root.h"

#include <gtest/gtest.h>

#include <poll.h>
#include <sys/msg.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <vector>

using namespace portaldtest;

namespace {

// A size of /proc/PID/status ("VmSize:", "VmRSS:"), in bytes; 0 when it cannot be read.
size_t StatusBytes(pid_t pid, const std::string& field)
{
    std::ifstream in("/proc/" + std::to_string(pid) + "/status");
    for (std::string line; std::getline(in, line);)
        if (line.rfind(field, 0) == 0)
            return size_t(std::atoll(line.c_str() + field.size())) << 10;
    return 0;
}

// Sends the request on `count` connections, all opened before the first is sent, and reads each
// answer to the server's close (the request asks for it), every wait bounded by one deadline: the
// number of answers of each status (0: the connection ended, or the deadline passed, without one).
std::map<int, int> Burst(uint16_t port, int count, const std::string& request)
{
    struct Client {
        int fd;
        std::string answer;
    };
    std::map<int, int> statuses;
    std::vector<Client> clients;
    for (int i = 0; i < count; ++i) {
        const int fd = kx9test::ConnectLoopback(port);
        if (fd >= 0)
            clients.push_back({fd, {}});
    }
    std::vector<Client*> waiting;
    for (Client& c : clients)
        if (send(c.fd, request.data(), request.size(), MSG_NOSIGNAL) == ssize_t(request.size()))
            waiting.push_back(&c);
    if (waiting.size() < size_t(count))
        statuses[0] += count - int(waiting.size());
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!waiting.empty()) {
        std::vector<pollfd> polls;
        for (Client* c : waiting)
            polls.push_back({c->fd, POLLIN, 0});
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0 || poll(polls.data(), polls.size(), int(left.count())) <= 0)
            break;
        std::vector<Client*> still;
        for (size_t i = 0; i < polls.size(); ++i) {
            char chunk[4096];
            const ssize_t n = polls[i].revents ? recv(polls[i].fd, chunk, sizeof chunk, 0) : 1;
            if (n > 0 && polls[i].revents)
                waiting[i]->answer.append(chunk, size_t(n));
            if (n > 0)
                still.push_back(waiting[i]);
            else
                ++statuses[StatusOf(waiting[i]->answer)];
        }
        waiting.swap(still);
    }
    if (!waiting.empty())
        statuses[0] += int(waiting.size());
    for (Client& c : clients)
        close(c.fd);
    return statuses;
}

class PortaldMemory : public ::testing::Test {
protected:
    void SetUp() override
    {
#if defined(__SANITIZE_ADDRESS__)
        GTEST_SKIP() << "not under the sanitizers, which reserve terabytes of address space and keep memory of "
                        "their own for each thread: runs in the Release build (ctest -L release)";
#endif
        peer = std::make_unique<kx9test::PeerRun>(FRONTD_PEER_PATH, 2000);
        WriteSettings("port=0\nbind=127.0.0.1\nthreads=512\n");
    }
    void TearDown() override
    {
        peer.reset();
        for (auto q : {cfgmsg::Queue::ConfigMgr, cfgmsg::Queue::WebUI, cfgmsg::Queue::Captioning})
            msgctl(cfgmsg::OpenQueue(q), IPC_RMID, nullptr);
    }

    kx9test::TempRoot root;
    std::unique_ptr<kx9test::PeerRun> peer;
};

TEST_F(PortaldMemory, UnderEachAddressSpaceLimitItRefusesToStartOrServesABurstAndGoesOn)
{
    // What portald maps once its pool runs: the limits lie around it, from no room left to room
    // for the whole burst.
    std::unique_ptr<Portald> unlimited = Portald::WithAddressSpaceLimit(0);
    ASSERT_TRUE(unlimited->WaitUntilServing()) << unlimited->Err();
    const size_t atRest = StatusBytes(unlimited->Pid(), "VmSize:");
    ASSERT_GT(atRest, 0u);
    unlimited->Interrupt();
    ASSERT_EQ(unlimited->Wait(), 0) << unlimited->Err();

    // Each request waits its turn at the exchange with frontd holding its 12 KiB of headers.
    const std::string request =
        "GET /values?eParamID_VideoInputSelect HTTP/1.1\r\nHost: 127.0.0.1\r\n"
        "Authorization: Basic cmVhZGVyOm1pbnQ=\r\nX-Pad: " +
        std::string(12000, 'a') + "\r\nConnection: close\r\n\r\n";
    int served = 0, refused = 0;
    for (size_t roomKiB : {0, 512, 1024, 1536, 2048, 4096, 16384}) {
        SCOPED_TRACE("limit: " + std::to_string(roomKiB) + " KiB more than portald maps at rest");
        std::remove(root.Host("/var/run/portald.port").c_str());  // the port file of the run before
        std::unique_ptr<Portald> p = Portald::WithAddressSpaceLimit(atRest + (roomKiB << 10));
        if (!p->WaitUntilServing()) {
            ++refused;
            EXPECT_EQ(p->Wait(), 1) << p->Err();
            EXPECT_NE(p->Err().find("portald: the server did not start: "), std::string::npos) << p->Err();
            EXPECT_NE(p->Err().find("Call to Httpd::Start() failed"), std::string::npos) << p->Err();
            continue;
        }
        ++served;
        // Each answer is the value, or 503 where memory ran out. civetweb itself closes the
        // connection without a word when it cannot copy a request's path, before portald is given
        // the request (counted 0).
        for (const auto& [status, n] : Burst(uint16_t(p->Port()), 200, request))
            EXPECT_TRUE(status == 200 || status == 503 || status == 0) << n << " answers with status " << status;
        const std::string url = "http://127.0.0.1:" + std::to_string(p->Port());
        EXPECT_EQ(StatusOf(Curl({"-u", "reader:mint"}, url + "/")), 200) << p->Err();
        EXPECT_EQ(StatusOf(Curl({"-u", "reader:mint"}, url + "/values?eParamID_VideoInputSelect")), 200) << p->Err();
        p->Interrupt();
        EXPECT_EQ(p->Wait(), 0) << p->Err();
    }
    EXPECT_GT(served, 0);
    EXPECT_GT(refused, 0);
}

TEST_F(PortaldMemory, ARequestThreadAtRestTakesAbout16KiB)
{
    // Resident memory with 512 request threads and with 8, at rest: the difference is what 504
    // threads take (the top two pages of each one's stack, civetweb's record of its connection).
    // A third page of stack each, touched at every thread's start, would make it 20 KiB.
    size_t resident[2] = {};
    int i = 0;
    for (int threads : {512, 8}) {
        WriteSettings("port=0\nbind=127.0.0.1\nthreads=" + std::to_string(threads) + "\n");
        std::remove(root.Host("/var/run/portald.port").c_str());
        std::unique_ptr<Portald> p = Portald::WithAddressSpaceLimit(0);
        ASSERT_TRUE(p->WaitUntilServing()) << p->Err();
        resident[i++] = StatusBytes(p->Pid(), "VmRSS:");
        p->Interrupt();
        EXPECT_EQ(p->Wait(), 0) << p->Err();
    }
    const double kibEach = double(resident[0] - resident[1]) / 504 / 1024;
    EXPECT_GT(kibEach, 8.0);
    EXPECT_LT(kibEach, 17.0);
}

}  // namespace
