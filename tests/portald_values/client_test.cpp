// portald's message-queue client against the frontd stand-in: one exchange at a time, stale and
// late replies, stream answer checks, full and silent queues.
#include "peer_fixture.h"
#include "tests/ipc/raw_queue.h"

#include "steward/portald/config_access_kx9.h"

#include <gmock/gmock.h>

#include <cstdio>
#include <thread>

using ::testing::HasSubstr;
using ::testing::Not;
using namespace cfgmsg;

namespace {

// Integer parameters used for the gets and sets.
constexpr eParam_t kVideoInput = 0x02010000;
constexpr eParam_t kDisplayIntensity = 0x46020000;
// A string parameter; its answer comes as a stream header followed by data on ConfigMgrQ.
constexpr eParam_t kSysName = 0x32050000;

class ClientTest : public PeerTest {
protected:
    void SetUp() override
    {
        PeerTest::SetUp();
        // Init runs after PeerTest::SetUp, so the client opens queues that already exist.
        client.Init();
    }
    CConfigAccess_KX9 client;
};

// Each thread counts only the gets that succeed with its own parameter's value. All 40 of each are
// needed, so a reply taken by the other thread shows up as a shortfall.
TEST_F(ClientTest, TwoThreadsGettingAtOnceEachGetTheirOwnValue)
{
    peer->SetValue(kVideoInput, 3);
    peer->SetValue(kDisplayIntensity, 7);
    peer->Start(kFastTickNs);
    // A reply taken by the wrong thread would be dropped and its owner would wait in vain.
    client.SetReplyWaitMs(1000);
    auto getMany = [this](eParam_t id, int expected, int* good) {
        for (int i = 0; i < 40; ++i) {
            int value = -1;
            if (client.GetConfigParam(id, value, 0) && value == expected)
                ++*good;
        }
    };
    int goodA = 0, goodB = 0;
    std::thread a(getMany, kVideoInput, 3, &goodA);
    std::thread b(getMany, kDisplayIntensity, 7, &goodB);
    a.join();
    b.join();
    EXPECT_EQ(goodA, 40);
    EXPECT_EQ(goodB, 40);
}

// Under the stepped clock, the wait expires with no time slept in real life and the peer never
// ticking. The Tick afterwards puts the late reply carrying 1 on WebUIQ. The next get must drop
// it, return 2, and leave the queue empty.
TEST_F(ClientTest, LateReplyIsDiscardedByTheNextGet)
{
    peer->SetValue(kVideoInput, 1);
    {
        plat::CSteppedClock clock;
        plat::SetClock(&clock);
        int value = -1;
        EXPECT_FALSE(client.GetConfigParam(kVideoInput, value, 0));  // nobody answers in time
        EXPECT_EQ(value, -1);
        plat::SetClock(nullptr);
    }
    peer->Tick();  // the late reply, carrying 1
    ASSERT_EQ(Queued(peer->WebUIQ()), 1u);
    peer->SetValue(kVideoInput, 2);
    peer->Start(kFastTickNs);
    int value = -1;
    EXPECT_TRUE(client.GetConfigParam(kVideoInput, value, 0));
    EXPECT_EQ(value, 2);
    EXPECT_EQ(Queued(peer->WebUIQ()), 0u);
}

// The default wait of 3000 ms is measured on the stepped clock as between 3.000 and 3.001 s.
// Together with at least 3000 sleep calls, this means no single sleep was longer than 1 ms.
TEST_F(ClientTest, SilentPeerFailsEachWaitWithinItsLimitPollingAtMostOneMillisecondApart)
{
    plat::CSteppedClock clock;
    plat::SetClock(&clock);
    int value = -1;
    EXPECT_FALSE(client.GetConfigParam(kVideoInput, value, 0));
    EXPECT_EQ(value, -1);
    EXPECT_GE(clock.SleptNs(), 3000000000u);
    EXPECT_LE(clock.SleptNs(), 3001000000u);
    EXPECT_GE(clock.SleepCalls(), 3000u);

    // A stream answer keeps its 10,000 ms, still polled at most 1 ms apart.
    std::string text = "unchanged";
    const uint64_t before = clock.SleptNs();
    const uint64_t callsBefore = clock.SleepCalls();
    EXPECT_FALSE(client.GetConfigParam(kSysName, text, 0));
    EXPECT_EQ(text, "unchanged");
    EXPECT_GE(clock.SleptNs() - before, 10000000000u);
    EXPECT_LE(clock.SleptNs() - before, 10001000000u);
    EXPECT_GE(clock.SleepCalls() - callsBefore, 10000u);
}

// The reply types are put on both queues before a client exists. Draining by the WebUI key path
// clears replies from WebUIQ and ConfigMgrQ alike, and logs each one's type and size. For example,
// the seven-word get reply is logged as 28 bytes. The request to frontd on ConfigMgrQ is left in
// place.
TEST_F(ClientTest, StaleRepliesAreDrainedAtStartAndReported)
{
    const auto reply = rawq::Words({0, kVideoInput, 4, 99, 0, 0, 0});
    ASSERT_TRUE(rawq::Send(peer->WebUIQ(), CFG_REPLY_GET_PARAM, reply));
    ASSERT_TRUE(rawq::Send(peer->WebUIQ(), CFG_REPY_POPULATE_PARAM, std::vector<uint8_t>(44)));
    ASSERT_TRUE(rawq::Send(peer->ConfigMgrQ(), CFG_REPLY_STREAM_HEADER, rawq::Words({5, 40, 0x400, 0, 0, 0})));
    ASSERT_TRUE(rawq::Send(peer->ConfigMgrQ(), CFG_REPLY_STREAM_DATA, std::vector<uint8_t>(36)));
    // A request to frontd is no reply: it stays.
    ASSERT_TRUE(rawq::Send(peer->ConfigMgrQ(), CFG_REQUEST_GET_PARAM, std::vector<uint8_t>(20)));

    testing::internal::CaptureStderr();
    CConfigAccess_KX9 fresh;
    fresh.Init();
    fresh.DrainStaleReplies(KeyPath(Queue::WebUI));
    const std::string err = testing::internal::GetCapturedStderr();

    const std::string webUI = "queue id: " + std::to_string(peer->WebUIQ());
    const std::string configMgr = "queue id: " + std::to_string(peer->ConfigMgrQ());
    EXPECT_THAT(err, HasSubstr("DrainMessageQueue: found stale message - " + webUI + ", msg type: 10, msg size: 28\n"));
    EXPECT_THAT(err, HasSubstr("DrainMessageQueue: found stale message - " + webUI + ", msg type: 14, msg size: 44\n"));
    EXPECT_THAT(err,
                HasSubstr("DrainMessageQueue: found stale message - " + configMgr + ", msg type: 25, msg size: 24\n"));
    EXPECT_THAT(err, HasSubstr("DrainMessageQueue: found stale message - " + configMgr + ", msg type: 26"));
    EXPECT_EQ(Queued(peer->WebUIQ()), 0u);
    EXPECT_EQ(Queued(peer->ConfigMgrQ()), 1u);

    // Other paths drain nothing.
    ASSERT_TRUE(rawq::Send(peer->WebUIQ(), CFG_REPLY_GET_PARAM, reply));
    // Draining by the ConfigMgr key path leaves the reply on WebUIQ.
    fresh.DrainStaleReplies(KeyPath(Queue::ConfigMgr));
    EXPECT_EQ(Queued(peer->WebUIQ()), 1u);
}

// Messages of types no program reads filled ConfigMgrQ for good (every page answered 500, also after
// a restart): the start-up drain takes them off both queues, and leaves frontd's requests.
TEST_F(ClientTest, MessagesOfTypesNoOneReadsAreDrainedAtStart)
{
    ASSERT_TRUE(rawq::Send(peer->ConfigMgrQ(), CFG_REQUEST_SET_PARAM, std::vector<uint8_t>(20)));
    int flood = 0;
    // Type 99 is sent until a send fails; more than 800 such messages means the queue was filled.
    while (rawq::Send(peer->ConfigMgrQ(), 99, std::vector<uint8_t>(20)))
        ++flood;
    ASSERT_GT(flood, 800);  // full
    ASSERT_TRUE(rawq::Send(peer->WebUIQ(), 99, std::vector<uint8_t>(20)));
    // Types 99 and 0x7FFFFFFF on WebUIQ are both counted in the "took off 2" line below.
    ASSERT_TRUE(rawq::Send(peer->WebUIQ(), 0x7FFFFFFF, std::vector<uint8_t>(3)));

    testing::internal::CaptureStderr();
    CConfigAccess_KX9 fresh;
    fresh.Init();
    fresh.DrainStaleReplies(KeyPath(Queue::WebUI));
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_THAT(err, HasSubstr("DrainMessageQueue: took off " + std::to_string(flood) +
                               " messages of types no one reads - queue id: " + std::to_string(peer->ConfigMgrQ())));
    EXPECT_THAT(err, HasSubstr("DrainMessageQueue: took off 2 messages of types no one reads - queue id: " +
                               std::to_string(peer->WebUIQ())));
    EXPECT_EQ(Queued(peer->ConfigMgrQ()), 1u);  // the set, for frontd
    EXPECT_EQ(Queued(peer->WebUIQ()), 0u);
}

// A drain that asks for 28-byte messages takes neither message and logs nothing. The 28-byte reply
// behind the 40-byte one stays as well.
TEST_F(ClientTest, DrainLeavesALongerMessageOfTheTypeInPlace)
{
    ASSERT_TRUE(rawq::Send(peer->WebUIQ(), CFG_REPLY_GET_PARAM, std::vector<uint8_t>(40)));
    ASSERT_TRUE(rawq::Send(peer->WebUIQ(), CFG_REPLY_GET_PARAM, std::vector<uint8_t>(28)));
    testing::internal::CaptureStderr();
    client.DrainMessageQueue(peer->WebUIQ(), CFG_REPLY_GET_PARAM, 28);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_EQ(Queued(peer->WebUIQ()), 2u);
}

TEST_F(ClientTest, MismatchedStreamAnswerIsReportedAndDroppedThenTheRightOneTaken)
{
    peer->SetString(kSysName, "Studio3");
    // One answer comes back with its requestID shifted by kMismatchOffset. The client logs it and
    // drops both its header and its data, then takes the next, correct answer.
    peer->MismatchAnswers(1);
    peer->Start(kFastTickNs);
    testing::internal::CaptureStderr();
    std::string text;
    EXPECT_TRUE(client.GetConfigParam(kSysName, text, 0));
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(text, "Studio3");
    int got = -1, asked = -1;
    ASSERT_EQ(std::sscanf(err.c_str(),
                          "CConfigAccess_KX9::GetConfigParam - stream response requestID %d != request requestID %d\n",
                          &got, &asked),
              2)
        << err;
    EXPECT_EQ(got, asked + int(kx9test::FrontdPeer::kMismatchOffset));
    EXPECT_EQ(Queued(peer->ConfigMgrQ()), 0u);  // the payload went with its header
    // A successful get also sets the last-change stamp.
    EXPECT_GT(client.GetLastChangeStamp().tv_sec, 0);
}

// Asking for an integer parameter as a string fails with a classID message and leaves the text
// untouched.
TEST_F(ClientTest, StreamAnswerChecks)
{
    peer->Start(kFastTickNs);
    std::string text = "unchanged";
    testing::internal::CaptureStderr();
    EXPECT_FALSE(client.GetConfigParam(kVideoInput, text, 0));  // an IntegerValue comes back
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "CConfigAccess_KX9::GetConfigParam - Unexpected classID 0, needed 1\n");
    EXPECT_EQ(text, "unchanged");

