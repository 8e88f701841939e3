// The queue transport on the kernel's queues, as frontd links it.
#include "pantry/config/serializer_ipc.h"
#include "pantry/config/config_value.h"
#include "pantry/config/report_error.h"
#include "platform/clock.h"
#include "queue_fixture.h"
#include "raw_queue.h"

#include <sys/wait.h>
#include <unistd.h>
#include <memory>
#include <string>

using rawq::Words;

namespace {

// Adds two things to the queue fixture. Error reports are kept off the system log for the test, so
// the messages the tests look for can be captured from stderr. Any stepped clock a test installed
// is dropped again, even when the test fails before it can do so itself.
class TransportTest : public QueueTest {
protected:
    void SetUp() override
    {
        QueueTest::SetUp();
        ReportErrorUseSystemLog(false);
    }
    void TearDown() override
    {
        // Reset before the queues go, so the next test starts on the real clock.
        plat::SetClock(nullptr);
        ReportErrorUseSystemLog(true);
        QueueTest::TearDown();
    }
    // Reads one stream of header type T without waiting for the header.
    std::unique_ptr<Serializable> ReadStream(long type, StreamHeader* header, bool wait = false)
    {
        // A fresh reader for each stream. The header's mtype picks which header type is read; the
        // payload is then taken from the next type up, so 25 pairs with 26 and 27 with 28.
        IPCDeSerializer reader(kFormatMessageQueue, _configMgrQ);
        header->mtype = type;
        return std::unique_ptr<Serializable>(reader.Read(header, wait));
    }
    // Fills the queue with filler messages of type 99 until a send would fail.
    void FillQueue(int q)
    {
        // With a 64-byte limit, four 16-byte fillers fit and the fifth msgsnd fails with
        // IPC_NOWAIT, so the queue ends exactly full.
        LimitQueueBytes(q, 64);
        while (rawq::Send(q, 99, std::vector<uint8_t>(16, 0xAB))) {
        }
    }
};

}  // namespace

TEST_F(TransportTest, BothValueClassesCrossProcessesOnRealQueues)
{
    pid_t child = fork();
    ASSERT_GE(child, 0);
    // The child leaves by _exit, so it neither goes on to run later tests nor runs the fixture
    // teardown that would remove the queues the parent is still reading.
    if (child == 0) {
        IntegerValue i(0, 0x01010000, 2, -7);
        StringValue s(3, 0x32060000, 11, "abcd");
        StreamHeader h1;
        h1.mtype = 25;
        h1.requestID = 41;
        h1.stampSec = 1700000000;
        h1.stampUsec = 123456;
        StreamHeader h2;
        h2.mtype = 27;
        h2.requestID = 42;
        IPCSerializer w1(kFormatMessageQueue, _configMgrQ);
        IPCSerializer w2(kFormatMessageQueue, _configMgrQ);
        // Length counts the payload plus four. The integer payload is six words (24 bytes), giving
        // 28. The string payload is five words plus "abcd" and its zero byte (25 bytes), giving
        // 29. Format 0x400 is the 1024 the parent checks.
        const bool ok = w1.Write(&h1, &i) && w2.Write(&h2, &s) && h1.Length == 28 && h2.Length == 29 &&
                        h1.Format == 0x400 && h2.Format == 0x400;
        _exit(ok ? 0 : 1);
    }

    StreamHeader h;
    // Waiting, because the child may not have written yet.
    std::unique_ptr<Serializable> got = ReadStream(25, &h, true);
    ASSERT_NE(got, nullptr);
    EXPECT_EQ(h.Length, 28u);
    EXPECT_EQ(h.Format, 1024u);
    EXPECT_EQ(h.requestID, 41u);
    EXPECT_EQ(h.stampSec, 1700000000u);
    EXPECT_EQ(h.stampUsec, 123456u);
    // The class word in the payload picks the value type: 0 gives an IntegerValue, 1 gives a
    // StringValue.
    auto* iv = dynamic_cast<IntegerValue*>(got.get());
    ASSERT_NE(iv, nullptr);
    int32_t value = 0;
    iv->GetValue(value);
    EXPECT_EQ(value, -7);
    EXPECT_EQ(iv->GetParamID(), 0x01010000u);
    EXPECT_EQ(iv->GetParamType(), 2);

    got = ReadStream(27, &h, true);
    ASSERT_NE(got, nullptr);
    EXPECT_EQ(h.Length, 29u);
    EXPECT_EQ(h.requestID, 42u);
    auto* sv = dynamic_cast<StringValue*>(got.get());
    ASSERT_NE(sv, nullptr);
    std::string text;
    sv->GetValue(text);
    EXPECT_EQ(text, "abcd");
    EXPECT_EQ(sv->GetConfigID(), 3);
    EXPECT_EQ(sv->GetParamID(), 0x32060000u);

    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    // Both streams' headers and payloads were taken, so nothing is left behind.
    EXPECT_EQ(QueuedMessages(_configMgrQ), 0u);
}

