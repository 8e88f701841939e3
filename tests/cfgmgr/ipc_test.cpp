// The message-queue server on the real queues of a private root: a peer sends every request type
// as the web server and the caption converter do, and reads the answers word by word.
#include "tests/cfgmgr/mgr_fixture.h"

#include "child/kx9/features/input_format.h"
#include "pantry/config/serializer_ipc.h"
#include "params/config_index.h"
#include "params/param_descriptor.h"
#include "platform/queues.h"
#include "tests/support/run_tool.h"
#include "tests/support/temp_root.h"

#include <fcntl.h>
#include <gmock/gmock.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <vector>

using namespace cfgfix;
using namespace cfgmsg;
using namespace mgrtest;
using ::testing::HasSubstr;

namespace {

int Count(const std::string& text, const std::string& what)
{
    int n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
        ++n;
    return n;
}

class CfgMgrQueues : public MgrUnit {
protected:
    void SetUp() override
    {
        Start();
        configQ = manager->GetIPC()->ConfigMgrQ();
        webQ = manager->GetIPC()->WebUIQ();
        captionQ = manager->GetIPC()->CaptioningQ();
        Frame();  // the first frame stores the alarm word
    }
    void Request(long type, uint32_t configID, uint32_t paramID, uint32_t value, uint32_t requestID)
    {
        SimpleRequest r;
        r.configID = configID;
        r.paramID = paramID;
        r.value = value;
        r.requestID = requestID;
        ASSERT_TRUE(Send(configQ, type, r));
    }
    static size_t Queued(int q)
    {
        struct msqid_ds ds {};
        return msgctl(q, IPC_STAT, &ds) == 0 ? ds.msg_qnum : 0;
    }
    // The queue poll alone, its messages on standard error kept.
    void Poll()
    {
        int changed = 0;
        manager->ProcessRemoteRequests(&changed);
    }
    std::vector<uint32_t> Stamp()
    {
        const struct timeval t = Active().GetLastChangeTime();
        return {uint32_t(t.tv_sec), uint32_t(t.tv_usec)};
    }

    int configQ = -1, webQ = -1, captionQ = -1;
};

std::vector<uint32_t> Words(const Reply& r)
{
    return {r.configID, r.paramID, r.value, r.requestID, r.stampSec, r.stampUsec, r.reserved};
}

}  // namespace

