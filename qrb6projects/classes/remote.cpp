// The remote register protocol: packets, transport, request functions and the root card class's
// remote operations.
#include "qrb6projects/classes/remote.h"

#include "platform/clock.h"
#include "qrb6projects/classes/driverinterface.h"

#include <fcntl.h>
#include <netdb.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>
#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <functional>
#include <new>
#include <string>

namespace {

// Types 0 to 3 carry the same texts in both versions.
constexpr const char* kDiscoveryQueryTag = "KX9 nub discover query";  // 22 characters
constexpr const char* kDiscoveryReplyTag = "KX9 nub answering.";      // 18 characters
constexpr const char* kOpenQueryTag = "KX9 nub open a board";
constexpr const char* kOpenReplyTag = "KX9 nub board opened";

// Tags indexed by packet type, so the table's order is the type numbering; a version-2 packet
// carries the tag and its terminating zero as the start of its data, and a type at or past
// kNubPacketTypeCount has no tag, which GetNubPacketTag reports as nullptr.
const char* const kTagsV2[kNubPacketTypeCount] = {
    kDiscoveryQueryTag, kDiscoveryReplyTag, kOpenQueryTag, kOpenReplyTag, "Read1Q",  "Read1R",  "Write1Q", "Write1R",
    "GetACQ",           "GetACR",           "WaitIntQ",    "WaitIntR",    "GetBFIQ", "GetBFIR", "DLTPQ",   "DLTPR",
    "ReadMQ",           "ReadMR",           "GetDVQ",      "GetDVR",      "ACCtrlQ", "ACCtrlR",
};

// Same type order as the version-2 table, with long sentences; because the tag is counted in the
// data length, a version-1 packet leaves that much less room for its payload under
// kNubMaxDataLength.
const char* const kTagsV1[kNubPacketTypeCount] = {
    kDiscoveryQueryTag,
    kDiscoveryReplyTag,
    kOpenQueryTag,
    kOpenReplyTag,
    "Please read one register of the open board and send its value back",
    "Here is the value of the register you asked to read",
    "Please write one register of the open board",
    "The register you asked to write has been written",
    "Please send the status of the frame circulation of one channel",
    "Here is the status of the frame circulation you asked for",
    "Please wait for one interrupt of the open board",
    "The interrupt you asked to wait for has come or the wait has ended",
    "Please send the information record of the loaded FPGA image",
    "Here is the information record of the loaded FPGA image",
    "Please load a test pattern into the frame buffer of the open board",
    "The test pattern you asked for has been loaded",
    "Please read several registers of the open board in one go and send each of them back to me",
    "Here are the values of the registers you asked to read",
    "Please send the version of the driver of the open board",
    "Here is the version of the driver of the open board",
    "Please start, stop, pause, resume or flush the frame circulation of one channel",
    "The frame circulation command you sent has been carried out",
};

// Exchange starts one deadline after the request is sent and uses it for both the header and the
// data, so the whole reply must arrive within this time.
constexpr int kReplyTimeoutMs = 2000;     // one request's reply
// Used only by the multi-register read, whose reply still incomplete at the deadline gives
// kNubNoReply instead of kNubShortReply.
constexpr int kReadMultiTimeoutMs = 750;  // a multi-register read's reply
// Applied to each resolved address in turn, so a host with several addresses can wait this long
// per address.
constexpr int kConnectTimeoutMs = 2000;

// Atomic so that QRB6SetRemotePort and QRB6GetRemotePort may run on different threads; it is read
// at each QRB6ConnectRemote, so a change affects only later connects.
std::atomic<uint16_t> g_remotePort{kNubDefaultPort};

ULWord LoadWord(const uint8_t* p)
{
    // Big-endian load regardless of host order: the bytes 12 34 56 78 give 0x12345678.
    return (ULWord(p[0]) << 24) | (ULWord(p[1]) << 16) | (ULWord(p[2]) << 8) | ULWord(p[3]);
}

// Header words in host order inside the buffer.
ULWord HostWord(const uint8_t* p)
{
    ULWord v;
    // memcpy reads the word whatever the alignment of p, without type-punning the byte buffer.
    std::memcpy(&v, p, 4);
    return v;
}

void SetHostWord(uint8_t* p, ULWord v) { std::memcpy(p, &v, 4); }

ULWord WireType(ULWord version, ULWord type)
{
    // In version 1 the control request and reply travel under the status type numbers; only the
    // header's type word changes, the tag still comes from the logical type, so IsNubPacketOfType
    // tells the two apart by tag.
    if (version == 1 && type == kNubAutocirculateControlQuery)
        return kNubAutocirculateStatusQuery;
    if (version == 1 && type == kNubAutocirculateControlReply)
        return kNubAutocirculateStatusReply;
    return type;
}

// Milliseconds left until the deadline (monotonic clock), 0 when it has passed.
int RemainingMs(uint64_t deadlineNs)
{
    const uint64_t now = plat::MonotonicNs();
    if (now >= deadlineNs)
        return 0;
    // Rounded up so that any time left gives at least 1 ms: 1.5 ms left becomes 2, and 1 ns
    // becomes 1 rather than 0, which the caller would read as timed out.
    const uint64_t ms = (deadlineNs - now + 999999) / 1000000;
    // Capped so the value fits poll's int timeout.
    return ms > 0x7FFFFFFF ? 0x7FFFFFFF : int(ms);
}

enum class RecvEnd { Complete, Closed, TimedOut, Failed };

// Receives exactly `length` bytes unless the peer closes, the deadline passes or an error occurs.
RecvEnd ReceiveExact(int socket, uint8_t* buffer, size_t length, uint64_t deadlineNs, size_t* got)
{
    *got = 0;
    // The remaining time is recomputed each round, so retries after EINTR or partial reads never
    // extend the deadline.
    while (*got < length) {
        const int left = RemainingMs(deadlineNs);
        if (left == 0)
            return RecvEnd::TimedOut;
        struct pollfd p = {socket, POLLIN, 0};
        const int ready = poll(&p, 1, left);
        if (ready < 0) {
            if (errno == EINTR)
                continue;
            return RecvEnd::Failed;
        }
        if (ready == 0)
            return RecvEnd::TimedOut;
        // recv may return fewer bytes than asked; *got accumulates across rounds and keeps the
        // partial count on every early return.
        const ssize_t n = recv(socket, buffer + *got, length - *got, 0);
        if (n < 0) {
            // EAGAIN is retried like EINTR; the next round polls again until the deadline.
            if (errno == EINTR || errno == EAGAIN)
                continue;
            return RecvEnd::Failed;
        }
        // An orderly shutdown by the peer reads as 0 bytes.
        if (n == 0)
            return RecvEnd::Closed;
        *got += size_t(n);
    }
    return RecvEnd::Complete;
}

// Sends a built request and reads its reply into the same packet. On 0, *payload and *payloadSize
// describe the reply's payload, which holds at least minPayload bytes. A reply that has begun but is
// still incomplete when the time limit passes gives incompleteCode.
int Exchange(int socket, NubPacket& packet, ULWord replyType, int mismatchCode, size_t minPayload, int timeoutMs,
             const uint8_t** payload, size_t* payloadSize, int incompleteCode = kNubShortReply)
{
    // Taken before NubPacketHeaderToNetwork rewrites the header in big-endian order, after which
    // DataLength would read the swapped value on a little-endian host.
    const size_t length = kNubHeaderSize + packet.DataLength();
    // Converted in place: the same packet buffer is then overwritten by the reply, so the request
    // is gone after the send.
    NubPacketHeaderToNetwork(packet);
    if (SendAll(socket, packet.bytes, length) != 0)
        return kNubSendFailed;

    const uint64_t deadline = plat::MonotonicNs() + uint64_t(timeoutMs) * 1000000u;
    size_t got = 0;
    RecvEnd end = ReceiveExact(socket, packet.bytes, kNubHeaderSize, deadline, &got);
    if (end == RecvEnd::Failed) {
        std::perror("recvtimeout_sec");
        return kNubReceiveFailed;
    }
    // Nothing at all received: a close gives kNubConnectionClosed, a timeout kNubNoReply.
    if (got == 0)
        return end == RecvEnd::Closed ? kNubConnectionClosed : kNubNoReply;
    // A partial header fails here; if the deadline cut it short the caller's incompleteCode
    // applies, if the peer closed it is kNubShortReply.
    if (!NubPacketHeaderToHost(packet, got))
        return end == RecvEnd::TimedOut ? incompleteCode : kNubShortReply;
    const ULWord dataLength = packet.DataLength();
    // Checked before reading the body, so the data read never goes past the length the protocol
    // allows.
    if (dataLength > kNubMaxDataLength)
        return kNubShortReply;  // not a packet of this protocol
    end = ReceiveExact(socket, packet.bytes + kNubHeaderSize, dataLength, deadline, &got);
    if (end == RecvEnd::Failed) {
        std::perror("recvtimeout_sec");
        return kNubReceiveFailed;
    }
    if (end == RecvEnd::TimedOut)
        return incompleteCode;
    if (end != RecvEnd::Complete)
        return kNubShortReply;

    // Both the wire type and the tag must match the expected reply; a wrong one gives the
    // request's own mismatch code.
    if (!IsNubPacketOfType(packet, replyType))
        return mismatchCode;
    size_t size = 0;
    const uint8_t* p = GetNubPacketPayload(packet, &size);
    // Null means the data holds no zero byte ending the tag.
    if (p == nullptr || size < minPayload)
        return kNubShortReply;
    *payload = p;
    *payloadSize = size;
    return kNubOk;
}

// The reply a request expects: its type, the code of a reply of another type, the least payload it
// must carry, the wait for it, and the code of a reply still incomplete when the wait ends.
struct Reply {
    ULWord type;
    int mismatchCode;
    size_t minPayload;
    // Every request except the multi-register read keeps these two defaults.
    int timeoutMs = kReplyTimeoutMs;
    int incompleteCode = kNubShortReply;
};

// The steps every request shares: no connection, the request of `type` in `version` built with a
// payload of payloadSize bytes that fill writes, the exchange. On kNubOk *reply points at the
// reply's payload in *packet.
int Transact(int socket, ULWord version, ULWord type, ULWord payloadSize, const std::function<void(uint8_t*)>& fill,
             const Reply& expected, std::unique_ptr<NubPacket>* packet, const uint8_t** reply)
{
    // -1 is the no-connection value QRB6ConnectRemote and OpenRemote leave; nothing is built or
    // sent then.
    if (socket == -1)
        return kNubNoConnection;
    uint8_t* q = nullptr;
    *packet = MakeNubPacket(version, type, payloadSize, &q);
    // MakeNubPacket fails for a type without a tag or a payload too large; no bytes are sent.
    if (!*packet)
        return kNubNoPacket;
    // The packet was zeroed, so payload words fill does not write, such as the value slot of a
    // read request, go out as zero.
    fill(q);
    size_t size = 0;
    // The reply overwrites the request in **packet and *reply points into it, so the caller must
    // keep *packet alive while it reads the reply.
    return Exchange(socket, **packet, expected.type, expected.mismatchCode, expected.minPayload, expected.timeoutMs,
                    reply, &size, expected.incompleteCode);
}

// The checks of a reply's words: its status word at statusOffset (0: the remote side failed,
// failedCode, after printing failedFormat with failedArg when it is given), then its handle in word
// 0 (the invalid handle: kNubInvalidHandle, after printing handleMessage when given).
int CheckReply(const uint8_t* r, size_t statusOffset, int failedCode, const char* failedFormat, int failedArg,
               const char* handleMessage)
{
    // Status is tested first, so a reply that both failed and carries the invalid handle gives
    // failedCode.
    if (GetNubWord(r, statusOffset) == 0) {
        if (failedFormat)
            std::printf(failedFormat, failedArg);
        return failedCode;
    }
    if (GetNubWord(r, 0) == kNubInvalidHandleValue) {
        if (handleMessage)
            std::printf("%s", handleMessage);
        return kNubInvalidHandle;
    }
    return kNubOk;
}

}  // namespace

