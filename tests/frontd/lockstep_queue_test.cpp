// frontd's message-queue server end to end, in lockstep: a client on the unit's real queues sends
// requests between frames and reads the answers after them, so "answered within two frames" is
// counted in frames, never in host time.
#include "tests/frontd/lockstep_fixture.h"

#include "pantry/config/config_value.h"
#include "pantry/config/serializer_ipc.h"
#include "pantry/queue/cfgmgr_messages.h"

#include <gtest/gtest.h>
#include <sys/msg.h>
#include <cerrno>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>

namespace {

using kx9test::RunTool;
using namespace cfgmsg;

constexpr uint32_t kIntensity = 0x46020000;
constexpr uint32_t kSysName = 0x32050000;

class LockstepQueueTest : public LockstepFrontdTest {
protected:
    void SetUp() override
    {
        Start();
        Frames(1);
        configQ = OpenQueue(Queue::ConfigMgr);
        webQ = OpenQueue(Queue::WebUI);
        ASSERT_GE(configQ, 0);
        ASSERT_GE(webQ, 0);
    }
    static size_t Queued(int q)
    {
        struct msqid_ds ds {};
        return msgctl(q, IPC_STAT, &ds) == 0 ? ds.msg_qnum : 0;
    }
    static uint64_t MonotonicNs()
    {
        const std::string text = RunTool(KX9SIM_PATH, "clock").output;
        const size_t at = text.find("monotonic ");
        const std::string n = text.substr(at + 10, text.find('\n', at) - at - 10);
        return std::stoull(n.substr(0, n.find('.'))) * 1000000000ull + std::stoull(n.substr(n.find('.') + 1));
    }
    std::string Log() const
    {
        std::ifstream in(root.Path() + "/frontd.log");
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }
    // The get of an integer: its value, or -1 when no answer came after one frame.
    int64_t GetValue(uint32_t paramID, uint32_t requestID)
    {
        SimpleRequest g;
        g.paramID = paramID;
        g.requestID = requestID;
        EXPECT_TRUE(Send(configQ, CFG_REQUEST_GET_PARAM, g));
        Frames(1);
        Reply reply;
        return Receive(webQ, CFG_REPLY_GET_PARAM, &reply) && reply.requestID == requestID ? int64_t(reply.value) : -1;
    }
    // The stream get of a text: its value, or "" when no answer came after one frame.
    std::string GetText(uint32_t paramID, uint32_t requestID)
    {
        StreamGetRequest g;
        g.requestID = requestID;
        g.paramID = paramID;
        EXPECT_TRUE(Send(configQ, CFG_REQUEST_STREAM_GET_PARAM, g));
        Frames(1);
        IPCDeSerializer reader(kFormatMessageQueue, configQ);
        StreamHeader h;
        h.mtype = CFG_REPLY_STREAM_HEADER;
        std::unique_ptr<Serializable> object(reader.Read(&h, false));
        auto* text = dynamic_cast<StringValue*>(object.get());
        std::string value;
        if (text != nullptr && h.requestID == requestID)
            text->GetValue(value);
        return value;
    }

