// Configuration dumps asked at the same time, and beside clients polling a value back to back, end
// to end: the real portald and the frontd stand-in as processes on a private unit. Every dump is
// answered in full, and while they run together the dumps take their turns at the exchange one
// after the other; a dump and a text set made while clients poll take their turns among the polls.
#include "pantry/queue/cfgmgr_messages.h"
#include "tests/portald/portald_process.h"
#include "tests/support/loopback.h"
#include "tests/support/peer_process.h"
#include "tests/support/temp_root.h"

#include <gtest/gtest.h>

#include <sys/msg.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <map>
#include <memory>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

constexpr size_t kDumpRows = 112;

class DumpsHttpTest : public ::testing::Test {
protected:
    // Frames of 5 ms and a reply wait of 500 ms: a dump alone takes about 112 frames, and two or
    // more together take far longer than a reply wait, while each of their turns comes within a
    // few frames.
    void SetUp() override
    {
        peer = std::make_unique<kx9test::PeerRun>(FRONTD_PEER_PATH, 5000);
        portaldtest::WriteSettings("port=0\nbind=127.0.0.1\nthreads=16\nreply_wait_ms=" + std::to_string(replyWaitMs) +
                                   "\n");
        portald = std::make_unique<portaldtest::Portald>();
        ASSERT_TRUE(portald->WaitUntilServing()) << portald->Err();
    }
    void TearDown() override
    {
        portald.reset();
        peer.reset();
        for (auto q : {cfgmsg::Queue::ConfigMgr, cfgmsg::Queue::WebUI, cfgmsg::Queue::Captioning})
            msgctl(cfgmsg::OpenQueue(q), IPC_RMID, nullptr);
    }

    // One request on a connection of its own (closed by the answer): the whole answer, "" when the
    // connection could not be made.
    std::string Ask(const std::string& request)
    {
        const int fd = kx9test::ConnectLoopback(uint16_t(portald->Port()), 60);
        if (fd < 0)
            return "";
        std::string answer;
        if (send(fd, request.data(), request.size(), MSG_NOSIGNAL) == ssize_t(request.size())) {
            char buf[8192];
            ssize_t got;
            while ((got = recv(fd, buf, sizeof buf, 0)) > 0)
                answer.append(buf, size_t(got));
        }
        close(fd);
        return answer;
    }

    // Asks the dumps of configurations 1 to n at the same moment (each connection open before the
    // first request goes); the whole answer of each.
    std::vector<std::string> Dumps(int n)
    {
        std::vector<int> fds;
        for (int i = 0; i < n; ++i)
            fds.push_back(kx9test::ConnectLoopback(uint16_t(portald->Port()), 60));
        for (int i = 0; i < n; ++i) {
            const std::string get = "GET /config?action=config&configid=" + std::to_string(i + 1) +
                                    " HTTP/1.1\r\nHost: 127.0.0.1\r\nAuthorization: Basic cmVhZGVyOm1pbnQ=\r\n"
                                    "Connection: close\r\n\r\n";
            EXPECT_EQ(send(fds[size_t(i)], get.data(), get.size(), MSG_NOSIGNAL), ssize_t(get.size()));
        }
        std::vector<std::string> answers;
        for (int fd : fds) {
            std::string answer;
            char buf[8192];
            ssize_t got;
            while ((got = recv(fd, buf, sizeof buf, 0)) > 0)
                answer.append(buf, size_t(got));
            close(fd);
            answers.push_back(answer);
        }
        return answers;
    }

    // The configuration of each exchange of a dump that frontd took, in order, from the stand-in's
    // log lines after `from` ("1 get config 2 param ..."; configuration 0 is the dumps' look at
    // which copy of a generic parameter is in force, not a row).
    std::vector<int> DumpExchanges(size_t from)
    {
        std::istringstream log(peer->Log().substr(from));
        std::vector<int> order;
        for (std::string line; std::getline(log, line);) {
            const size_t at = line.find(" get config ");
            if (at == std::string::npos)
                continue;
            const int configID = std::atoi(line.c_str() + at + 12);
            if (configID > 0)
                order.push_back(configID);
        }
        return order;
    }

    uint32_t replyWaitMs = 500;
    kx9test::TempRoot root;
    std::unique_ptr<kx9test::PeerRun> peer;
    std::unique_ptr<portaldtest::Portald> portald;
};

size_t Count(const std::string& text, const std::string& what)
{
    size_t n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
        ++n;
    return n;
}