// ---- packet ----

ULWord NubPacket::Version() const { return HostWord(bytes + 0); }
// Header accessors read host order, so they are only meaningful when the header is not between
// NubPacketHeaderToNetwork and NubPacketHeaderToHost.
ULWord NubPacket::Type() const { return HostWord(bytes + 4); }
ULWord NubPacket::DataLength() const { return HostWord(bytes + 8); }

void NubPacket::SetHeader(ULWord version, ULWord type, ULWord dataLength)
{
    SetHostWord(bytes + 0, version);
    SetHostWord(bytes + 4, type);
    SetHostWord(bytes + 8, dataLength);
}

void PutNubWord(uint8_t* payload, size_t offset, ULWord value)
{
    // Big-endian store: 0x12345678 becomes the bytes 12 34 56 78.
    payload[offset] = uint8_t(value >> 24);
    payload[offset + 1] = uint8_t(value >> 16);
    payload[offset + 2] = uint8_t(value >> 8);
    payload[offset + 3] = uint8_t(value);
}

ULWord GetNubWord(const uint8_t* payload, size_t offset) { return LoadWord(payload + offset); }

const char* GetNubPacketTag(ULWord version, ULWord type)
{
    if (type >= kNubPacketTypeCount)
        return nullptr;
    // Every version other than 1 uses the short version-2 tags.
    return version == 1 ? kTagsV1[type] : kTagsV2[type];
}