    // No value for the parameter: a header of length 0, and the get fails quietly.
    testing::internal::CaptureStderr();
    // An id the peer has no value for gets a zero-length header. The get fails without any
    // message.
    EXPECT_FALSE(client.GetConfigParam(0x12345600, text, 0));
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_EQ(text, "unchanged");
}

// Both sets reach the peer and show up in the next gets.
TEST_F(ClientTest, SetsReachThePeerAndRemoteControlRefusesThemWhenLocalOnly)
{
    peer->Start(kFastTickNs);
    EXPECT_TRUE(client.SetConfigParam(kVideoInput, 4, 0));
    EXPECT_TRUE(client.SetConfigParam(kSysName, std::string("Edit Bay"), 0));
    int value = -1;
    ASSERT_TRUE(client.GetConfigParam(kVideoInput, value, 0));  // taken a frame after the set
    EXPECT_EQ(value, 4);
    std::string text;
    ASSERT_TRUE(client.GetConfigParam(kSysName, text, 0));
    EXPECT_EQ(text, "Edit Bay");

    // Under Local Only, SetConfigParam still returns true. The peer logs the set as refused, and
    // the value stays 4.
    peer->SetValue(0x23010000, 1);  // Local Only
    EXPECT_TRUE(client.SetConfigParam(kVideoInput, 2, 0));
    ASSERT_TRUE(client.GetConfigParam(kVideoInput, value, 0));
    EXPECT_EQ(value, 4);
    EXPECT_TRUE(LogHas("2 set config 0 param 0x02010000 value 2"));
    EXPECT_TRUE(LogHas("refused"));
}