TEST_F(TransportTest, MessagesOnTheQueueHaveTheFramedLayout)
{
    IntegerValue i(0, 0x01010000, 2, 3);
    StreamHeader h;
    h.mtype = 25;
    h.requestID = 0x11223344;
    h.stampSec = 5;
    h.stampUsec = 6;
    IPCSerializer w(kFormatMessageQueue, _configMgrQ);
    ASSERT_TRUE(w.Write(&h, &i));

    std::vector<uint8_t> text;
    ASSERT_TRUE(rawq::Receive(_configMgrQ, 25, &text));
    // Header text is six words: request ID, Length, Format, seconds, microseconds and a trailing
    // zero.
    EXPECT_EQ(text, Words({0x11223344, 28, 0x400, 5, 6, 0}));
    ASSERT_TRUE(rawq::Receive(_configMgrQ, 26, &text));
    // Payload text repeats the request ID, then gives class ID, config ID, parameter ID, parameter
    // type and value.
    EXPECT_EQ(text, Words({0x11223344, 0, 0, 0x01010000, 2, 3}));  // 24 bytes: Length - 4

    StringValue s(0, 0x32060000, 11, "abcd");
    h.mtype = 27;
    h.requestID = 9;
    IPCSerializer w2(kFormatMessageQueue, _configMgrQ);
    ASSERT_TRUE(w2.Write(&h, &s));
    ASSERT_TRUE(rawq::Receive(_configMgrQ, 27, &text));
    EXPECT_EQ(text.size(), 24u);
    // Byte 7 is the low byte of the second word, Length.
    EXPECT_EQ(text[7], 29);  // Length
    ASSERT_TRUE(rawq::Receive(_configMgrQ, 28, &text));
    std::vector<uint8_t> expected = Words({9, 1, 0, 0x32060000, 11});
    for (char c : std::string("abcd"))
        expected.push_back(uint8_t(c));
    // 20 bytes of words plus five of string make 25, which is Length minus four, so no padding to
    // a word boundary follows.
    expected.push_back(0);  // no fill byte after the string
    EXPECT_EQ(text, expected);
}

struct MalformedCase {
    const char* name;
    std::vector<uint8_t> header;  // text of the header message (type 25)
    bool sendPayload;
    std::vector<uint8_t> payload;  // text of the payload message (type 26)
};

