// The protocol bodies: their big-endian layouts, their travel over the kernel's queues, and the
// queues a program keeps open.
#include "pantry/queue/cfgmgr_messages.h"
#include "platform/clock.h"
#include "platform/paths.h"
#include "queue_fixture.h"

#include <sys/stat.h>
#include <unistd.h>
#include <cerrno>
#include <functional>
#include <vector>

using namespace cfgmsg;

namespace {

std::vector<uint8_t> Words(std::initializer_list<uint32_t> words)
{
    std::vector<uint8_t> out;
    for (uint32_t w : words) {
        out.push_back(uint8_t(w >> 24));
        out.push_back(uint8_t(w >> 16));
        out.push_back(uint8_t(w >> 8));
        out.push_back(uint8_t(w));
    }
    return out;
}

template <typename Body>
std::vector<uint8_t> Encoded(const Body& b)
{
    std::vector<uint8_t> out(Body::kBytes, 0xCC);
    b.Encode(out.data());
    return out;
}

struct LayoutCase {
    const char* name;
    std::function<std::vector<uint8_t>()> encode;
    std::function<std::vector<uint8_t>(const std::vector<uint8_t>&)> roundTrip;  // decode then encode
    std::vector<uint8_t> expected;
};

template <typename Body>
std::function<std::vector<uint8_t>(const std::vector<uint8_t>&)> RoundTrip()
{
    return [](const std::vector<uint8_t>& bytes) { return Encoded(Body::Decode(bytes.data())); };
}

}  // namespace

TEST(CfgMessages, BodiesAreBigEndianWordsInProtocolOrder)
{
    SimpleRequest set;
    set.configID = 0;
    set.paramID = 0x02010000;
    set.value = 0x01020304;
    set.requestID = 7;

    Reply reply;
    reply.configID = 3;
    reply.paramID = 0x23010000;
    reply.value = 0xFFFFFFFF;
    reply.requestID = 0x8000'0001;
    reply.stampSec = 1700000000;
    reply.stampUsec = 999999;

    PopulateReply pop;
    pop.configID = 0;
    pop.paramID = 0x01010000;
    pop.paramType = 2;
    pop.value = 3;
    pop.minimum = 1;
    pop.maximum = 9;
    pop.factoryDefault = 4;
    pop.requestID = 11;
    pop.stampSec = 5;
    pop.stampUsec = 6;

    StreamGetRequest sget;
    sget.requestID = 42;
    sget.configID = 1;
    sget.paramID = 0x32060000;

    CaptionBroadcast cap;
    cap.paramID = kParamCaptionXlator;
    cap.value = 1;

    const std::vector<LayoutCase> cases = {
        {"simple request", [&] { return Encoded(set); }, RoundTrip<SimpleRequest>(),
         Words({0, 0x02010000, 0x01020304, 7, 0})},
        {"reply", [&] { return Encoded(reply); }, RoundTrip<Reply>(),
         Words({3, 0x23010000, 0xFFFFFFFF, 0x80000001, 1700000000, 999999, 0})},
        {"populate reply", [&] { return Encoded(pop); }, RoundTrip<PopulateReply>(),
         Words({0, 0x01010000, 2, 3, 1, 9, 4, 11, 5, 6, 0})},
        {"stream get request (request ID first)", [&] { return Encoded(sget); }, RoundTrip<StreamGetRequest>(),
         Words({42, 1, 0x32060000, 0, 0})},
        {"caption broadcast", [&] { return Encoded(cap); }, RoundTrip<CaptionBroadcast>(),
         Words({0, 0x1E010000, 1, 0, 0, 0, 0})},
    };
    for (const LayoutCase& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<uint8_t> bytes = c.encode();
        EXPECT_EQ(bytes, c.expected);
        EXPECT_EQ(c.roundTrip(bytes), c.expected);
    }
    // The first byte on the wire is the most significant one.
    EXPECT_EQ(Encoded(set)[4], 0x02);
    EXPECT_EQ(Encoded(set)[11], 0x04);
}

