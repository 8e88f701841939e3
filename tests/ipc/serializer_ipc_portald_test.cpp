// The queue transport as portald links it: a failed send answers false and prints nothing.
#include "pantry/config/config_value.h"
#include "pantry/config/serializer_ipc.h"
#include "queue_fixture.h"
#include "raw_queue.h"

TEST_F(QueueTest, FailedSendsAnswerFalseSilentlyInPortald)
{
    LimitQueueBytes(_configMgrQ, 64);
    while (rawq::Send(_configMgrQ, 99, std::vector<uint8_t>(16, 0xAB))) {
    }
    StringValue s(0, 0x32060000, 11, "abcd");
    StreamHeader h;
    h.mtype = 27;
    IPCSerializer full(kFormatMessageQueue, _configMgrQ);
    testing::internal::CaptureStderr();
    EXPECT_FALSE(full.Write(&h, &s));
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");

    // A queue that is gone does not end portald either.
    RemoveQueue(_configMgrQ);
    IPCSerializer gone(kFormatMessageQueue, _configMgrQ);
    testing::internal::CaptureStderr();
    EXPECT_FALSE(gone.Write(&h, &s));
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    _configMgrQ = -1;
}