TEST_F(TransportTest, MalformedStreamsGiveNullWithoutCrash)
{
    plat::CSteppedClock clock;
    plat::SetClock(&clock);
    // The stepped clock makes the payload waits of cases without a payload cost no real time. The
    // 4096-byte limit gives the size that the "beyond the queue's message size" case exceeds by
    // five.
    LimitQueueBytes(_configMgrQ, 4096);
    const std::vector<uint8_t> goodObject = Words({1, 0, 0x32060000, 11, 0x61626300});

    const std::vector<MalformedCase> cases = {
        {"length 0", Words({1, 0, 0x400, 0, 0, 0}), true, Words({1, 0, 0, 0, 0, 3})},
        {"length -1", Words({1, 0xFFFFFFFF, 0x400, 0, 0, 0}), true, Words({1, 0, 0, 0, 0, 3})},
        {"length 3", Words({1, 3, 0x400, 0, 0, 0}), true, Words({1})},
        {"length 7", Words({1, 7, 0x400, 0, 0, 0}), true, Words({1})},
        {"length beyond the queue's message size", Words({1, 4096 + 5, 0x400, 0, 0, 0}), true, Words({1})},
        {"huge length", Words({1, 0x7FFFFFFF, 0x400, 0, 0, 0}), false, {}},
        {"header of 3 bytes", {0, 0, 0}, false, {}},
        {"header without its payload", Words({1, 28, 0x400, 0, 0, 0}), false, {}},
        {"unknown class ID", Words({1, 28, 0x400, 0, 0, 0}), true, Words({1, 2, 0, 0, 0, 0})},
        {"string without its zero byte", Words({1, 28, 0x400, 0, 0, 0}), true,
         Words({1, 1, 0, 0x32060000, 11, 0x61616161})},
        {"length 8: no object", Words({1, 8, 0x400, 0, 0, 0}), true, Words({1})},
        {"string value cut by a short length", Words({1, 24, 0x400, 0, 0, 0}), true, goodObject},
    };
    for (const MalformedCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case sends its header and, optionally, its payload, then reads without waiting and
        // expects null.
        ASSERT_TRUE(rawq::Send(_configMgrQ, 25, c.header));
        if (c.sendPayload) {
            ASSERT_TRUE(rawq::Send(_configMgrQ, 26, c.payload));
        }
        StreamHeader h;
        testing::internal::CaptureStderr();
        std::unique_ptr<Serializable> got = ReadStream(25, &h);
        testing::internal::GetCapturedStderr();
        EXPECT_EQ(got, nullptr);
        std::vector<uint8_t> rest;
        // Even a rejected header is taken off, so it cannot block later streams of type 25.
        EXPECT_FALSE(rawq::Receive(_configMgrQ, 25, &rest)) << "header left on the queue";
        // Leftover payloads are drained so the next case starts on an empty queue.
        while (rawq::Receive(_configMgrQ, 26, &rest)) {
        }
    }
}

TEST_F(TransportTest, LengthZeroLeavesThePayloadTypeAlone)
{
    ASSERT_TRUE(rawq::Send(_configMgrQ, 25, Words({1, 0, 0x400, 0, 0, 0})));
    ASSERT_TRUE(rawq::Send(_configMgrQ, 26, Words({1, 0, 0, 0, 0, 3})));
    StreamHeader h;
    // With Length 0 the reader never goes to the payload, so the type-26 message stays queued.
    EXPECT_EQ(ReadStream(25, &h), nullptr);
    EXPECT_EQ(QueuedMessages(_configMgrQ), 1u);
}

TEST_F(TransportTest, LongHeaderIsCutAndLongPayloadTruncated)
{
    // A header of 32 text bytes and a payload with 8 bytes beyond its Length: both taken.
    ASSERT_TRUE(rawq::Send(_configMgrQ, 25, Words({7, 28, 0x400, 1, 2, 0, 0xDEAD, 0xBEEF})));
    ASSERT_TRUE(rawq::Send(_configMgrQ, 26, Words({7, 0, 0, 0x01010000, 2, 3, 0xFFFFFFFF, 0xFFFFFFFF})));
    StreamHeader h;
    std::unique_ptr<Serializable> got = ReadStream(25, &h);
    ASSERT_NE(got, nullptr);
    EXPECT_EQ(h.requestID, 7u);
    EXPECT_EQ(h.stampSec, 1u);
    EXPECT_EQ(QueuedMessages(_configMgrQ), 0u);
}