TEST(CfgMessages, MessageTypesAreTheProtocolNumbers)
{
    EXPECT_EQ(CFG_REQUEST_GET_PARAM, 1);
    EXPECT_EQ(CFG_REQUEST_HWOUTPUTFORMAT, 9);
    EXPECT_EQ(CFG_REPY_POPULATE_PARAM, 14);
    EXPECT_EQ(CFG_BROADCAST_CAPTION_XLATOR_CHANGE, 16);
    EXPECT_EQ(CFG_REPLY_HWOUTPUTFORMAT, 19);
    EXPECT_EQ(CFG_REQUEST_DETECT_REFERENCE, 20);
    EXPECT_EQ(CFG_REPLY_DETECT_CAPTIONS, 23);
    EXPECT_EQ(CFG_REQUEST_STREAM_SET_DATA, 28);
    EXPECT_EQ(CFG_REQUEST_SOURCEMEMSAVE_AFV, 31);
    EXPECT_EQ(CFG_REQUEST_RESET_PARAM_TO_FACTORY, 32);
    EXPECT_STREQ(KeyPath(Queue::ConfigMgr), "/usr/local/bin/frontd.elf");
    EXPECT_STREQ(KeyPath(Queue::WebUI), "/usr/local/bin/tetherd.elf");
    EXPECT_STREQ(KeyPath(Queue::Captioning), "/usr/local/bin/glossd.elf");
}

TEST_F(QueueTest, QueuesAreKeyedUnderTheRootAndNotWorldWritable)
{
    struct stat st {};
    EXPECT_EQ(stat(_root.Host("/usr/local/bin/frontd.elf").c_str(), &st), 0);
    EXPECT_EQ(stat(_root.Host("/usr/local/bin/tetherd.elf").c_str(), &st), 0);
    EXPECT_EQ(stat(_root.Host("/usr/local/bin/glossd.elf").c_str(), &st), 0);

    EXPECT_NE(_configMgrQ, _webUIQ);
    EXPECT_NE(_webUIQ, _captioningQ);
    for (int q : {_configMgrQ, _webUIQ, _captioningQ}) {
        struct msqid_ds ds {};
        ASSERT_EQ(msgctl(q, IPC_STAT, &ds), 0);
        EXPECT_EQ(ds.msg_perm.mode & 0777, 0660u);
    }
    // Opening again finds the same queue.
    EXPECT_EQ(OpenQueue(Queue::ConfigMgr), _configMgrQ);
}

TEST_F(QueueTest, OtherRootHasOtherQueues)
{
    int other = -1;
    {
        kx9test::TempRoot second;
        other = OpenQueue(Queue::ConfigMgr);
        ASSERT_GE(other, 0);
    }
    EXPECT_NE(other, _configMgrQ);
    RemoveQueue(other);
}

TEST_F(QueueTest, RequestAndReplyTravelByType)
{
    SimpleRequest get;
    get.paramID = 0x02010000;
    get.requestID = 5;
    ASSERT_TRUE(Send(_configMgrQ, CFG_REQUEST_SET_PARAM, SimpleRequest{0, 1, 2, 3, 0}));
    ASSERT_TRUE(Send(_configMgrQ, CFG_REQUEST_GET_PARAM, get));

    // Selected by type, not by arrival.
    SimpleRequest got;
    ASSERT_TRUE(Receive(_configMgrQ, CFG_REQUEST_GET_PARAM, &got));
    EXPECT_EQ(got.paramID, 0x02010000u);
    EXPECT_EQ(got.requestID, 5u);
    EXPECT_FALSE(Receive(_configMgrQ, CFG_REQUEST_GET_PARAM, &got));
    EXPECT_EQ(errno, ENOMSG);
    ASSERT_TRUE(Receive(_configMgrQ, CFG_REQUEST_SET_PARAM, &got));
    EXPECT_EQ(got.value, 2u);

    PopulateReply pop;
    pop.paramID = 0x01010000;
    pop.maximum = 0xFFFFFFF0;
    ASSERT_TRUE(Send(_webUIQ, CFG_REPY_POPULATE_PARAM, pop));
    PopulateReply back;
    ASSERT_TRUE(Receive(_webUIQ, CFG_REPY_POPULATE_PARAM, &back));
    EXPECT_EQ(back.paramID, 0x01010000u);
    EXPECT_EQ(back.maximum, 0xFFFFFFF0u);
}

