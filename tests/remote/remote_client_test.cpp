// The remote register client against a fake remote unit on the loopback interface.
#include "tests/remote/fake_nub_server.h"

#include "qrb6projects/classes/remote.h"
#include "qrb6projects/classes/status.h"

#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>
#include <algorithm>
#include <cstring>

namespace {

using kx9test::FakeNubServer;

TEST(NubPacket, DataLengthLimitVersionOneRenumberingAndWholeTags)
{
    // Tag length including its terminating NUL; the data length plus the tag may reach 8192 and no
    // more, so one byte beyond is refused with a null packet.
    const size_t tag = std::strlen(GetNubPacketTag(2, kNubReadMultiQuery)) + 1;
    EXPECT_NE(MakeNubPacket(2, kNubReadMultiQuery, ULWord(8192 - tag)), nullptr);
    EXPECT_EQ(MakeNubPacket(2, kNubReadMultiQuery, ULWord(8193 - tag)), nullptr);

    uint8_t* payload = nullptr;
    // A version-1 control query travels as type 8 with its tag at byte 64 and the payload right
    // after the tag's NUL.
    auto p = MakeNubPacket(1, kNubAutocirculateControlQuery, 72, &payload);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->Type(), 8u);
    EXPECT_STREQ(reinterpret_cast<const char*>(p->bytes + 64), GetNubPacketTag(1, kNubAutocirculateControlQuery));
    EXPECT_EQ(payload, p->bytes + 64 + std::strlen(GetNubPacketTag(1, 20)) + 1);
    EXPECT_TRUE(IsNubPacketOfType(*p, kNubAutocirculateControlQuery));
    EXPECT_FALSE(IsNubPacketOfType(*p, kNubAutocirculateStatusQuery));  // same number, other tag

    // A tag that only begins like the expected one is another tag.
    auto r = MakeNubPacket(2, kNubReadRegisterReply, 24);
    EXPECT_TRUE(IsNubPacketOfType(*r, kNubReadRegisterReply));
    r->bytes[64 + 6] = 'X';  // "Read1RX..."
    EXPECT_FALSE(IsNubPacketOfType(*r, kNubReadRegisterReply));

    // The longest version-1 tag has 90 characters.
    size_t longest = 0;
    // Walks every type's version-1 tag.
    for (ULWord type = 0; type < kNubPacketTypeCount; ++type)
        longest = std::max(longest, std::strlen(GetNubPacketTag(1, type)));
    EXPECT_EQ(longest, 90u);

    // Discovery tags have the lengths the discovery datagram relies on.
    EXPECT_EQ(std::strlen(GetNubPacketTag(2, kNubDiscoveryQuery)), 22u);
    EXPECT_EQ(std::strlen(GetNubPacketTag(2, kNubDiscoveryReply)), 18u);
    EXPECT_EQ(std::strlen(GetNubPacketTag(1, kNubDiscoveryReply)), 18u);
}

// Start points the client at the fake server's ephemeral port; TearDown restores the default port
// so later tests do not dial a port that is gone.
class RemoteUnit : public ::testing::Test {
protected:
    void Start(const FakeNubServer::Options& options)
    {
        server = std::make_unique<FakeNubServer>(options);
        // Port 0 means the fake server could not listen.
        ASSERT_NE(server->Port(), 0);
        QRB6SetRemotePort(server->Port());
    }
    void TearDown() override { QRB6SetRemotePort(kNubDefaultPort); }

    std::unique_ptr<FakeNubServer> server;
};

TEST_F(RemoteUnit, StatusObjectOpensTheBoardAndReadsTheSerialNumber)
{
    Start({});
    CQRB6Status s(0, false, 64, "127.0.0.1");
    ASSERT_TRUE(s.BoardOpened());
    EXPECT_EQ(s.GetNubProtocolVersion(), 2u);
    std::string serial;
    EXPECT_TRUE(s.GetSerialNumberString(serial));
    // The fake's default serial words give this text; the trailing space is one of the eight
    // characters.
    EXPECT_EQ(serial, "ENG0007 ");
    std::string version;
    s.GetDriverVersionString(version);
    // The fake's default driver word 0x0523 gives this text, the same as in the DriverVersionTexts
    // table.
    EXPECT_EQ(version, "2.3.5");

    const auto seen = server->Requests();
    // The open, the serial reads and the driver-version query make at least four requests, with
    // the open first and the driver version last.
    ASSERT_GE(seen.size(), 4u);
    EXPECT_EQ(seen[0].type, ULWord(kNubOpenQuery));
    EXPECT_EQ(seen.back().type, ULWord(kNubDriverVersionQuery));
    for (const auto& r : seen) {
        EXPECT_EQ(r.version, 2u);
        EXPECT_TRUE(r.tagMatched);
    }
    // A second open to the same host keeps the connection (the server serves one at a time).
    EXPECT_TRUE(s.OpenRemote(0, false, 64, "127.0.0.1"));
    EXPECT_TRUE(s.Close());
    EXPECT_FALSE(s.BoardOpened());
}