    int configQ = -1;
    int webQ = -1;
};

TEST_F(LockstepQueueTest, AFloodOfAnUnreadTypeIsTakenOffAndAGetAndSetAreAnsweredWithinTwoFrames)
{
    // 1,000 messages of type 99, 20 bytes each: more than the queue holds (819), so the client
    // sends what fits and tries again after a frame, as a flood would.
    const uint8_t junk[20] = {};
    int sent = 0;
    int framesRun = 0;
    while (sent < 1000) {
        if (SendBody(configQ, 99, junk, sizeof junk)) {
            ++sent;
            continue;
        }
        ASSERT_EQ(errno, EAGAIN);
        Frames(1);
        ASSERT_LT(++framesRun, 60) << "the queue stays full of messages no one reads; " << sent << " sent";
    }
    // A set and a get right after the flood: sent once there is room, answered within two frames
    // of the flood's end.
    SimpleRequest set;
    set.paramID = kIntensity;
    set.value = 3;
    set.requestID = 1;
    SimpleRequest get;
    get.paramID = kIntensity;
    get.requestID = 2;
    int frames = 0;
    while (!Send(configQ, CFG_REQUEST_SET_PARAM, set)) {
        Frames(1);
        ASSERT_LE(++frames, 2);
    }
    while (!Send(configQ, CFG_REQUEST_GET_PARAM, get)) {
        Frames(1);
        ASSERT_LE(++frames, 2);
    }
    Reply reply;
    bool answered = false;
    while (!answered && frames < 2) {
        Frames(1);
        ++frames;
        answered = Receive(webQ, CFG_REPLY_GET_PARAM, &reply);
    }
    ASSERT_TRUE(answered) << "no answer within two frames";
    EXPECT_EQ(reply.requestID, 2u);
    EXPECT_EQ(reply.value, 3u);  // the set, taken before the get in its frame
    EXPECT_NE(RunTool(KX9SIM_PATH, "display").output.find("brightness 3 "), std::string::npos);

    // The rest is taken off within a few frames, and the frame rate is what it was: 300 frames move
    // the simulated clock by 300 frame periods and the little frontd sleeps on device waits.
    Frames(10);
    EXPECT_EQ(Queued(configQ), 0u);
    const uint64_t before = MonotonicNs();
    Frames(300);
    const uint64_t moved = MonotonicNs() - before;
    EXPECT_GE(moved, 300ull * 1001000000000ull / 30000);
    EXPECT_LT(moved, 310ull * 1001000000000ull / 30000);

    // Logged at priority 7 with the count, at most once a second: every message counted once.
    const std::string log = Log();
    int lines = 0;
    int counted = 0;
    for (size_t at = log.find("took off messages of types no request reads"); at != std::string::npos;
         at = log.find("took off messages of types no request reads", at + 1)) {
        ++lines;
        counted += std::stoi(log.substr(log.find('(', at) + 1));
    }
    EXPECT_EQ(counted, 1000) << log;
    EXPECT_GE(lines, 1);
    EXPECT_LE(lines, 1 + (framesRun + frames + 10 + 300) / 29) << log;
}

TEST_F(LockstepQueueTest, AHundredCharacterSystemNameGetsTheErrorAnswerAndNothingIsSaved)
{
    const std::string name = GetText(kSysName, 1);
    ASSERT_FALSE(name.empty());
    const std::string net = RunTool(KX9SIM_PATH, "net").output;
    Frames(100);
    const unsigned long programs = FlashPrograms();

    IPCSerializer writer(kFormatMessageQueue, configQ);
    StringValue value(0, kSysName, 11, std::string(100, 'N'));
    StreamHeader h;
    h.mtype = CFG_REQUEST_STREAM_SET_HEADER;
    h.requestID = 77;
    ASSERT_TRUE(writer.Write(&h, &value));
    Frames(1);
    uint8_t body[64];
    ASSERT_EQ(ReceiveBody(configQ, CFG_REPLY_STREAM_HEADER, body, sizeof body), ssize_t(StreamHeader::kTextBytes));
    StreamHeader answer;
    answer.DecodeText(body);
    EXPECT_EQ(answer.requestID, 77u);
    EXPECT_EQ(answer.Length, 0u);
    EXPECT_EQ(answer.Format, uint32_t(kFormatMessageQueue));

    Frames(120);  // well past the deferred save
    EXPECT_EQ(FlashPrograms(), programs);
    EXPECT_EQ(GetText(kSysName, 2), name);
    EXPECT_EQ(RunTool(KX9SIM_PATH, "net").output, net);

    // A name within the limit (20, as the panel item and the web form) is stored and saved.
    StringValue fits(0, kSysName, 11, "Studio-20-characters");
    h.requestID = 78;
    ASSERT_TRUE(writer.Write(&h, &fits));
    Frames(1);
    EXPECT_LT(ReceiveBody(configQ, CFG_REPLY_STREAM_HEADER, body, sizeof body), 0);
    EXPECT_EQ(GetText(kSysName, 3), "Studio-20-characters");
    Frames(100);
    EXPECT_GT(FlashPrograms(), programs);
}

TEST_F(LockstepQueueTest, AResetTakesTheCatalogueDefaultAndFrontdsTraceNamesTheParameter)
{
    // frontd sets the parameter catalogue as the values' model when it starts.
    const std::string factoryName = GetText(kSysName, 1);
    ASSERT_FALSE(factoryName.empty());
    SimpleRequest set;
    set.paramID = kIntensity;
    set.value = 3;
    ASSERT_TRUE(Send(configQ, CFG_REQUEST_SET_PARAM, set));
    IPCSerializer writer(kFormatMessageQueue, configQ);
    StringValue name(0, kSysName, 11, "Studio3");
    StreamHeader h;
    h.mtype = CFG_REQUEST_STREAM_SET_HEADER;
    h.requestID = 2;
    ASSERT_TRUE(writer.Write(&h, &name));
    Frames(1);
    ASSERT_EQ(GetValue(kIntensity, 3), 3);
    ASSERT_EQ(GetText(kSysName, 4), "Studio3");

    for (uint32_t id : {kIntensity, kSysName}) {  // one reset a frame
        SimpleRequest reset;
        reset.paramID = id;
        ASSERT_TRUE(Send(configQ, CFG_REQUEST_RESET_PARAM_TO_FACTORY, reset));
        Frames(1);
    }
    EXPECT_EQ(GetValue(kIntensity, 5), 6);  // the catalogue's default, not 0
    EXPECT_EQ(GetText(kSysName, 6), factoryName);
    EXPECT_NE(Log().find("setting config value configID = 0, paramID = 0x32050000 (50.5.0: System Name), "
                         "paramType = 11, value = Studio3"),
              std::string::npos)
        << Log();
}

}  // namespace