TEST_F(QueueTest, OversizedBodyIsCutAndShortBodyZeroFilled)
{
    // A 40-byte body where a 20-byte request is expected: taken and cut, so it never blocks the
    // requests of its type that follow.
    std::vector<uint8_t> longBody = Words({1, 2, 3, 4, 5, 6, 7, 8, 9, 10});
    ASSERT_TRUE(SendBody(_configMgrQ, CFG_REQUEST_STREAM_GET_PARAM, longBody.data(), longBody.size()));
    ASSERT_TRUE(Send(_configMgrQ, CFG_REQUEST_STREAM_GET_PARAM, StreamGetRequest{9, 0, 0x10, 0, 0}));

    StreamGetRequest r;
    ASSERT_TRUE(Receive(_configMgrQ, CFG_REQUEST_STREAM_GET_PARAM, &r));
    EXPECT_EQ(r.requestID, 1u);
    EXPECT_EQ(r.reserved2, 5u);
    ASSERT_TRUE(Receive(_configMgrQ, CFG_REQUEST_STREAM_GET_PARAM, &r));
    EXPECT_EQ(r.requestID, 9u);

    std::vector<uint8_t> shortBody = Words({7, 8});
    ASSERT_TRUE(SendBody(_webUIQ, CFG_REPLY_GET_PARAM, shortBody.data(), shortBody.size()));
    Reply reply;
    reply.stampSec = 99;
    ASSERT_TRUE(Receive(_webUIQ, CFG_REPLY_GET_PARAM, &reply));
    EXPECT_EQ(reply.configID, 7u);
    EXPECT_EQ(reply.paramID, 8u);
    EXPECT_EQ(reply.stampSec, 0u);
    EXPECT_EQ(QueuedMessages(_webUIQ), 0u);
}

TEST_F(QueueTest, FullQueueFailsAtOnceAndRemovedQueueSaysSo)
{
    LimitQueueBytes(_captioningQ, CaptionBroadcast::kBytes * 2);
    CaptionBroadcast b;
    b.paramID = kParamConversionType;
    EXPECT_TRUE(Send(_captioningQ, CFG_BROADCAST_CONVERSION_CHANGE, b));
    EXPECT_TRUE(Send(_captioningQ, CFG_BROADCAST_CONVERSION_CHANGE, b));
    EXPECT_FALSE(Send(_captioningQ, CFG_BROADCAST_CONVERSION_CHANGE, b));
    EXPECT_EQ(errno, EAGAIN);

    RemoveQueue(_captioningQ);
    EXPECT_FALSE(Send(_captioningQ, CFG_BROADCAST_CONVERSION_CHANGE, b));
    EXPECT_TRUE(errno == EIDRM || errno == EINVAL) << errno;
    _captioningQ = -1;
}