TEST_F(TransportTest, WaitsAreBoundedByTheClock)
{
    plat::CSteppedClock clock;
    plat::SetClock(&clock);
    StreamHeader h;

    // No wait on an empty queue: one attempt, no sleep.
    EXPECT_EQ(ReadStream(25, &h, false), nullptr);
    EXPECT_EQ(clock.SleepCalls(), 0u);

    // Waiting on an empty queue: gives up within one pause after 10 s, pausing 10, 20, 60 ... ns.
    testing::internal::CaptureStderr();
    EXPECT_EQ(ReadStream(25, &h, true), nullptr);
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("no stream header (type 25) within 10000 ms"), std::string::npos) << err;
    // Slept time passes 10 s but overshoots by at most one largest pause.
    EXPECT_GT(clock.SleptNs(), 10000000000u);
    EXPECT_LE(clock.SleptNs(), 10000000000u + IPCDeSerializer::kMaxBackoffNs);

    // A header whose payload never comes: the payload poll waits even without the wait flag.
    const uint64_t before = clock.SleptNs();
    ASSERT_TRUE(rawq::Send(_configMgrQ, 25, Words({1, 28, 0x400, 0, 0, 0})));
    testing::internal::CaptureStderr();
    EXPECT_EQ(ReadStream(25, &h, false), nullptr);
    err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("no stream payload (type 26) within 10000 ms"), std::string::npos) << err;
    EXPECT_GT(clock.SleptNs() - before, 10000000000u);

    // The pause for attempt n is 10·n! ns: n=4 gives 10·24 = 240, n=11 gives 10·39916800 =
    // 399168000. By n=40 it has stopped growing at the n=11 value.
    EXPECT_EQ(IPCBackoffNs(1), 10u);
    EXPECT_EQ(IPCBackoffNs(2), 20u);
    EXPECT_EQ(IPCBackoffNs(4), 240u);
    EXPECT_EQ(IPCBackoffNs(11), 399168000u);
    EXPECT_EQ(IPCBackoffNs(40), 399168000u);
}

TEST_F(TransportTest, RemovedQueueEndsAReadAtOnce)
{
    plat::CSteppedClock clock;
    plat::SetClock(&clock);
    RemoveQueue(_configMgrQ);
    StreamHeader h;
    testing::internal::CaptureStderr();
    // A removed queue is an error other than an empty queue, so even a waiting read returns
    // without any sleep.
    EXPECT_EQ(ReadStream(25, &h, true), nullptr);
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(clock.SleepCalls(), 0u);
    _configMgrQ = -1;
}

TEST_F(TransportTest, FullQueueIsLoggedAndAnswersFalseInFrontd)
{
    FillQueue(_configMgrQ);
    const size_t queued = QueuedMessages(_configMgrQ);
    IntegerValue i(0, 0x01010000, 2, 3);
    StreamHeader h;
    h.mtype = 25;
    IPCSerializer w(kFormatMessageQueue, _configMgrQ);
    testing::internal::CaptureStderr();
    EXPECT_FALSE(w.Write(&h, &i));
    const std::string err = testing::internal::GetCapturedStderr();
    // The report gives the program name, the errno text and the source location. No "EXITING
    // PROCESS" follows, so frontd keeps running.
    EXPECT_NE(err.find("frontd.elf: Resource temporarily unavailable: msgsnd() failed (serializer_ipc.cpp:54)"),
              std::string::npos)
        << err;
    EXPECT_EQ(err.find("EXITING PROCESS"), std::string::npos);
    // The count is unchanged, so not even the header of the failed stream went on.
    EXPECT_EQ(QueuedMessages(_configMgrQ), queued);
}

TEST_F(TransportTest, ValueTooLargeForOneMessageSendsNothing)
{
    // A string as long as the largest message text makes the 20 bytes of fields plus the zero byte
    // overflow a message, so Write refuses before sending. The unchanged empty queue shows no lone
    // header was sent.
    StringValue s(0, 0x32060000, 11, std::string(IPCMaxMessageText(_configMgrQ), 'x'));
    StreamHeader h;
    h.mtype = 27;
    IPCSerializer w(kFormatMessageQueue, _configMgrQ);
    testing::internal::CaptureStderr();
    EXPECT_FALSE(w.Write(&h, &s));
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("too large"), std::string::npos) << err;
    EXPECT_EQ(QueuedMessages(_configMgrQ), 0u);
}

TEST_F(TransportTest, QueueGoneIsLoggedAndAnswersFalseInFrontd)
{
    // The queue server opens a removed queue again at its next poll; the send in between fails.
    const int q = _configMgrQ;
    RemoveQueue(q);
    _configMgrQ = -1;
    IntegerValue i(0, 0x01010000, 2, 3);
    StreamHeader h;
    h.mtype = 25;
    // The writer is handed the id of the removed queue, as a sender holds it between a removal and
    // the server's next poll.
    IPCSerializer w(kFormatMessageQueue, q);
    testing::internal::CaptureStderr();
    EXPECT_FALSE(w.Write(&h, &i));
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("msgsnd() failed (serializer_ipc.cpp:54)"), std::string::npos) << err;
    EXPECT_EQ(err.find("EXITING PROCESS"), std::string::npos);
}