std::unique_ptr<NubPacket> MakeNubPacket(ULWord version, ULWord type, ULWord payloadSize, uint8_t** payloadOut)
{
    const char* tag = GetNubPacketTag(version, type);
    if (tag == nullptr)
        return nullptr;
    const size_t tagBytes = std::strlen(tag) + 1;
    // The first test keeps the sum from wrapping where size_t is 32 bits.
    if (payloadSize > kNubMaxDataLength || tagBytes + payloadSize > kNubMaxDataLength)
        return nullptr;
    // nothrow gives null on allocation failure instead of an exception, reported like the other
    // failures.
    std::unique_ptr<NubPacket> packet(new (std::nothrow) NubPacket);
    if (!packet)
        return nullptr;
    std::memset(packet->bytes, 0, sizeof packet->bytes);
    // The data length counts the tag with its zero plus the payload: the version-2 Read1Q tag
    // takes 7 bytes, so a 24-byte payload gives 31.
    packet->SetHeader(version, WireType(version, type), ULWord(tagBytes + payloadSize));
    std::memcpy(packet->bytes + kNubHeaderSize, tag, tagBytes);
    if (payloadOut)
        *payloadOut = packet->bytes + kNubHeaderSize + tagBytes;
    return packet;
}

uint8_t* GetNubPacketPayload(NubPacket& packet, size_t* payloadSize)
{
    // Clamped so a corrupt length cannot make the tag search run past the largest data.
    const size_t dataLength = std::min<size_t>(packet.DataLength(), kNubMaxDataLength);
    // The payload starts just after the first zero byte, the tag's terminator.
    const void* nul = std::memchr(packet.bytes + kNubHeaderSize, 0, dataLength);
    if (nul == nullptr)
        return nullptr;
    uint8_t* payload = static_cast<uint8_t*>(const_cast<void*>(nul)) + 1;
    if (payloadSize)
        *payloadSize = dataLength - size_t(payload - (packet.bytes + kNubHeaderSize));
    return payload;
}