TEST_F(CfgMgrQueues, EverySimpleRequestIsAnsweredWithItsReplyWords)
{
    Active().SetParam(kIntensity, 3);
    CFeature_KX9_Switcher_InputFormat().SetCaptioningPresent(1);
    const auto s = Stamp();
    const int input = CFeature_KX9_Switcher_InputFormat().GetDetectedInputFormat();
    const int reference = CFeature_KX9_Switcher_InputFormat().DetectReferenceFormat();
    const int hw = Active().GetHWOutputFormat();
    struct Case {
        long request;
        uint32_t paramID;
        long reply;
        std::vector<uint32_t> words;
    };
    const std::vector<Case> cases = {
        {CFG_REQUEST_GET_PARAM, kIntensity, CFG_REPLY_GET_PARAM, {0, kIntensity, 3, 1, s[0], s[1], 0}},
        {CFG_REQUEST_ARE_ALL_PARAMS_FACTORY, 0, CFG_REPLY_ARE_ALL_PARAMS_FACTORY, {0, 0, 0, 2, 0, 0, 0}},
        {CFG_REQUEST_IS_PARAM_FACTORY, kIntensity, CFG_REPLY_IS_PARAM_FACTORY, {0, kIntensity, 0, 3, 0, 0, 0}},
        {CFG_REQUEST_IS_PARAM_FACTORY, kVideoInput, CFG_REPLY_IS_PARAM_FACTORY, {0, kVideoInput, 1, 4, 0, 0, 0}},
        {CFG_REQUEST_DETECT_INPUT, 0, CFG_REPLY_DETECT_INPUT, {0, 0, uint32_t(input), 5, s[0], s[1], 0}},
        {CFG_REQUEST_DETECT_REFERENCE, 0, CFG_REPLY_DETECT_REFERENCE, {0, 0, uint32_t(reference), 6, s[0], s[1], 0}},
        {CFG_REQUEST_HWOUTPUTFORMAT, 0, CFG_REPLY_HWOUTPUTFORMAT, {0, 0, uint32_t(hw), 7, s[0], s[1], 0}},
        {CFG_REQUEST_DETECT_CAPTIONS, 0, CFG_REPLY_DETECT_CAPTIONS, {0, 0, 1, 8, s[0], s[1], 0}},
        {CFG_REQUEST_DETECT_CAPTIONS, 0, CFG_REPLY_DETECT_CAPTIONS, {0, 0, 0, 9, s[0], s[1], 0}},  // latch read
    };
    uint32_t id = 1;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.request);
        Request(c.request, 0, c.paramID, 0, id++);
        Frame();
        Reply r;
        ASSERT_TRUE(Receive(webQ, c.reply, &r));
        EXPECT_EQ(Words(r), c.words);
        EXPECT_EQ(Queued(webQ), 0u);
    }

    // Populate: value, kind, limits, factory default.
    Request(CFG_REQUEST_POPULATE_PARAM, 0, kIntensity, 0, 40);
    Frame();
    PopulateReply p;
    ASSERT_TRUE(Receive(webQ, CFG_REPY_POPULATE_PARAM, &p));
    const std::vector<uint32_t> got = {p.configID,       p.paramID,   p.paramType, p.value,     p.minimum, p.maximum,
                                       p.factoryDefault, p.requestID, p.stampSec,  p.stampUsec, p.reserved};
    const std::vector<uint32_t> want = {0,
                                        kIntensity,
                                        3,
                                        3,
                                        uint32_t(Active().GetParamMin(kIntensity)),
                                        uint32_t(Active().GetParamMax(kIntensity)),
                                        6,
                                        40,
                                        s[0],
                                        s[1],
                                        0};
    EXPECT_EQ(got, want);

    // All at factory: the real state (the alarm word is back at its default until the next
    // periodic update).
    Active().SetParam(kIntensity, 6);
    Active().ResetParamToFactory(kAlarm);
    Request(CFG_REQUEST_ARE_ALL_PARAMS_FACTORY, 0, 0, 0, 41);
    Poll();
    Reply all;
    ASSERT_TRUE(Receive(webQ, CFG_REPLY_ARE_ALL_PARAMS_FACTORY, &all));
    EXPECT_EQ(all.value, 1u);
}

TEST_F(CfgMgrQueues, SetsAndResetsChangeTheLiveConfigurationWithoutAnswering)
{
    Request(CFG_REQUEST_SET_PARAM, 0, kIntensity, 2, 1);
    EXPECT_EQ(Frame(), 1);
    EXPECT_EQ(Active().GetParam(kIntensity), 2);
    EXPECT_EQ(manager->IsSavePending(), 1);
    Request(CFG_REQUEST_RESET_PARAM_TO_FACTORY, 0, kIntensity, 0, 2);
    EXPECT_EQ(Frame(), 1);
    EXPECT_EQ(Active().GetParam(kIntensity), 6);
    EXPECT_EQ(Queued(webQ), 0u);

    // Set before get in one frame; init-to-factory after a get.
    Request(CFG_REQUEST_GET_PARAM, 0, kIntensity, 0, 3);
    Request(CFG_REQUEST_SET_PARAM, 0, kIntensity, 4, 4);
    Frame();
    Reply r;
    ASSERT_TRUE(Receive(webQ, CFG_REPLY_GET_PARAM, &r));
    EXPECT_EQ(r.value, 4u);
    Request(CFG_REQUEST_GET_PARAM, 0, kIntensity, 0, 5);
    Request(CFG_REQUEST_INIT_TO_FACTORY, 0, 0, 0, 6);
    Frame();
    ASSERT_TRUE(Receive(webQ, CFG_REPLY_GET_PARAM, &r));
    EXPECT_EQ(r.value, 4u);
    EXPECT_EQ(Active().GetParam(kIntensity), 6);

    // One message of a type per frame.
    Request(CFG_REQUEST_GET_PARAM, 0, kIntensity, 0, 7);
    Request(CFG_REQUEST_GET_PARAM, 0, kIntensity, 0, 8);
    Frame();
    EXPECT_EQ(Queued(webQ), 1u);
    Frame();
    EXPECT_EQ(Queued(webQ), 2u);
}