// Messages of types no one reads are taken off a bounded number at a time; every message of a
// type someone reads stays, in its order, whether the queue is looked through or swept by type.
TEST_F(QueueTest, UnreadTypesAreTakenOffWithinTheBudgetAndReadTypesStayInOrder)
{
    using namespace cfgmsg;
    auto readOnConfigMgrQ = [](long type) { return IsReadType(Queue::ConfigMgr, type); };
    for (bool lookThrough : {true, false}) {
        DrainLooksThroughQueue(lookThrough);
        SimpleRequest r;
        const uint8_t junk[20] = {};
        // Unread types before, between and after the requests; 25 and 26 are a client's answers.
        for (long type : {64L, 10L, 30L})
            ASSERT_TRUE(SendBody(_configMgrQ, type, junk, sizeof junk));
        for (uint32_t id = 1; id <= 3; ++id) {
            r.requestID = id;
            ASSERT_TRUE(Send(_configMgrQ, CFG_REQUEST_GET_PARAM, r));
            ASSERT_TRUE(SendBody(_configMgrQ, 40 + id, junk, sizeof junk));
        }
        ASSERT_TRUE(SendBody(_configMgrQ, CFG_REPLY_STREAM_HEADER, junk, sizeof junk));
        ASSERT_TRUE(SendBody(_configMgrQ, CFG_REPLY_STREAM_DATA, junk, 4));
        for (int i = 0; i < 50; ++i)
            ASSERT_TRUE(SendBody(_configMgrQ, 60, junk, i % 21));
        const size_t unread = 3 + 3 + 50;
        ASSERT_EQ(QueuedMessages(_configMgrQ), unread + 5);

        // A budget of 10 receives takes at most 10; repeated polls take the rest and nothing else.
        const int first = DrainUnreadTypes(_configMgrQ, readOnConfigMgrQ, 10);
        EXPECT_GT(first, 0) << lookThrough;
        EXPECT_LE(first, 10) << lookThrough;
        size_t taken = size_t(first);
        for (int poll = 0; poll < 100 && taken < unread; ++poll)
            taken += size_t(DrainUnreadTypes(_configMgrQ, readOnConfigMgrQ, 10));
        EXPECT_EQ(taken, unread) << lookThrough;
        EXPECT_EQ(DrainUnreadTypes(_configMgrQ, readOnConfigMgrQ, 10), 0) << lookThrough;
        ASSERT_EQ(QueuedMessages(_configMgrQ), 5u) << lookThrough;
        for (uint32_t id = 1; id <= 3; ++id) {
            ASSERT_TRUE(Receive(_configMgrQ, CFG_REQUEST_GET_PARAM, &r));
            EXPECT_EQ(r.requestID, id) << lookThrough;
        }
        uint8_t body[64];
        EXPECT_EQ(ReceiveBody(_configMgrQ, CFG_REPLY_STREAM_HEADER, body, sizeof body), 20);
        EXPECT_EQ(ReceiveBody(_configMgrQ, CFG_REPLY_STREAM_DATA, body, sizeof body), 4);
    }
    DrainLooksThroughQueue(true);
    // The sweep by type reaches the types up to kHighestSweptType only; looking through reaches any.
    const uint8_t junk[4] = {};
    ASSERT_TRUE(SendBody(_configMgrQ, 0x7FFFFFFF, junk, sizeof junk));
    DrainLooksThroughQueue(false);
    EXPECT_EQ(DrainUnreadTypes(
                  _configMgrQ, [](long) { return false; }, 1000),
              0);
    DrainLooksThroughQueue(true);
    EXPECT_EQ(DrainUnreadTypes(
                  _configMgrQ, [](long) { return false; }, 1000),
              1);
    EXPECT_EQ(QueuedMessages(_configMgrQ), 0u);
}