bool NubPacketHeaderToNetwork(NubPacket& packet)
{
    // All three words are read in host order before any is rewritten; converting twice would swap
    // them back on a little-endian host. The result is always true.
    const ULWord version = packet.Version(), type = packet.Type(), length = packet.DataLength();
    PutNubWord(packet.bytes, 0, version);
    PutNubWord(packet.bytes, 4, type);
    PutNubWord(packet.bytes, 8, length);
    return true;
}

bool NubPacketHeaderToHost(NubPacket& packet, size_t received)
{
    // On false the header bytes are left as received.
    if (received < kNubHeaderSize)
        return false;
    packet.SetHeader(LoadWord(packet.bytes), LoadWord(packet.bytes + 4), LoadWord(packet.bytes + 8));
    return true;
}

bool IsNubPacketOfType(const NubPacket& packet, ULWord type)
{
    const ULWord version = packet.Version();
    const char* tag = GetNubPacketTag(version, type);
    // The type must be the wire form of the expected type for the packet's own version, so a reply
    // can come back in the version it was sent in.
    if (tag == nullptr || packet.Type() != WireType(version, type))
        return false;
    // The whole tag with its terminating zero, within the data the packet announces.
    const size_t tagBytes = std::strlen(tag) + 1;
    // The announced length must hold the whole tag and stay within the protocol limit before the
    // tag is compared.
    return packet.DataLength() >= tagBytes && packet.DataLength() <= kNubMaxDataLength &&
           std::memcmp(packet.bytes + kNubHeaderSize, tag, tagBytes) == 0;
}

// ---- transport ----

void QRB6SetRemotePort(uint16_t port) { g_remotePort.store(port); }
uint16_t QRB6GetRemotePort() { return g_remotePort.load(); }

int QRB6ConnectRemote(const char* hostName, int* socketOut)
{
    *socketOut = -1;
    struct addrinfo hints;
    std::memset(&hints, 0, sizeof hints);
    // AF_UNSPEC lets getaddrinfo return both IPv4 and IPv6 addresses.
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    const std::string port = std::to_string(QRB6GetRemotePort());
    struct addrinfo* list = nullptr;
    const int rc = getaddrinfo(hostName, port.c_str(), &hints, &list);
    // A lookup that succeeds but returns no address also fails here.
    if (rc != 0 || list == nullptr) {
        std::fprintf(stderr, "gethostbyname: %s\n", gai_strerror(rc));
        return -1;
    }
    int result = -1;
    // Addresses are tried in order until one connects; result becomes 0 then and ends the loop.
    for (struct addrinfo* a = list; a != nullptr && result != 0; a = a->ai_next) {
        // Non-blocking so that connect returns EINPROGRESS and its wait can be bounded by poll.
        const int s = socket(a->ai_family, a->ai_socktype | SOCK_CLOEXEC | SOCK_NONBLOCK, a->ai_protocol);
        if (s < 0) {
            std::perror("socket");
            continue;
        }
        // The connect waits at most the reply time limit, so an absent unit cannot hold the caller.
        int err = 0;
        if (connect(s, a->ai_addr, a->ai_addrlen) != 0) {
            err = errno;
            if (err == EINPROGRESS) {
                struct pollfd p = {s, POLLOUT, 0};
                int ready;
                do {
                    // An interrupted poll restarts with the full connect time again.
                    ready = poll(&p, 1, kConnectTimeoutMs);
                } while (ready < 0 && errno == EINTR);
                socklen_t len = sizeof err;
                // SO_ERROR yields the connect's own result; a poll timeout becomes ETIMEDOUT, and
                // a poll or getsockopt failure keeps its errno.
                if (ready == 1 && getsockopt(s, SOL_SOCKET, SO_ERROR, &err, &len) == 0)
                    ;  // err holds the connect's outcome
                else
                    err = ready == 0 ? ETIMEDOUT : errno;
            }
        }
        if (err != 0) {
            // Restored so perror prints the connect failure and not a later call's error.
            errno = err;
            std::perror("connect");
            close(s);
            continue;
        }
        const int flags = fcntl(s, F_GETFL);
        // Back to blocking mode; time limits on replies come from poll in ReceiveExact, while
        // sends block.
        fcntl(s, F_SETFL, flags & ~O_NONBLOCK);
        *socketOut = s;
        result = 0;
    }
    freeaddrinfo(list);
    // -1 when every address failed, with *socketOut still -1.
    return result;
}

int SendAll(int socket, const uint8_t* data, size_t length)
{
    size_t sent = 0;
    while (sent < length) {
        // Loops over partial sends; MSG_NOSIGNAL makes a send to a closed peer fail with an error
        // instead of raising SIGPIPE.
        const ssize_t n = send(socket, data + sent, length - sent, MSG_NOSIGNAL);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return -1;
        }
        sent += size_t(n);
    }
    return 0;
}

namespace {

int WaitReadable(int socket, int timeoutMs)
{
    struct pollfd p = {socket, POLLIN, 0};
    int ready;
    do {
        ready = poll(&p, 1, timeoutMs);
    } while (ready < 0 && errno == EINTR);
    if (ready < 0)
        return -1;
    // 0 when readable, -1 on a poll error, -2 on timeout.
    return ready == 0 ? -2 : 0;
}

}  // namespace

