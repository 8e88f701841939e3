// The request threads under load: a request whose turn at the exchange with frontd does not come
// within its bound is answered 503 (no-cache), one whose client has gone stops waiting, and
// kept-alive connections are closed when nearly every thread holds one.
#include "platform/httpd/httpd.h"
#include "steward/portald/config_access_kx9.h"

#include "tests/support/loopback.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <future>
#include <memory>
#include <thread>
#include <vector>

namespace {

int Connect(uint16_t port) { return kx9test::ConnectLoopback(port); }

// Reads until the end of one answer's header (and its short body), or until the server closes.
std::string ReadAnswer(int fd)
{
    std::string out;
    char buf[4096];
    ssize_t n;
    while (out.find("</html>\n") == std::string::npos && out.find("\r\n\r\nok") == std::string::npos &&
           (n = recv(fd, buf, sizeof buf, 0)) > 0)
        out.append(buf, size_t(n));
    return out;
}

// "/x" takes the exchange (as every exchange with frontd does) and says whether it got it; the
// outcome of each request is passed on to the test.
class ExchangeHandler : public HttpdHandler {
public:
    ExchangeHandler() : HttpdHandler("/") {}
    struct Outcome {
        bool held;
        bool busy;
        bool gone;
    };
    std::promise<Outcome>* next = nullptr;
    uint32_t turnWaitMs = 0;
    bool Handle(HttpdRequest& r) override
    {
        Semaphore exchange(turnWaitMs);
        if (next) {
            next->set_value({exchange.Held(), r.Busy(), r.ClientGone()});
            next = nullptr;
        }
        r.Write("ok");
        return true;
    }
};

struct Server {
    ExchangeHandler handler;
    Httpd httpd{"QEV KX9", 0};
    Server(int threads, uint32_t turnWaitMs)
    {
        handler.turnWaitMs = turnWaitMs;
        httpd.SetThreads(threads);
        httpd.Install(&handler);
        const char* options[] = {"bind:127.0.0.1", ""};
        EXPECT_TRUE(httpd.Start(options));
    }
};

}  // namespace

TEST(BusyServer, ATurnThatDoesNotComeWithinItsBoundEndsIn503)
{
    ASSERT_EQ(HttpdOpSys::Init(), 0);
    Server s(4, 200);
    std::string answer;
    {
        Semaphore held;  // another request's exchange, in flight for as long as this block runs
        ASSERT_TRUE(held.Held());
        std::promise<ExchangeHandler::Outcome> outcome;
        s.handler.next = &outcome;
        int fd = Connect(s.httpd.Port());
        const std::string get = "GET /x HTTP/1.1\r\nHost: x\r\n\r\n";
        ASSERT_EQ(send(fd, get.data(), get.size(), MSG_NOSIGNAL), ssize_t(get.size()));
        answer = ReadAnswer(fd);
        close(fd);
        ExchangeHandler::Outcome o = outcome.get_future().get();
        EXPECT_FALSE(o.held);
        EXPECT_TRUE(o.busy);
    }
    EXPECT_EQ(answer.rfind("HTTP/1.1 503 Service Unavailable\r\n", 0), 0u) << answer;
    EXPECT_NE(answer.find("Cache-Control: no-cache\r\n"), std::string::npos) << answer;
    // The exchange free again: served.
    int fd = Connect(s.httpd.Port());
    const std::string get = "GET /x HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n";
    (void)!send(fd, get.data(), get.size(), MSG_NOSIGNAL);
    answer = ReadAnswer(fd);
    close(fd);
    EXPECT_EQ(answer.rfind("HTTP/1.1 200 OK\r\n", 0), 0u) << answer;
    s.httpd.Stop();
}

TEST(BusyServer, AWaitEndsWhenTheClientHasGone)
{
    ASSERT_EQ(HttpdOpSys::Init(), 0);
    // A bound far away: only the client's leaving can end the wait before it.
    Server s(4, 600000);
    Semaphore held;
    ASSERT_TRUE(held.Held());
    std::promise<ExchangeHandler::Outcome> outcome;
    std::future<ExchangeHandler::Outcome> result = outcome.get_future();
    s.handler.next = &outcome;
    int fd = Connect(s.httpd.Port());
    const std::string get = "GET /x HTTP/1.1\r\nHost: x\r\n\r\n";
    ASSERT_EQ(send(fd, get.data(), get.size(), MSG_NOSIGNAL), ssize_t(get.size()));
    close(fd);  // the client gives up
    ExchangeHandler::Outcome o = result.get();
    EXPECT_FALSE(o.held);
    EXPECT_FALSE(o.busy);
    EXPECT_TRUE(o.gone);
    s.httpd.Stop();
}

TEST(BusyServer, KeptAliveConnectionsAreClosedWhenNearlyEveryThreadHoldsOne)
{
    ASSERT_EQ(HttpdOpSys::Init(), 0);
    Server s(8, 1000);
    const std::string get = "GET /x HTTP/1.1\r\nHost: x\r\n\r\n";
    // One connection alone is kept.
    int first = Connect(s.httpd.Port());
    (void)!send(first, get.data(), get.size(), MSG_NOSIGNAL);
    std::string answer = ReadAnswer(first);
    EXPECT_EQ(answer.find("Connection: close"), std::string::npos) << answer;
    // Seven more, each held by a thread: the next answer closes its connection.
    std::vector<int> idle;
    for (int i = 0; i < 7; ++i)
        idle.push_back(Connect(s.httpd.Port()));
    for (int i = 0; i < 5000 && s.httpd.OpenConnections() < 8; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    ASSERT_EQ(s.httpd.OpenConnections(), 8);
    (void)!send(first, get.data(), get.size(), MSG_NOSIGNAL);
    answer = ReadAnswer(first);
    EXPECT_NE(answer.find("Connection: close\r\n"), std::string::npos) << answer;
    close(first);
    for (int fd : idle)
        close(fd);
    s.httpd.Stop();
}