TEST_F(CfgMgrQueues, RemoteControlLocalOnlyRefusesEverythingButItself)
{
    struct Step {
        long type;
        uint32_t paramID;
        uint32_t value;
        int changed;  // the frame's changed report
        int videoInputAfter;
    };
    Active().SetParam(kIntensity, 3);
    const std::vector<Step> steps = {
        {CFG_REQUEST_SET_PARAM, kRemote, 1, 1, 0},
        {CFG_REQUEST_SET_PARAM, kVideoInput, 2, 0, 0},
        {CFG_REQUEST_RESET_PARAM_TO_FACTORY, kIntensity, 0, 0, 0},
        {CFG_REQUEST_INIT_TO_FACTORY, 0, 0, 0, 0},
        {CFG_REQUEST_SOURCEMEMSAVE_AFV, 0, 0, 0, 0},
        {CFG_REQUEST_SET_PARAM, kRemote, 0, 1, 0},
        {CFG_REQUEST_SET_PARAM, kVideoInput, 2, 1, 2},
    };
    uint32_t id = 1;
    for (const Step& s : steps) {
        SCOPED_TRACE(id);
        manager->ClearDirty();
        Request(s.type, 0, s.paramID, s.value, id++);
        EXPECT_EQ(Frame(), s.changed);
        EXPECT_EQ(manager->IsSavePending(), s.changed);
        EXPECT_EQ(Active().GetParam(kVideoInput), s.videoInputAfter);
        EXPECT_EQ(Active().GetParam(kIntensity), 3);
    }
    EXPECT_EQ(Queued(webQ), 0u);
}

TEST_F(CfgMgrQueues, PopulateAllSendsOneReplyPerIndexAndLogsEachLostOne)
{
    Request(CFG_REQUEST_POPULATE_ALL_PARAMS, 0, 0, 0, 9);
    Frame();
    ASSERT_EQ(Queued(webQ), size_t(kPopulateAllReplies));
    for (int index = 0; index < kPopulateAllReplies; ++index) {
        PopulateReply p;
        ASSERT_TRUE(Receive(webQ, CFG_REPY_POPULATE_PARAM, &p));
        EXPECT_EQ(p.paramID, uint32_t(ConfigIndexToParamID(index)));
        EXPECT_EQ(p.requestID, 9u);
    }

    // A WebUIQ that holds ten replies: the other 318 are logged once each.
    struct msqid_ds ds {};
    ASSERT_EQ(msgctl(webQ, IPC_STAT, &ds), 0);
    ds.msg_qbytes = 10 * PopulateReply::kBytes;
    ASSERT_EQ(msgctl(webQ, IPC_SET, &ds), 0);
    Request(CFG_REQUEST_POPULATE_ALL_PARAMS, 0, 0, 0, 10);
    testing::internal::CaptureStderr();
    Poll();
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(Queued(webQ), 10u);
    EXPECT_EQ(Count(err, "msgsnd() call failed for CFG_REPY_POPULATE_PARAM (CFG_REQUEST_POPULATE_ALL_PARAMS)"),
              kPopulateAllReplies - 10);
}