TEST_F(DumpsHttpTest, DumpsAskedTogetherAreAllAnsweredAndTakeTheirTurnsInRotation)
{
    for (int n : {2, 3, 4}) {
        SCOPED_TRACE(std::to_string(n) + " dumps at once");
        const size_t logFrom = peer->Log().size();
        const std::vector<std::string> answers = Dumps(n);
        for (size_t i = 0; i < answers.size(); ++i) {
            EXPECT_EQ(answers[i].rfind("HTTP/1.1 200 OK\r\n", 0), 0u) << "dump " << i + 1 << ": " << answers[i];
            EXPECT_EQ(Count(answers[i], "paramid:"), kDumpRows) << "dump " << i + 1;
        }

        // Each row is one exchange. While every dump is under way (from the last one's first
        // exchange to the first one's last), each takes its turn in rotation: whatever the
        // machine's pace, none gets fewer than half of its share of the turns.
        const std::vector<int> order = DumpExchanges(logFrom);
        std::map<int, size_t> first, last, rows;
        for (size_t i = 0; i < order.size(); ++i) {
            first.emplace(order[i], i);
            last[order[i]] = i;
            ++rows[order[i]];
        }
        ASSERT_EQ(rows.size(), size_t(n));
        for (const auto& [configID, count] : rows)
            EXPECT_EQ(count, kDumpRows) << "dump " << configID;
        size_t from = 0, to = order.size();
        for (int id = 1; id <= n; ++id) {
            from = std::max(from, first[id]);
            to = std::min(to, last[id]);
        }
        ASSERT_LT(from, to) << "the dumps ran one after the other";
        std::map<int, size_t> turns;
        for (size_t i = from; i <= to; ++i)
            ++turns[order[i]];
        const size_t share = (to - from + 1) / size_t(n);
        for (int id = 1; id <= n; ++id)
            EXPECT_GE(turns[id] * 2, share) << "dump " << id << " had " << turns[id] << " of " << to - from + 1
                                            << " turns while all " << n << " ran";
    }
}

// A reply wait far beyond the turns' waits on a loaded machine: the polls leave a turn to the dump
// and the set, or none ever comes.
class DumpsBesidePollersTest : public DumpsHttpTest {
protected:
    void SetUp() override
    {
        replyWaitMs = 5000;
        DumpsHttpTest::SetUp();
    }
};

TEST_F(DumpsBesidePollersTest, ADumpAndATextSetMadeWhileClientsPollBackToBackAreBothAnswered)
{
    const std::string reader = "Authorization: Basic cmVhZGVyOm1pbnQ=\r\n";                         // reader:mint
    const std::string admin = "Authorization: Basic YWRtaW46UXg3cExtMlZ3UjlzVGI0bktjOGhaZz09\r\n";  // admin
    const std::string poll =
        "GET /values?eParamID_VideoInputSelect HTTP/1.1\r\nHost: 127.0.0.1\r\n" + reader + "Connection: close\r\n\r\n";
    for (int pollers : {2, 4, 10}) {
        SCOPED_TRACE(std::to_string(pollers) + " clients polling");
        // Each poller asks again as soon as it has its answer, so a poll always waits for the
        // exchange while another one holds it.
        std::atomic<bool> stop{false};
        std::atomic<long> polled{0}, failed{0};
        std::mutex lock;
        std::string failure;  // the first poll answered other than 200
        std::vector<std::thread> clients;
        for (int i = 0; i < pollers; ++i)
            clients.emplace_back([&] {
                while (!stop.load()) {
                    const std::string answer = Ask(poll);
                    if (answer.rfind("HTTP/1.1 200 OK\r\n", 0) == 0) {
                        ++polled;
                        continue;
                    }
                    ++failed;
                    std::lock_guard<std::mutex> hold(lock);
                    if (failure.empty())
                        failure = answer.empty() ? "no answer" : answer;
                }
            });
        for (int i = 0; i < 30000 && polled.load() < 4 * pollers; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));

        const std::string name = "Poll-" + std::to_string(pollers);
        const std::string body = "paramName=eParamID_SysName&newValue=" + name;
        std::string dump, set;
        std::thread dumping([&] {
            dump = Ask("GET /config?action=config&configid=1 HTTP/1.1\r\nHost: 127.0.0.1\r\n" + reader +
                       "Connection: close\r\n\r\n");
        });
        std::thread setting([&] {
            set = Ask("POST /options HTTP/1.1\r\nHost: 127.0.0.1\r\n" + admin +
                      "Content-Type: application/x-www-form-urlencoded\r\nContent-Length: " +
                      std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n" + body);
        });
        dumping.join();
        setting.join();
        stop = true;
        for (auto& t : clients)
            t.join();
        ASSERT_GE(polled.load(), 4 * pollers) << "the pollers were not answered: " << failure;

        EXPECT_EQ(dump.rfind("HTTP/1.1 200 OK\r\n", 0), 0u) << dump.substr(0, 200);
        EXPECT_EQ(Count(dump, "paramid:"), kDumpRows);
        EXPECT_EQ(set.rfind("HTTP/1.1 200 OK\r\n", 0), 0u) << set;
        EXPECT_NE(set.find("value:\"" + name + "\""), std::string::npos) << set;
        EXPECT_TRUE(peer->WaitForLog("StringValue \"" + name + "\""));
        EXPECT_EQ(failed.load(), 0) << "polls answered other than 200, the first: " << failure;
    }
}

}  // namespace