int recvtimeout_sec(int socket, void* buffer, size_t length, int seconds)
{
    // A negative time becomes 0, which polls without waiting.
    const int w = WaitReadable(socket, seconds < 0 ? 0 : seconds * 1000);
    // The result is -1 or -2 from the wait, or recv's count, where 0 means the peer closed.
    return w != 0 ? w : int(recv(socket, buffer, length, 0));
}

int recvtimeout_usec(int socket, void* buffer, size_t length, long microseconds)
{
    // Microseconds rounded up to milliseconds: 1500 becomes 2.
    const int w = WaitReadable(socket, microseconds <= 0 ? 0 : int((microseconds + 999) / 1000));
    return w != 0 ? w : int(recv(socket, buffer, length, 0));
}

int recvfromtimeout_sec(int socket, void* buffer, size_t length, int seconds, struct sockaddr* from,
                        unsigned* fromLength)
{
    const int w = WaitReadable(socket, seconds < 0 ? 0 : seconds * 1000);
    if (w != 0)
        return w;
    // The caller's capacity is passed in and the length recvfrom reports is written back; a null
    // fromLength passes no length.
    socklen_t len = fromLength ? socklen_t(*fromLength) : 0;
    const int n = int(recvfrom(socket, buffer, length, 0, from, fromLength ? &len : nullptr));
    if (fromLength)
        *fromLength = unsigned(len);
    return n;
}

// ---- requests ----

int QRB6OpenRemote(int socket, ULWord, ULWord, ULWord boardNumber, ULWord boardType, ULWord* handleOut,
                   ULWord* versionOut)
{
    std::unique_ptr<NubPacket> packet;
    const uint8_t* r = nullptr;
    const int rc = Transact(
        socket, 2, kNubOpenQuery, 12,  // the open always goes in version 2
        [&](uint8_t* q) {
            // Payload words: board number, board type and a zero third word.
            PutNubWord(q, 0, boardNumber);
            PutNubWord(q, 4, boardType);
        },
        {kNubOpenReply, kNubOpenMismatch, 12}, &packet, &r);
    if (rc != kNubOk)
        return rc;
    // The open reply carries the new handle at offset 8, not in word 0, and has no status word;
    // the reply header's version becomes the version used for later requests.
    const ULWord handle = GetNubWord(r, 8);
    if (handle == kNubInvalidHandleValue) {
        std::printf("Got invalid handle on open response.\n");
        return kNubInvalidHandle;
    }
    *handleOut = handle;
    *versionOut = packet->Version();
    return kNubOk;
}

int QRB6ReadRegisterRemote(int socket, ULWord handle, ULWord version, ULWord regNum, ULWord* value, ULWord mask,
                           ULWord shift)
{
    std::unique_ptr<NubPacket> packet;
    const uint8_t* r = nullptr;
    // Request layout: handle, register, value slot left zero, mask, shift, and a status slot at
    // 20.
    int rc = Transact(
        socket, version, kNubReadRegisterQuery, 24,
        [&](uint8_t* q) {
            PutNubWord(q, 0, handle);
            PutNubWord(q, 4, regNum);
            PutNubWord(q, 12, mask);
            PutNubWord(q, 16, shift);
        },
        {kNubReadRegisterReply, kNubReadMismatch, 24}, &packet, &r);
    if (rc == kNubOk)
        rc = CheckReply(r, 20, kNubReadRegisterFailed, nullptr, 0, "Got invalid nub handle back from register read.\n");
    if (rc == kNubOk)
        *value = GetNubWord(r, 8);
    return rc;
}

int QRB6WriteRegisterRemote(int socket, ULWord handle, ULWord version, ULWord regNum, ULWord value, ULWord mask,
                            ULWord shift)
{
    std::unique_ptr<NubPacket> packet;
    const uint8_t* r = nullptr;
    const int rc = Transact(
        socket, version, kNubWriteRegisterQuery, 24,
        [&](uint8_t* q) {
            PutNubWord(q, 0, handle);
            PutNubWord(q, 4, regNum);
            PutNubWord(q, 8, value);
            PutNubWord(q, 12, mask);
            PutNubWord(q, 16, shift);
        },
        {kNubWriteRegisterReply, kNubWriteMismatch, 24}, &packet, &r);
    if (rc != kNubOk)
        return rc;
    // On a remote failure the register number is printed.
    return CheckReply(r, 20, kNubWriteRegisterFailed, "Write Register %d failed on remote side.\n", int(regNum),
                      "Got invalid nub handle back from register write.\n");
}