// WebUIQ removed under the server: the replies whose send finds it gone are sent once more on the
// queue opened again at once, whether the requester opened it again first (as portald does when
// its wait finds the queue gone) or opens it after the poll, and none is logged as lost. While
// another process holds the queue lock (here the test, through a descriptor of its own), the
// poll's replies wait for the next poll's try. When the queue cannot be opened again (its key file
// a link to nowhere), the reply is lost and logged as before, with the send's failure.
TEST_F(CfgMgrQueues, RepliesWhoseSendFoundWebUIQRemovedAreSentOnTheQueueOpenedAgain)
{
    struct Case {
        const char* what;
        long request;
        long reply;
        int replies;
        size_t idWord;        // the request ID's word in the reply body
        bool requesterFirst;  // the requester opens WebUIQ again before the poll
        bool lockBusy;        // the queue lock is held during the first poll
        bool keyFileLost;     // the key file is a link to nowhere: the queue cannot be made again
    };
    const Case cases[] = {
        {"get, requester first", CFG_REQUEST_GET_PARAM, CFG_REPLY_GET_PARAM, 1, 3, true, false, false},
        {"populate, server first", CFG_REQUEST_POPULATE_PARAM, CFG_REPY_POPULATE_PARAM, 1, 7, false, false, false},
        {"populate all, lock busy", CFG_REQUEST_POPULATE_ALL_PARAMS, CFG_REPY_POPULATE_PARAM, kPopulateAllReplies, 7,
         false, true, false},
        {"get, queue lost for good", CFG_REQUEST_GET_PARAM, CFG_REPLY_GET_PARAM, 0, 3, false, false, true},
    };
    const std::string lockPath = root.Host(std::string(plat::kQueueRecordPath) + ".lock");
    uint32_t requestID = 60;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_EQ(msgctl(webQ, IPC_RMID, nullptr), 0);
        const std::string keyFile = root.Host(KeyPath(Queue::WebUI));
        if (c.keyFileLost) {
            ASSERT_TRUE(std::filesystem::remove(keyFile));
            ASSERT_EQ(symlink(root.Host("/nowhere").c_str(), keyFile.c_str()), 0);
        }
        if (c.requesterFirst)
            webQ = OpenQueue(Queue::WebUI);
        Request(c.request, 0, kIntensity, 0, ++requestID);
        const int lock = c.lockBusy ? open(lockPath.c_str(), O_RDWR | O_CLOEXEC) : -1;
        ASSERT_TRUE(!c.lockBusy || (lock >= 0 && flock(lock, LOCK_EX) == 0));
        testing::internal::CaptureStderr();
        Poll();
        std::string err = testing::internal::GetCapturedStderr();
        if (c.keyFileLost) {
            EXPECT_THAT(err, HasSubstr("Invalid argument: msgsnd() call failed for CFG_REQUEST_GET_PARAM"));
            EXPECT_THAT(err, HasSubstr("frontd: WebUIQ (queue " + std::to_string(webQ) + ") was removed and cannot"));
            continue;
        }
        if (c.lockBusy) {
            EXPECT_THAT(err, HasSubstr("cannot be opened again: the queue lock is held by another process"));
            EXPECT_EQ(Count(err, "msgsnd() call failed"), 0) << err;
            close(lock);
            testing::internal::CaptureStderr();
            Poll();
            err = testing::internal::GetCapturedStderr();
        }
        if (!c.requesterFirst)
            webQ = OpenQueue(Queue::WebUI);
        EXPECT_EQ(manager->GetIPC()->WebUIQ(), webQ);
        EXPECT_EQ(Count(err, "frontd: WebUIQ was removed; opened it again"), 1) << err;
        EXPECT_EQ(Count(err, "msgsnd() call failed"), 0) << err;
        for (int i = 0; i < c.replies; ++i) {
            uint8_t body[PopulateReply::kBytes] = {};
            ASSERT_GT(ReceiveBody(webQ, c.reply, body, sizeof body), 0) << i;
            const uint8_t* id = body + 4 * c.idWord;
            EXPECT_EQ((uint32_t(id[0]) << 24) | (uint32_t(id[1]) << 16) | (uint32_t(id[2]) << 8) | id[3], requestID);
        }
        EXPECT_EQ(Queued(webQ), 0u);
    }
}

TEST_F(CfgMgrQueues, CaptionXlatorIsBroadcastAtStart)
{
    CaptionBroadcast b;
    ASSERT_TRUE(Receive(captionQ, CFG_BROADCAST_CAPTION_XLATOR_CHANGE, &b));
    EXPECT_EQ(b.configID, 0u);
    EXPECT_EQ(b.paramID, uint32_t(kCaptionXlator));
    EXPECT_EQ(b.value, uint32_t(Active().GetParam(kCaptionXlator)));
    struct msqid_ds ds {};
    ASSERT_EQ(msgctl(configQ, IPC_STAT, &ds), 0);
    EXPECT_EQ(ds.msg_perm.mode & 0777, 0660u);
}