// Limiting the queue to 40 bytes and sending two 20-byte requests leaves no room. Every send then
// fails at once.
TEST_F(ClientTest, FullRequestQueueFailsSendsAtOnce)
{
    struct msqid_ds ds {};
    ASSERT_EQ(msgctl(peer->ConfigMgrQ(), IPC_STAT, &ds), 0);
    ds.msg_qbytes = 40;
    ASSERT_EQ(msgctl(peer->ConfigMgrQ(), IPC_SET, &ds), 0);
    ASSERT_TRUE(rawq::Send(peer->ConfigMgrQ(), CFG_REQUEST_GET_PARAM, std::vector<uint8_t>(20)));
    ASSERT_TRUE(rawq::Send(peer->ConfigMgrQ(), CFG_REQUEST_GET_PARAM, std::vector<uint8_t>(20)));

    EXPECT_FALSE(client.ResetParamToFactory(kVideoInput, 0));
    EXPECT_FALSE(client.SetConfigParam(kVideoInput, 1, 0));
    EXPECT_FALSE(client.SetConfigParam(kSysName, std::string("x"), 0));
    client.InitToFactory(0, 0);
    int value = -1;
    plat::CSteppedClock clock;
    plat::SetClock(&clock);
    EXPECT_FALSE(client.GetConfigParam(kVideoInput, value, 0));
    // The get fails without sleeping, and the two original requests are still the only messages
    // queued.
    EXPECT_EQ(clock.SleptNs(), 0u);  // no wait for a reply to a request that was never sent
    EXPECT_EQ(Queued(peer->ConfigMgrQ()), 2u);
}