int QRB6ReadRegisterMultiRemote(int socket, ULWord handle, ULWord version, ULWord count, ULWord* failedRegister,
                                QRB6ReadWriteRegisterSingle entries[])
{
    // 16 bytes of header words plus 16 per entry must fit the data; the check runs only with a
    // connection, since without one Transact returns kNubNoConnection before building anything.
    if (socket != -1 && count > (kNubMaxDataLength - 16) / 16)
        return kNubNoPacket;
    std::unique_ptr<NubPacket> packet;
    const uint8_t* r = nullptr;
    // A reply still incomplete after the wait counts as no reply.
    const int rc = Transact(
        socket, version, kNubReadMultiQuery, 16 + 16 * count,
        [&](uint8_t* q) {
            // Each entry is {register, value slot, mask, shift} from offset 16; the value slot is
            // left zero in the request.
            PutNubWord(q, 0, handle);
            PutNubWord(q, 4, count);
            for (ULWord i = 0; i < count; ++i) {
                PutNubWord(q, 16 + 16 * i, entries[i].registerNumber);
                PutNubWord(q, 16 + 16 * i + 8, entries[i].registerMask);
                PutNubWord(q, 16 + 16 * i + 12, entries[i].registerShift);
            }
        },
        {kNubReadMultiReply, kNubReadMultiMismatch, 16 + 16 * size_t(count), kReadMultiTimeoutMs, kNubNoReply}, &packet,
        &r);
    if (rc != kNubOk)
        return rc;
    // The failed-register word at 12 is reported even when the status says the read failed, so the
    // message below can name it.
    const ULWord failed = GetNubWord(r, 12);
    if (failedRegister)
        *failedRegister = failed;
    const int checked =
        CheckReply(r, 8, kNubReadMultiFailed, "Read register multi failed on remote side on register number %d.\n",
                   int(failed), "Got invalid nub handle back from read reg multi.\n");
    if (checked != kNubOk)
        return checked;
    // Register numbers and values are copied back from the reply; masks and shifts stay as the
    // caller set them.
    for (ULWord i = 0; i < count; ++i) {
        entries[i].registerNumber = GetNubWord(r, 16 + 16 * i);
        entries[i].registerValue = GetNubWord(r, 16 + 16 * i + 4);
    }
    return kNubOk;
}

int QRB6WaitForInterruptRemote(int socket, ULWord handle, ULWord version, ULWord type, ULWord timeout)
{
    std::unique_ptr<NubPacket> packet;
    const uint8_t* r = nullptr;
    // The server waits up to `timeout` ms before it answers.
    const int rc = Transact(
        socket, version, kNubWaitInterruptQuery, 16,
        [&](uint8_t* q) {
            // Layout: handle, a zero word, interrupt type at 8, timeout at 12; the reply needs
            // only handle and status.
            PutNubWord(q, 0, handle);
            PutNubWord(q, 8, type);
            PutNubWord(q, 12, timeout);
        },
        {kNubWaitInterruptReply, kNubWaitInterruptMismatch, 8}, &packet, &r);
    return rc != kNubOk ? rc : CheckReply(r, 4, kNubWaitInterruptFailed, nullptr, 0, nullptr);
}

int QRB6AutoCirculateRemote(int socket, ULWord handle, ULWord version, AUTOCIRCULATE_DATA& data)
{
    // Command 4 asks for status; 1, 2, 3, 6 and 9 are control commands; any other is refused with
    // kNubNoPacket before the connection is checked.
    const ULWord command = data.words[0];
    const bool status = command == 4;
    if (!status && command != 1 && command != 2 && command != 3 && command != 6 && command != 9)
        return kNubNoPacket;
    // Both requests use this fill; data.words[8] goes out at offset 40 only for command 3.
    const auto fill = [&](uint8_t* q) {
        PutNubWord(q, 0, handle);
        PutNubWord(q, 8, command);
        PutNubWord(q, 12, data.words[1]);
        if (command == 3)
            PutNubWord(q, 40, data.words[8]);
    };
    std::unique_ptr<NubPacket> packet;
    const uint8_t* r = nullptr;
    // A control request carries 72 bytes and its reply needs only 8: handle and status.
    if (!status) {
        const int rc = Transact(socket, version, kNubAutocirculateControlQuery, 72, fill,
                                {kNubAutocirculateControlReply, kNubAutocirculateMismatch, 8}, &packet, &r);
        return rc != kNubOk ? rc : CheckReply(r, 4, kNubAutocirculateControlFailed, nullptr, 0, nullptr);
    }
    // A status request carries 104 bytes and its reply must return all 104.
    int rc = Transact(socket, version, kNubAutocirculateStatusQuery, 104, fill,
                      {kNubAutocirculateStatusReply, kNubAutocirculateMismatch, 104}, &packet, &r);
    if (rc == kNubOk)
        rc = CheckReply(r, 4, kNubAutocirculateStatusFailed, "Autocirculate GET failed on remote side.\n", 0, nullptr);
    if (rc != kNubOk)
        return rc;
    // With no status record the reply is still validated but nothing is copied.
    if (AUTOCIRCULATE_STATUS* s = data.status) {
        for (int i = 0; i < 5; ++i)
            s->words[i] = GetNubWord(r, 12 + 4 * size_t(i));
        for (int i = 0; i < 4; ++i)
            s->times[i] = (uint64_t(GetNubWord(r, 32 + 8 * size_t(i))) << 32) | GetNubWord(r, 36 + 8 * size_t(i));
        for (int i = 0; i < 3; ++i)
            s->counts[i] = GetNubWord(r, 64 + 4 * size_t(i));
        s->flags1[0] = GetNubWord(r, 76) != 0;
        s->flags1[1] = GetNubWord(r, 80) != 0;
        // The third flag comes from offset 88; the word at 84 is not read.
        s->flags1[2] = GetNubWord(r, 88) != 0;
        s->flags2[0] = GetNubWord(r, 92) != 0;
        s->flags2[1] = GetNubWord(r, 96) != 0;
        s->flags2[2] = GetNubWord(r, 100) != 0;
    }
    return kNubOk;
}