TEST_F(CfgMgrQueues, StreamSetAndGetCarryWholeValues)
{
    IPCSerializer writer(kFormatMessageQueue, configQ);
    StringValue name(0, kSysName, 11, "Studio3");
    StreamHeader h;
    h.mtype = CFG_REQUEST_STREAM_SET_HEADER;
    h.requestID = 21;
    ASSERT_TRUE(writer.Write(&h, &name));
    IntegerValue level(0, kIntensity, 3, 2);
    h.requestID = 22;
    ASSERT_TRUE(writer.Write(&h, &level));
    EXPECT_EQ(Frame(), 1);
    std::string text;
    Active().GetParam(kSysName, text);
    EXPECT_EQ(text, "Studio3");
    EXPECT_EQ(Frame(), 1);  // the second set in the next frame
    EXPECT_EQ(Active().GetParam(kIntensity), 2);

    // Stream get: the value, and the error answer (Length 0) for a parameter without one.
    StreamGetRequest g;
    g.requestID = 23;
    g.paramID = kSysName;
    ASSERT_TRUE(Send(configQ, CFG_REQUEST_STREAM_GET_PARAM, g));
    Frame();
    IPCDeSerializer reader(kFormatMessageQueue, configQ);
    StreamHeader got;
    got.mtype = CFG_REPLY_STREAM_HEADER;
    std::unique_ptr<Serializable> object(reader.Read(&got, false));
    auto* value = dynamic_cast<StringValue*>(object.get());
    ASSERT_NE(value, nullptr);
    value->GetValue(text);
    EXPECT_EQ(text, "Studio3");
    EXPECT_EQ(got.requestID, 23u);
    EXPECT_EQ(got.stampSec, Stamp()[0]);

    g.requestID = 24;
    g.paramID = 0x7F7F0000;
    ASSERT_TRUE(Send(configQ, CFG_REQUEST_STREAM_GET_PARAM, g));
    testing::internal::CaptureStderr();
    testing::internal::CaptureStdout();
    Poll();
    testing::internal::GetCapturedStdout();
    EXPECT_THAT(testing::internal::GetCapturedStderr(), HasSubstr("Call to GetConfigValue() returned NULL"));
    uint8_t body[64];
    ASSERT_EQ(ReceiveBody(configQ, CFG_REPLY_STREAM_HEADER, body, sizeof body), ssize_t(StreamHeader::kTextBytes));
    StreamHeader error;
    error.DecodeText(body);
    EXPECT_EQ(error.requestID, 24u);
    EXPECT_EQ(error.Length, 0u);
    EXPECT_EQ(error.Format, uint32_t(kFormatMessageQueue));
}

TEST_F(CfgMgrQueues, GarbageChangesNothingAndNeverEndsTheServer)
{
    Active().SetParam(kIntensity, 3);
    manager->ClearDirty();
    const Bytes flashBefore = ReadSector(kSectorA);
    // A stream set of another class than IntegerValue and StringValue.
    {
        IPCSerializer writer(kFormatMessageQueue, configQ);
        SectorHeader other(1, 1, 1);
        StreamHeader h;
        h.mtype = CFG_REQUEST_STREAM_SET_HEADER;
        ASSERT_TRUE(writer.Write(&h, &other));
        testing::internal::CaptureStderr();
        testing::internal::CaptureStdout();
        Poll();
        testing::internal::GetCapturedStdout();
        EXPECT_THAT(testing::internal::GetCapturedStderr(), HasSubstr("HandleStreamSetRequest: Unsupported classID"));
    }
    // Headers without payloads and with impossible lengths; bodies of odd sizes on every type.
    for (uint32_t length : {0u, 0xFFFFFFFFu, 0x7FFFFFFFu, 5u}) {
        StreamHeader h;
        h.mtype = CFG_REQUEST_STREAM_SET_HEADER;
        h.Length = length;
        h.Format = kFormatMessageQueue;
        ASSERT_TRUE(IPCSendStreamHeader(configQ, h));
    }
    Frame();
    const std::vector<uint8_t> big(4000, 0x5A);
    for (long type : {1L, 2L, 5L, 7L, 24L, 32L}) {
        ASSERT_TRUE(SendBody(configQ, type, big.data(), 1));
        ASSERT_TRUE(SendBody(configQ, type, big.data(), big.size()));
        Frame();
        Frame();
        uint8_t left[8];
        EXPECT_LT(ReceiveBody(configQ, type, left, sizeof left), 0) << "type " << type << " still queued";
    }
    EXPECT_EQ(Active().GetParam(kIntensity), 3);
    EXPECT_EQ(Active().GetParam(kVideoInput), 0);
    EXPECT_EQ(Active().GetParam(kRemote), 0);
    EXPECT_EQ(ReadSector(kSectorA), flashBefore);
    // The server still answers.
    uint8_t sink[64];
    while (ReceiveBody(webQ, 0, sink, sizeof sink) >= 0 || ReceiveBody(configQ, 0, sink, sizeof sink) >= 0) {
    }
    Request(CFG_REQUEST_GET_PARAM, 0, kIntensity, 0, 77);
    Frame();
    Reply r;
    ASSERT_TRUE(Receive(webQ, CFG_REPLY_GET_PARAM, &r));
    EXPECT_EQ(r.requestID, 77u);
    EXPECT_EQ(r.value, 3u);
}