TEST_F(RemoteUnit, AVersionOneOpenReplySwitchesTheConnectionToVersionOne)
{
    FakeNubServer::Options o;
    // The fake answers the open in version 1, and every later request on the connection must
    // follow it.
    o.openVersion = 1;
    Start(o);
    CQRB6Status s(0, false, 64, "127.0.0.1");
    ASSERT_TRUE(s.BoardOpened());
    EXPECT_EQ(s.GetNubProtocolVersion(), 1u);
    std::string serial;
    EXPECT_TRUE(s.GetSerialNumberString(serial));
    EXPECT_EQ(serial, "ENG0007 ");
    const auto seen = server->Requests();
    // The open plus the serial reads make at least three requests.
    ASSERT_GE(seen.size(), 3u);
    EXPECT_EQ(seen[0].version, 2u);  // the open always goes in version 2
    for (size_t i = 1; i < seen.size(); ++i) {
        EXPECT_EQ(seen[i].version, 1u);
        EXPECT_TRUE(seen[i].tagMatched);
    }
}

TEST_F(RemoteUnit, RegisterReadRepliesAreFramedAndChecked)
{
    using Reads = FakeNubServer::Reads;
    const struct {
        Reads reads;
        int code;
    } cases[] = {
        {Reads::Normal, kNubOk},
        {Reads::SplitReply, kNubOk},
        {Reads::ShortReply, kNubShortReply},
        {Reads::OverlongLength, kNubShortReply},
        {Reads::ShortPayload, kNubShortReply},
        {Reads::Closed, kNubConnectionClosed},
        {Reads::WrongTag, kNubReadMismatch},
        {Reads::Refused, kNubReadRegisterFailed},
        {Reads::BadHandle, kNubInvalidHandle},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(int(c.reads));
        FakeNubServer::Options o;
        o.reads = c.reads;
        // Each case gets a fresh server; reset at the end of the loop joins its thread before the
        // next one starts.
        Start(o);
        int sock = -1;
        ASSERT_EQ(QRB6ConnectRemote("127.0.0.1", &sock), 0);
        ULWord handle = 0, version = 0;
        ASSERT_EQ(QRB6OpenRemote(sock, kNubInvalidHandleValue, 2, 0, 64, &handle, &version), kNubOk);
        // 5 is the fake's default handle.
        EXPECT_EQ(handle, 5u);
        ULWord value = 0;
        // Captured only to keep the failure output of the bad cases off the test log.
        testing::internal::CaptureStdout();
        // Register 54 with the full mask and shift 0, so a good reply returns serialLow as it
        // stands.
        EXPECT_EQ(QRB6ReadRegisterRemote(sock, handle, version, 54, &value, 0xFFFFFFFF, 0), c.code);
        testing::internal::GetCapturedStdout();
        if (c.code == kNubOk) {
            EXPECT_EQ(value, 0x30474E45u);
        }
        // Closing first lets Serve's read see the end of the connection, so reset below does not
        // wait for the lifetime.
        close(sock);
        server.reset();
    }
}

TEST_F(RemoteUnit, MultiReadLimitsAndValues)
{
    Start({});
    int sock = -1;
    ASSERT_EQ(QRB6ConnectRemote("127.0.0.1", &sock), 0);
    ULWord handle = 0, version = 0;
    ASSERT_EQ(QRB6OpenRemote(sock, 0, 2, 0, 64, &handle, &version), kNubOk);
    std::vector<QRB6ReadWriteRegisterSingle> entries(511);
    ULWord failed = 0;
    // The fake reads entries at 16 + 16 * i, so 511 entries need 8192 payload bytes, which with
    // the tag exceeds the packet limit and no packet is made.
    EXPECT_EQ(QRB6ReadRegisterMultiRemote(sock, handle, version, 511, &failed, entries.data()), kNubNoPacket);
    for (ULWord i = 0; i < 3; ++i)
        entries[i] = {10 + i, 0, 0xFFFFFFFF, 0};
    EXPECT_EQ(QRB6ReadRegisterMultiRemote(sock, handle, version, 3, &failed, entries.data()), kNubOk);
    EXPECT_EQ(entries[2].registerValue, 36u);
    close(sock);

    // A reply that is still incomplete when the wait ends is no reply.
    FakeNubServer::Options o;
    o.multiReadIncomplete = true;
    // Replaces the first server, whose destructor joins its thread.
    Start(o);
    ASSERT_EQ(QRB6ConnectRemote("127.0.0.1", &sock), 0);
    ASSERT_EQ(QRB6OpenRemote(sock, 0, 2, 0, 64, &handle, &version), kNubOk);
    // The reply lacks its last entry and the connection stays open, so the client's wait ends with
    // no reply.
    EXPECT_EQ(QRB6ReadRegisterMultiRemote(sock, handle, version, 3, &failed, entries.data()), kNubNoReply);
    close(sock);
}

TEST_F(RemoteUnit, NoServerLeavesTheBoardClosed)
{
    // A port that was just free: nothing listens there.
    const int s = socket(AF_INET, SOCK_STREAM, 0);
    // Binding to port 0 and closing right away leaves a port that was free a moment ago and has no
    // listener.
    struct sockaddr_in a = {};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof a;
    ASSERT_EQ(bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
    ASSERT_EQ(getsockname(s, reinterpret_cast<sockaddr*>(&a), &len), 0);
    close(s);
    QRB6SetRemotePort(ntohs(a.sin_port));
    // Swallows the connection failure messages.
    testing::internal::CaptureStderr();
    CQRB6Status st(0, false, 64, "127.0.0.1");
    testing::internal::GetCapturedStderr();
    EXPECT_FALSE(st.BoardOpened());
    ULWord v = 0;
    // Register reads fail on a board that never opened.
    EXPECT_FALSE(st.ReadRegister(0, &v));
}

}  // namespace