// The status values the peer was given come back through DetectInputFormat and
// GetCaptioningPresent.
TEST_F(ClientTest, StatusPopulateAndFactoryRequests)
{
    peer->SetStatus(CFG_REQUEST_DETECT_INPUT, 5);
    peer->SetStatus(CFG_REQUEST_DETECT_CAPTIONS, 1);
    peer->SetValue(kDisplayIntensity, 3);
    peer->Start(kFastTickNs);
    int value = -1;
    EXPECT_TRUE(client.DetectInputFormat(value));
    EXPECT_EQ(value, 5);
    EXPECT_TRUE(client.GetHWOutputFormat(value));
    EXPECT_EQ(value, 10);
    bool present = false;
    EXPECT_TRUE(client.GetCaptioningPresent(present));
    EXPECT_TRUE(present);
    ConfigParamRecord record{};
    // The populate record carries the value, range and factory default of display intensity. The
    // reset then brings the value back to that default of 6.
    ASSERT_TRUE(client.PopulateConfigParam(kDisplayIntensity, 0, &record));
    EXPECT_EQ(record.paramID, kDisplayIntensity);
    EXPECT_EQ(record.value, 3);
    EXPECT_EQ(record.minimum, 1);
    EXPECT_EQ(record.maximum, 8);
    EXPECT_EQ(record.reserved, 6);                // factory default
    EXPECT_FALSE(client.IsConfigSetToFactory());  // frontd answers 0
    EXPECT_TRUE(client.ResetParamToFactory(kDisplayIntensity, 0));
    Settle();  // a reset is taken after the gets of its frame
    ASSERT_TRUE(client.GetConfigParam(kDisplayIntensity, value, 0));
    EXPECT_EQ(value, 6);
    std::vector<ConfigParamRecord> all(328);
    // The array is sized for 328 records; the video input record is expected at index 6.
    ASSERT_TRUE(client.PopulateAllParams(all.data(), 328, 0));
    EXPECT_EQ(all[6].paramID, kVideoInput);
}

}  // namespace

namespace {

// With a 200 ms reply wait, the one dropped answer makes the first get fail. The five delayed
// answers still arrive within the wait, so the second get succeeds after at least five peer ticks.
TEST_F(ClientTest, PeerDropsAndDelaysAnswersOnRequest)
{
    peer->SetValue(kVideoInput, 2);
    peer->Start(kFastTickNs);
    client.SetReplyWaitMs(200);
    peer->DropAnswers(1);
    int value = -1;
    EXPECT_FALSE(client.GetConfigParam(kVideoInput, value, 0));
    EXPECT_TRUE(LogHas("answer dropped"));

    peer->DelayAnswers(5);
    const uint64_t before = peer->Ticks();
    EXPECT_TRUE(client.GetConfigParam(kVideoInput, value, 0));
    EXPECT_GE(peer->Ticks() - before, 5u);
    EXPECT_EQ(value, 2);
}

}  // namespace