int QRB6DriverGetBitFileInformationRemote(int socket, ULWord handle, ULWord version, BITFILE_INFO_STRUCT& info,
                                          ULWord bitfileKind)
{
    std::unique_ptr<NubPacket> packet;
    const uint8_t* r = nullptr;
    // A 1036-byte request; the reply must hold 12 bytes of words plus the 68 record bytes read
    // below.
    int rc = Transact(
        socket, version, kNubBitfileInfoQuery, 1036,
        [&](uint8_t* q) {
            PutNubWord(q, 0, handle);
            PutNubWord(q, 8, bitfileKind);
        },
        {kNubBitfileInfoReply, kNubBitfileInfoMismatch, 12 + 68}, &packet, &r);
    if (rc == kNubOk)
        rc =
            CheckReply(r, 4, kNubBitfileInfoFailed, nullptr, 0, "Got invalid nub handle back from get bitfile info.\n");
    if (rc != kNubOk)
        return rc;
    // The record starts after handle, status and one more word; only its fields through
    // bitFileType are filled, the reserved ones are left as they were.
    const uint8_t* record = r + 12;
    info.reserved0 = GetNubWord(record, 0);
    info.structVersion = GetNubWord(record, 4);
    info.structSize = GetNubWord(record, 8);
    info.numBytes = GetNubWord(record, 12);
    // Strings are copied as 16 raw bytes each, with no terminator added.
    std::memcpy(info.dateStr, record + 16, 16);
    std::memcpy(info.timeStr, record + 32, 16);
    std::memcpy(info.designNameStr, record + 48, 16);
    info.bitFileType = GetNubWord(record, 64);
    return kNubOk;
}

int QRB6DownloadTestPatternRemote(int socket, ULWord handle, ULWord version, const ULWord words[5])
{
    std::unique_ptr<NubPacket> packet;
    const uint8_t* r = nullptr;
    const int rc = Transact(
        socket, version, kNubTestPatternQuery, 28,
        [&](uint8_t* q) {
            PutNubWord(q, 0, handle);
            for (int i = 0; i < 5; ++i)
                PutNubWord(q, 8 + 4 * size_t(i), i == 2 ? ULWord(uint16_t(words[i])) : words[i]);
        },
        {kNubTestPatternReply, kNubTestPatternMismatch, 8}, &packet, &r);
    return rc != kNubOk
               ? rc
               : CheckReply(r, 4, kNubTestPatternFailed, "Download test pattern failed on remote side.\n", 0, nullptr);
}

int QRB6GetDriverVersionRemote(int socket, ULWord handle, ULWord version, ULWord* driverVersion)
{
    std::unique_ptr<NubPacket> packet;
    const uint8_t* r = nullptr;
    int rc = Transact(
        socket, version, kNubDriverVersionQuery, 12, [&](uint8_t* q) { PutNubWord(q, 0, handle); },
        {kNubDriverVersionReply, kNubDriverVersionMismatch, 12}, &packet, &r);
    if (rc == kNubOk)
        rc = CheckReply(r, 4, kNubDriverVersionFailed, "Get driver version failed on remote side.\n", 0,
                        "Got invalid nub handle back from get driver version.\n");
    // The version the remote driver reports, at offset 8.
    if (rc == kNubOk)
        *driverVersion = GetNubWord(r, 8);
    return rc;
}

// ---- discovery records ----

void DumpDiscoveryPacket(const NubPacket& packet, bool withBoards)
{
    std::printf("Discovery Packet Dump\n");
    std::printf("Protocol Version = %d\n", int(packet.Version()));
    std::printf("pktType = %d\n", int(packet.Type()));
    std::printf("dataLength = %d\n", int(packet.DataLength()));
    std::printf("Payload:\n");
    const size_t dataLength = std::min<size_t>(packet.DataLength(), kNubMaxDataLength);
    const uint8_t* data = packet.bytes + kNubHeaderSize;
    const void* nul = std::memchr(data, 0, dataLength);
    // Without a zero byte the whole data prints as the tag and no boards are dumped.
    const size_t tagLength = nul ? size_t(static_cast<const uint8_t*>(nul) - data) : dataLength;
    std::printf("[%.*s]\n", int(tagLength), reinterpret_cast<const char*>(data));
    // Boards follow only a discovery reply whose tag is terminated.
    if (withBoards && packet.Type() == kNubDiscoveryReply && nul)
        DumpDiscoveryBoards(data + tagLength + 1, dataLength - tagLength - 1);
}

void DumpDiscoveryBoards(const uint8_t* record, size_t size)
{
    if (size < 4)
        return;
    // Layout: a board count, then 44-byte entries of number, type, ID and a 32-byte description at
    // 12.
    const ULWord numBoards = GetNubWord(record, 0);
    std::printf("numBoards: %d\n", int(numBoards));
    // At most 16 entries are printed, and an entry that would run past size ends the dump.
    for (ULWord i = 0; i < numBoards && i < 16; ++i) {
        const size_t at = 4 + 44 * size_t(i);
        if (at + 44 > size)
            break;
        std::printf("Board[%d]: boardNumber = %d, boardType = %d, boardID = 0x%08X", int(i),
                    int(GetNubWord(record, at)), int(GetNubWord(record, at + 4)), unsigned(GetNubWord(record, at + 8)));
        const char* desc = reinterpret_cast<const char*>(record + at + 12);
        // strnlen bounds the description to 32 bytes even when it has no terminator.
        std::printf("\tDesc: [%.*s]\n", int(strnlen(desc, 32)), desc);
    }
}