// The outside client: Debian's python3-sysv-ipc under /usr/bin/python3, packing big-endian words.
TEST_F(CfgMgrQueues, PythonClientGetsAndSetsAndTheQueuesAreMode660)
{
    const kx9test::ToolResult set = kx9test::RunTool("/usr/bin/python3", {PYTHON_CLIENT, "set", "0x46020000", "3"});
    ASSERT_EQ(set.status, 0) << set;
    EXPECT_EQ(Frame(), 1);
    EXPECT_EQ(Active().GetParam(kIntensity), 3);

    const std::string out = root.Path() + "/client.out";
    // Frames run until the client has its answers; its own wait for each (host time) bounds this.
    const pid_t pid =
        kx9test::StartArgv({"/usr/bin/python3", PYTHON_CLIENT, "--wait", "300", "get", "0x46020000"}, out, out);
    ASSERT_GT(pid, 0);
    int status = -1;
    while (waitpid(pid, &status, WNOHANG) == 0) {
        Frame();
        usleep(10000);  // the client's own pace
    }
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    std::ifstream in(out);
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(text, "3\n");

    const kx9test::ToolResult ipcs = kx9test::RunTool("/usr/bin/ipcs", "-q");
    ASSERT_EQ(ipcs.status, 0);
    for (int q : {configQ, webQ, captionQ}) {
        bool found = false;
        std::istringstream lines(ipcs);
        for (std::string line; std::getline(lines, line);) {
            std::istringstream words(line);
            std::string key, id, owner, perms;
            words >> key >> id >> owner >> perms;
            if (id == std::to_string(q)) {
                found = true;
                EXPECT_EQ(perms, "660") << line;
            }
        }
        EXPECT_TRUE(found) << q;
    }
}

// The scenario: a set from the peer is live in the frame that takes it, and in sector 511 once,
// three simulated seconds later.
TEST_F(CfgMgrQueues, PeerSetIsAppliedInItsFrameAndInSector511OnceThreeSecondsLater)
{
    ASSERT_EQ(KX9Flash::GetCurrentFileID(), KX9Flash::kFilePingPongA);
    const Bytes entry = IntRecord(kIntensity, 3, 2);
    auto entries = [&entry] {
        const Bytes sector = ReadSector(kSectorA);
        int n = 0;
        for (auto at = std::search(sector.begin(), sector.end(), entry.begin(), entry.end()); at != sector.end();
             at = std::search(at + 1, sector.end(), entry.begin(), entry.end()))
            ++n;
        return n;
    };
    constexpr uint64_t kFrameNs = 16666667;  // 60 frames per second
    Request(CFG_REQUEST_SET_PARAM, 0, kIntensity, 2, 1);
    const uint64_t taken = plat::MonotonicNs();
    EXPECT_EQ(Frame(), 1);
    EXPECT_EQ(Active().GetParam(kIntensity), 2);
    uint64_t saved = 0;
    for (int frame = 0; frame < 600 && entries() == 0; ++frame) {
        clock.Advance(kFrameNs);
        saved = plat::MonotonicNs();
        Frame();
    }
    EXPECT_EQ(entries(), 1);
    EXPECT_GE(saved - taken, 3000000000ull);
    EXPECT_LT(saved - taken, 3000000000ull + kFrameNs);
    for (int i = 0; i < 600; ++i) {
        clock.Advance(kFrameNs);
        Frame();
    }
    EXPECT_EQ(entries(), 1);
}