// A message taken back leaves the others of its type in their order, and those of other types
// where they were; one a reader has taken is not found.
TEST_F(QueueTest, AMessageTakenBackLeavesTheOthersOfItsTypeInOrder)
{
    const struct {
        const char* what;
        std::vector<uint32_t> queued;  // request IDs of the type-27 messages, in order
        uint32_t takeBack;
        bool found;
        std::vector<uint32_t> left;
    } cases[] = {
        {"the first of its type", {7, 8, 9}, 7, true, {8, 9}},
        {"behind others", {7, 8, 9}, 8, true, {7, 9}},
        {"the last", {7, 8, 9}, 9, true, {7, 8}},
        {"taken by a reader", {7, 8}, 9, false, {7, 8}},
        {"alone", {5}, 5, true, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::vector<uint8_t> other = Words({0xAA});
        ASSERT_TRUE(SendBody(_configMgrQ, CFG_REQUEST_GET_PARAM, other.data(), other.size()));
        for (uint32_t id : c.queued) {
            const std::vector<uint8_t> body = Words({id, 0x11111111, id});  // of varied lengths
            ASSERT_TRUE(SendBody(_configMgrQ, CFG_REQUEST_STREAM_SET_HEADER, body.data(), 4 + 4 * (id % 3)));
        }
        EXPECT_EQ(TakeBack(_configMgrQ, CFG_REQUEST_STREAM_SET_HEADER, c.takeBack), c.found);
        std::vector<uint32_t> left;
        uint8_t body[64];
        ssize_t n;
        while ((n = ReceiveBody(_configMgrQ, CFG_REQUEST_STREAM_SET_HEADER, body, sizeof body)) >= 0) {
            left.push_back(uint32_t(body[3]));
            EXPECT_EQ(n, ssize_t(4 + 4 * (body[3] % 3))) << "its length kept";
        }
        EXPECT_EQ(left, c.left);
        EXPECT_EQ(ReceiveBody(_configMgrQ, CFG_REQUEST_GET_PARAM, body, sizeof body), 4);
        EXPECT_EQ(QueuedMessages(_configMgrQ), 0);
    }
}

TEST(CfgMessages, ReadTypesPerQueue)
{
    using namespace cfgmsg;
    for (long type = 1; type <= 40; ++type) {
        const bool request = (type >= 1 && type <= 9) || type == 20 || type == 22 || type == 24 || type == 27 ||
                             type == 28 || type == 31 || type == 32;
        EXPECT_EQ(IsServerRequestType(type), request) << type;
        EXPECT_EQ(IsReadType(Queue::ConfigMgr, type), request || type == 25 || type == 26) << type;
        const bool reply = (type >= 10 && type <= 14) || type == 19 || type == 21 || type == 23;
        EXPECT_EQ(IsReadType(Queue::WebUI, type), reply) << type;
        EXPECT_EQ(IsReadType(Queue::Captioning, type), type == 15 || type == 16) << type;
    }
}

namespace {

size_t CountOf(const std::string& text, const std::string& what)
{
    size_t n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
        ++n;
    return n;
}

}  // namespace

// A kept queue is looked at only after an operation of the process found a queue gone, or once a
// second; between looks KeepQueue makes no system call, so a queue removed meanwhile is not yet
// seen. One found gone is opened again with one line. While it cannot be (its key file a link to
// nowhere), it is tried again and the failure printed once a second, however often it is kept.
TEST_F(QueueTest, AKeptQueueIsLookedAtAfterAFailedOperationOrOnceASecond)
{
    constexpr uint64_t kSecond = 1000000000u;
    plat::CSteppedClock clock;
    plat::SetClock(&clock);
    QueueWatch watch;
    int id = _configMgrQ;
    SimpleRequest request;
    testing::internal::CaptureStderr();
    EXPECT_TRUE(KeepQueue(Queue::ConfigMgr, &id, "test", &watch));
    RemoveQueue(id);
    clock.Advance(kSecond / 2);
    EXPECT_TRUE(KeepQueue(Queue::ConfigMgr, &id, "test", &watch));
    EXPECT_EQ(id, _configMgrQ);  // not looked at
    EXPECT_FALSE(Receive(id, CFG_REQUEST_GET_PARAM, &request));
    EXPECT_TRUE(KeepQueue(Queue::ConfigMgr, &id, "test", &watch));
    EXPECT_NE(id, _configMgrQ);  // looked at after the failed receive: opened again
    const int reopened = id;
    RemoveQueue(reopened);
    clock.Advance(kSecond);
    EXPECT_TRUE(KeepQueue(Queue::ConfigMgr, &id, "test", &watch));
    EXPECT_NE(id, reopened);  // looked at a second later: opened again

    RemoveQueue(id);
    const std::string keyFile = plat::HostPath(KeyPath(Queue::ConfigMgr));
    ASSERT_EQ(unlink(keyFile.c_str()), 0);
    ASSERT_EQ(symlink((keyFile + ".nowhere").c_str(), keyFile.c_str()), 0);
    EXPECT_FALSE(Receive(id, CFG_REQUEST_GET_PARAM, &request));
    for (int frame = 0; frame < 300; ++frame) {  // ten seconds at 30 frames a second
        EXPECT_FALSE(KeepQueue(Queue::ConfigMgr, &id, "test", &watch));
        clock.Advance(kSecond / 30);
    }
    ASSERT_EQ(unlink(keyFile.c_str()), 0);
    clock.Advance(kSecond);
    EXPECT_TRUE(KeepQueue(Queue::ConfigMgr, &id, "test", &watch));
    _configMgrQ = id;
    const std::string said = testing::internal::GetCapturedStderr();
    plat::SetClock(nullptr);
    EXPECT_EQ(CountOf(said, "test: ConfigMgrQ was removed; opened it again"), 3u) << said;
    EXPECT_EQ(CountOf(said, "test: ConfigMgrQ (queue "), 10u) << said;
}