// ---- the root card class's remote operations ----

bool CQRB6DriverInterface::OpenRemote(UWord boardNumber, bool, UWord boardType, const char* hostName)
{
    // An empty or null host name closes any connection and fails; _remoteHandle is not cleared, so
    // later requests reach Transact and return kNubNoConnection.
    if (hostName == nullptr || hostName[0] == '\0') {
        if (_remoteSocket != -1)
            close(_remoteSocket);
        _remoteSocket = -1;
        return false;
    }
    // A new connection is made only with no socket or a different host; the same host reuses the
    // socket and only the open request is sent again.
    if (_remoteSocket == -1 || _hostName != hostName) {
        if (_remoteSocket != -1)
            close(_remoteSocket);
        _remoteSocket = -1;
        int s = -1;
        if (QRB6ConnectRemote(hostName, &s) != 0) {
            if (s != -1)
                close(s);
            return false;
        }
        _remoteSocket = s;
        _hostName = hostName;
    }
    ULWord handle = kNubInvalidHandleValue;
    ULWord version = 0;
    // The invalid handle and the 2 fill the two parameters QRB6OpenRemote ignores.
    const int rc = QRB6OpenRemote(_remoteSocket, kNubInvalidHandleValue, 2, boardNumber, boardType, &handle, &version);
    if (rc == kNubOk) {
        _remoteHandle = int(handle);
        _nubProtocolVersion = version;
        return true;
    }
    // Only a closed connection drops the socket; after other failures it is kept so a later
    // OpenRemote to the same host reuses it.
    if (rc == kNubConnectionClosed) {
        close(_remoteSocket);
        _remoteSocket = -1;
    }
    _remoteHandle = -1;
    return false;
}

bool CQRB6DriverInterface::ReadRegister(ULWord regNum, ULWord* value, ULWord mask, ULWord shift)
{
    // Every accessor needs the handle from a successful OpenRemote; without one it fails without
    // any traffic.
    if (_remoteHandle == -1)
        return false;
    return QRB6ReadRegisterRemote(_remoteSocket, ULWord(_remoteHandle), _nubProtocolVersion, regNum, value, mask,
                                  shift) == kNubOk;
}

bool CQRB6DriverInterface::WriteRegister(ULWord regNum, ULWord value, ULWord mask, ULWord shift)
{
    if (_remoteHandle == -1)
        return false;
    return QRB6WriteRegisterRemote(_remoteSocket, ULWord(_remoteHandle), _nubProtocolVersion, regNum, value, mask,
                                   shift) == kNubOk;
}

bool CQRB6DriverInterface::ReadRegisterMulti(ULWord numRegs, ULWord* whichRegisterFailed,
                                             QRB6ReadWriteRegisterSingle aRegs[])
{
    if (_remoteHandle != -1)
        return QRB6ReadRegisterMultiRemote(_remoteSocket, ULWord(_remoteHandle), _nubProtocolVersion, numRegs,
                                           whichRegisterFailed, aRegs) == kNubOk;
    // Without a remote board the entries are read one by one through the class's own ReadRegister.
    for (ULWord i = 0; i < numRegs; ++i) {
        // ReadRegister itself fails with no handle, so this loop stops at the first entry and
        // reports its register number; with numRegs 0 it returns true.
        if (!ReadRegister(aRegs[i].registerNumber, &aRegs[i].registerValue, aRegs[i].registerMask,
                          aRegs[i].registerShift)) {
            if (whichRegisterFailed)
                *whichRegisterFailed = aRegs[i].registerNumber;
            return false;
        }
    }
    return true;
}

bool CQRB6DriverInterface::WaitForInterrupt(_INTERRUPT_ENUMS_ type, ULWord timeout)
{
    if (_remoteHandle == -1)
        return false;
    return QRB6WaitForInterruptRemote(_remoteSocket, ULWord(_remoteHandle), _nubProtocolVersion, type, timeout) ==
           kNubOk;
}

bool CQRB6DriverInterface::AutoCirculate(AUTOCIRCULATE_DATA& data)
{
    if (_remoteHandle == -1)
        return false;
    return QRB6AutoCirculateRemote(_remoteSocket, ULWord(_remoteHandle), _nubProtocolVersion, data) == kNubOk;
}

bool CQRB6DriverInterface::DriverGetBitFileInformation(BITFILE_INFO_STRUCT& info, QRB6W4BitFileType kind)
{
    if (_remoteHandle == -1)
        return false;
    // The kind travels as the request word at offset 8.
    return QRB6DriverGetBitFileInformationRemote(_remoteSocket, ULWord(_remoteHandle), _nubProtocolVersion, info,
                                                 kind) == kNubOk;
}

bool CQRB6DriverInterface::GetDriverVersionRemote(ULWord* version)
{
    if (_remoteHandle == -1)
        return false;
    return QRB6GetDriverVersionRemote(_remoteSocket, ULWord(_remoteHandle), _nubProtocolVersion, version) == kNubOk;
}