// A stream answer that does not fit a full ConfigMgrQ is logged and dropped; frontd goes on.
TEST_F(CfgMgrQueues, StreamAnswerOnAFullQueueIsLoggedAndDropped)
{
    StreamGetRequest g;
    g.requestID = 31;
    g.paramID = kSysName;
    ASSERT_TRUE(Send(configQ, CFG_REQUEST_STREAM_GET_PARAM, g));
    struct msqid_ds ds {};
    ASSERT_EQ(msgctl(configQ, IPC_STAT, &ds), 0);
    ds.msg_qbytes = StreamGetRequest::kBytes;  // room for the request, none for an answer
    ASSERT_EQ(msgctl(configQ, IPC_SET, &ds), 0);
    testing::internal::CaptureStderr();
    testing::internal::CaptureStdout();
    Poll();
    testing::internal::GetCapturedStdout();
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_THAT(err, HasSubstr("HandleStreamGetRequest: Call to serializer Write() failed"));
    EXPECT_THAT(err, HasSubstr("SendStreamErrorResponse: msgsnd() call failed for CFG_REQUEST_GET_PARAM"));
    EXPECT_EQ(Queued(configQ), 0u);
    Request(CFG_REQUEST_SET_PARAM, 0, kIntensity, 2, 32);  // 20 bytes: still taken
    EXPECT_EQ(Frame(), 1);
    EXPECT_EQ(Active().GetParam(kIntensity), 2);
}

// Messages of types no step reads would stay for good and, once they fill ConfigMgrQ, keep every
// client out. Each poll takes off a bounded number of them and logs the count at most once a second;
// the requests and the client's stream answers stay untouched.
TEST_F(CfgMgrQueues, UnreadTypesAreTakenOffABoundedNumberPerPollAndLoggedAtMostOnceASecond)
{
    const int perPoll = CCfgMgr_KX9_IPC::kUnreadPerFrame;
    const uint8_t junk[StreamHeader::kTextBytes] = {};
    const int flood = 3 * perPoll + 10;
    for (int i = 0; i < flood; ++i)
        ASSERT_TRUE(SendBody(configQ, 99, junk, 20));
    ASSERT_TRUE(SendBody(configQ, CFG_REPLY_STREAM_HEADER, junk, StreamHeader::kTextBytes));
    Request(CFG_REQUEST_GET_PARAM, 0, kIntensity, 0, 5);
    Request(CFG_REQUEST_GET_PARAM, 0, kIntensity, 0, 6);

    std::vector<std::string> logs;
    auto poll = [&] {
        testing::internal::CaptureStderr();
        testing::internal::CaptureStdout();
        Poll();
        testing::internal::GetCapturedStdout();
        logs.push_back(testing::internal::GetCapturedStderr());
    };
    poll();
    Reply r;
    ASSERT_TRUE(Receive(webQ, CFG_REPLY_GET_PARAM, &r));
    EXPECT_EQ(r.requestID, 5u);
    // One receive looks at the queue, the rest take: at least perPoll - 1 gone, never more.
    EXPECT_LE(Queued(configQ), size_t(flood - perPoll + 3));
    EXPECT_GE(Queued(configQ), size_t(flood - perPoll + 2));
    StepMs(100);
    poll();
    ASSERT_TRUE(Receive(webQ, CFG_REPLY_GET_PARAM, &r));
    EXPECT_EQ(r.requestID, 6u);
    StepMs(100);
    poll();
    StepMs(100);
    poll();
    EXPECT_EQ(Queued(configQ), 1u);  // the stream answer, a client's
    uint8_t body[64];
    EXPECT_EQ(ReceiveBody(configQ, CFG_REPLY_STREAM_HEADER, body, sizeof body), ssize_t(StreamHeader::kTextBytes));

    // The first poll logged its count at priority 7; the next ones, within a second, did not.
    EXPECT_EQ(Count(logs[0], "took off messages of types no request reads"), 1) << logs[0];
    const std::string first = logs[0].substr(logs[0].find("took off"));
    const int firstCount = std::stoi(first.substr(first.find('(') + 1));
    EXPECT_GE(firstCount, perPoll - 1);
    for (size_t i = 1; i < logs.size(); ++i)
        EXPECT_EQ(Count(logs[i], "took off"), 0) << logs[i];
    // A second later the rest is logged in one line, even with nothing new to take.
    StepMs(1000);
    poll();
    EXPECT_EQ(Count(logs.back(), "took off"), 1) << logs.back();
    const std::string rest = logs.back().substr(logs.back().find("took off"));
    EXPECT_EQ(firstCount + std::stoi(rest.substr(rest.find('(') + 1)), flood);
    StepMs(1000);
    poll();
    EXPECT_EQ(Count(logs.back(), "took off"), 0) << logs.back();
}

