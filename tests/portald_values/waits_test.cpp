// How long a web request waits when frontd does not answer or another exchange holds on: a wait
// for the turn at the exchange (at most the reply wait) plus the exchange's own wait for frontd's
// answer (the reply wait for a number, 10 s for each message of a text), and the request stops at
// its first failed exchange. The handlers run in this process as the server runs them, on a stepped
// clock, with the frontd stand-in silent.
#include "peer_fixture.h"

#include "platform/httpd/httpd.h"
#include "steward/portald/config_access_kx9.h"
#include "steward/portald/handler_config.h"
#include "steward/portald/handler_config_values.h"
#include "steward/portald/kx9_configurator.h"

#include <future>
#include <memory>
#include <thread>

namespace {

constexpr uint64_t kNsPerMs = 1000000;

class WaitsTest : public PeerTest {
protected:
    void SetUp() override
    {
        PeerTest::SetUp();
        configurator = std::make_unique<KX9_Configurator>();
        SetTheConfigurator(configurator.get());
        server.Install(&values);
        server.Install(&config);
    }
    void TearDown() override
    {
        SetTheConfigurator(nullptr);
        configurator.reset();
        PeerTest::TearDown();
    }
    // Serves the target as the server's thread does; the answer's status (503 when the request
    // is answered busy) and how long the stepped clock ran.
    std::pair<int, uint64_t> Serve(const std::string& target)
    {
        HttpdRequest request("GET", target);
        plat::CSteppedClock clock;
        plat::SetClock(&clock);
        const uint64_t start = clock.MonotonicNs();
        HttpdSetCurrentRequest(&request);
        server.Dispatch(request);
        HttpdSetCurrentRequest(nullptr);
        const uint64_t waited = clock.MonotonicNs() - start;
        plat::SetClock(nullptr);
        return {request.Busy() ? 503 : request.Status(), waited};
    }

    std::unique_ptr<KX9_Configurator> configurator;
    QEV_DeviceConfigValueHandler values{"/values"};
    QEV_ConfigHandler config{"/config"};
    Httpd server{"QEV KX9", 0};
};

TEST_F(WaitsTest, ARequestWaitsAtMostForItsTurnAndThenForFrontdsAnswer)
{
    const uint64_t reply = CConfigAccess_KX9::kDefaultReplyWaitMs * kNsPerMs;
    const uint64_t text = CConfigAccess_KX9::kStreamWaitMs * kNsPerMs;
    const struct {
        const char* target;
        bool held;  // another exchange holds on for good
        int status;
        uint64_t waitedNs;
        size_t sent;  // requests sent to frontd
    } cases[] = {
        // frontd away: the first exchange fails after its own wait, and the request ends there.
        {"/values?eParamID_VideoInputSelect", false, 500, reply, 1},
        {"/values?eParamID_SysName", false, 500, text, 1},
        {"/values?eParamID_IPAddress", false, 500, reply, 1},  // two exchanges, the first fails
        {"/config?action=config&configid=0", false, 500, reply, 1},
        // The exchange held: the turn does not come, and nothing is sent.
        {"/values?eParamID_VideoInputSelect", true, 503, reply, 0},
        {"/values?eParamID_SysName", true, 503, reply, 0},
        {"/config?action=config&configid=0", true, 503, reply, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.target) + (c.held ? ", exchange held" : ", frontd away"));
        std::promise<void> release;
        std::promise<void> holding;
        std::thread holder;
        if (c.held) {
            holder = std::thread([&] {
                Semaphore exchange;  // a thread that serves no request: it waits however long
                holding.set_value();
                release.get_future().wait();
            });
            holding.get_future().wait();
        }
        const size_t before = Queued(peer->ConfigMgrQ());
        const auto [status, waited] = Serve(c.target);
        EXPECT_EQ(status, c.status);
        // A number's reply is looked for every millisecond at most: the wait ends within one more.
        EXPECT_GE(waited, c.waitedNs);
        EXPECT_LE(waited, c.waitedNs + kNsPerMs);
        EXPECT_EQ(Queued(peer->ConfigMgrQ()) - before, c.sent);
        if (c.held) {
            release.set_value();
            holder.join();
        }
    }
}

}  // namespace