// A text longer than its parameter's limit (the one the panel item edits to) is refused with the
// error answer and stores nothing; one at the limit is stored.
TEST_F(CfgMgrQueues, StreamSetOfATextBeyondItsParametersLimitGetsTheErrorAnswerAndStoresNothing)
{
    constexpr eParam_t kGroups = 0x50030000;
    struct Case {
        eParam_t param;
        size_t length;
        bool stored;
    };
    const Case cases[] = {
        {kSysName, 20, true},    {kSysName, 21, false}, {kSysName, 100, false},
        {kSysName, 8100, false}, {kGroups, 256, true},  {kGroups, 257, false},
    };
    ASSERT_EQ(GetParamMaximum(kSysName), 20);
    ASSERT_EQ(GetParamMaximum(kGroups), 256);
    uint32_t requestID = 40;
    for (const Case& c : cases) {
        std::string before;
        Active().GetParam(c.param, before);
        manager->ClearDirty();
        const std::string text(c.length, char('a' + requestID % 26));
        IPCSerializer writer(kFormatMessageQueue, configQ);
        StringValue value(0, c.param, 11, text);
        StreamHeader h;
        h.mtype = CFG_REQUEST_STREAM_SET_HEADER;
        h.requestID = ++requestID;
        ASSERT_TRUE(writer.Write(&h, &value)) << c.length;
        testing::internal::CaptureStderr();
        testing::internal::CaptureStdout();
        int changed = 0;
        manager->ProcessRemoteRequests(&changed);
        testing::internal::GetCapturedStdout();
        const std::string log = testing::internal::GetCapturedStderr();
        std::string after;
        Active().GetParam(c.param, after);
        uint8_t body[64];
        const ssize_t answer = ReceiveBody(configQ, CFG_REPLY_STREAM_HEADER, body, sizeof body);
        if (c.stored) {
            EXPECT_EQ(after, text) << c.length;
            EXPECT_EQ(changed, 1) << c.length;
            EXPECT_LT(answer, 0) << c.length;  // a stored set is not answered
            continue;
        }
        EXPECT_EQ(after, before) << c.length;
        EXPECT_EQ(changed, 0) << c.length;
        EXPECT_EQ(manager->IsSavePending(), 0) << c.length;
        EXPECT_THAT(log, HasSubstr("text longer than the parameter's limit")) << c.length;
        ASSERT_EQ(answer, ssize_t(StreamHeader::kTextBytes)) << c.length;
        StreamHeader error;
        error.DecodeText(body);
        EXPECT_EQ(error.requestID, requestID) << c.length;
        EXPECT_EQ(error.Length, 0u) << c.length;
        EXPECT_EQ(error.Format, uint32_t(kFormatMessageQueue)) << c.length;
        EXPECT_EQ(Queued(configQ), 0u) << c.length;
    }
}
