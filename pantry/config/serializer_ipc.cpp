#include "pantry/config/serializer_ipc.h"

#include "pantry/config/config_value.h"
#include "pantry/config/serializer_ipc_policy.h"
#include "pantry/queue/cfgmgr_messages.h"
#include "platform/clock.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <vector>

namespace {

constexpr uint64_t kNsPerMs = 1000000u;

// Where the two sends are named in the log.
constexpr const char* kHeaderSendLocation = "serializer_ipc.cpp:54";
constexpr const char* kPayloadSendLocation = "serializer_ipc.cpp:107";

// A message's text in memory (after a word for the type), cleared when it goes. The queue I/O
// itself is the protocol's (pantry/queue/cfgmgr_messages.h).
class MessageBuffer {
public:
    explicit MessageBuffer(size_t textBytes)
        : _words((sizeof(long) + textBytes + sizeof(long) - 1) / sizeof(long) + 1, 0)
    {}
    ~MessageBuffer() { std::fill(_words.begin(), _words.end(), 0); }
    char* Text() { return reinterpret_cast<char*>(_words.data() + 1); }

private:
    std::vector<long> _words;
};

bool IsUsableType(long type) { return type > 0 && type < LONG_MAX; }

// One poll of a queue for a message of one type, bounded by kPollLimitMs. Returns the text bytes
// received, or -1 when nothing came (in time, or at all for a single attempt) or the queue failed.
ssize_t Poll(int msqid, MessageBuffer& buffer, size_t textBytes, long type, bool wait, uint64_t maxBackoffNs,
             const char* what)
{
    // The sender is another program: in lockstep its pace takes no simulated time (CPeerWait).
    plat::CPeerWait limit(IPCDeSerializer::kPollLimitMs * kNsPerMs + 1);  // over the limit, not at it
    for (unsigned attempt = 1;; ++attempt) {
        ssize_t n = cfgmsg::ReceiveBody(msqid, type, reinterpret_cast<uint8_t*>(buffer.Text()), textBytes);
        if (n >= 0)
            return n;
        if (errno != ENOMSG && errno != EINTR) {
            std::fprintf(stderr, "IPCDeSerializer::Read() - msgrcv() of the %s (type %ld) failed: %s\n", what, type,
                         std::strerror(errno));
            return -1;
        }
        if (!wait)
            return -1;
        if (limit.Expired()) {
            std::fprintf(stderr, "IPCDeSerializer::Read() - no %s (type %ld) within %llu ms\n", what, type,
                         static_cast<unsigned long long>(IPCDeSerializer::kPollLimitMs));
            return -1;
        }
        limit.Pause(std::min(IPCBackoffNs(attempt), maxBackoffNs));
    }
}

}  // namespace

uint64_t IPCBackoffNs(unsigned attempt)
{
    uint64_t ns = 10;
    for (unsigned k = 2; k <= attempt && k <= 11; ++k)
        ns *= k;
    return ns;
}

void StreamHeader::EncodeText(uint8_t* out) const
{
    const uint32_t words[6] = {requestID, Length, Format, stampSec, stampUsec, reserved};
    for (size_t i = 0; i < 6; ++i)
        PutBigEndian32(out + 4 * i, words[i]);
}

void StreamHeader::DecodeText(const uint8_t* in)
{
    requestID = GetBigEndian32(in);
    Length = GetBigEndian32(in + 4);
    Format = GetBigEndian32(in + 8);
    stampSec = GetBigEndian32(in + 12);
    stampUsec = GetBigEndian32(in + 16);
    reserved = GetBigEndian32(in + 20);
}

size_t IPCMaxMessageText(int msqid) { return cfgmsg::MaxBodyBytes(msqid); }

bool IPCSendStreamHeader(int msqid, const StreamHeader& header)
{
    if (!IsUsableType(header.mtype)) {
        errno = EINVAL;
        return false;
    }
    MessageBuffer msg(StreamHeader::kTextBytes);
    header.EncodeText(reinterpret_cast<uint8_t*>(msg.Text()));
    return cfgmsg::SendBody(msqid, header.mtype, reinterpret_cast<const uint8_t*>(msg.Text()),
                            StreamHeader::kTextBytes);
}

// ---- IPCSerializer ---------------------------------------------------------------------------

bool IPCSerializer::Write(StreamHeader* header, Serializable* object)
{
    if (header == nullptr || object == nullptr) {
        ipcpolicy::ReportUnsendable("IPCSerializer::Write() called without a header or an object");
        return false;
    }
    if (!IsUsableType(header->mtype)) {
        ipcpolicy::ReportUnsendable("IPCSerializer::Write() - invalid message type");
        return false;
    }
    const int32_t size = MemorySerializerSizer::GetSize(object, this);
    if (size <= 0) {
        ipcpolicy::ReportUnsendable("Invalid length returned from MemorySerializerSizer::GetSize");
        return false;
    }
    const size_t textBytes = size_t(size) + 4;  // request word and object: Length - 4
    if (textBytes > IPCMaxMessageText(msqid)) {
        ipcpolicy::ReportUnsendable("IPCSerializer::Write() - object too large for one queue message");
        return false;
    }
    header->Length = uint32_t(size) + 8;
    header->Format = kFormatMessageQueue;

    // Build the payload first, so that nothing is sent for an object that cannot be encoded.
    MessageBuffer payload(textBytes);
    PutBigEndian32(reinterpret_cast<unsigned char*>(payload.Text()), header->requestID);
    SetFileStart(payload.Text());
    SetFileEnd(payload.Text() + textBytes);
    SetPos(payload.Text() + 4);
    const bool encoded = MemorySerializer::Write(std::string("Serializable"), object);
    // The buffer goes away with this call; leave no cursor pointing into it.
    SetFileStart(nullptr);
    SetFileEnd(nullptr);
    SetPos(nullptr);
    if (!encoded) {
        ipcpolicy::ReportUnsendable("IPCSerializer::Write() - the object could not be encoded");
        return false;
    }

    if (!IPCSendStreamHeader(msqid, *header)) {
        ipcpolicy::ReportSendFailure(errno, kHeaderSendLocation);
        return false;
    }
    if (!cfgmsg::SendBody(msqid, header->mtype + 1, reinterpret_cast<const uint8_t*>(payload.Text()), textBytes)) {
        ipcpolicy::ReportSendFailure(errno, kPayloadSendLocation);
        return false;
    }
    return true;
}

// ---- IPCDeSerializer -------------------------------------------------------------------------

bool IPCDeSerializer::Read(Serializable*& record)
{
    record = nullptr;
    return false;
}

bool IPCDeSerializer::IsAcceptableLength(uint32_t length, size_t maxText)
{
    return length >= StreamHeader::kMinLength && size_t(length) - 4 <= maxText;
}

Serializable* IPCDeSerializer::DecodePayload(char* text, size_t textBytes)
{
    if (text == nullptr || textBytes < 4)
        return nullptr;
    SetFileStart(text);
    SetFileEnd(text + textBytes);
    SetPos(text + 4);  // behind the request word
    Serializable* object = nullptr;
    if (!MemoryDeSerializer::Read(std::string("Serializable"), object)) {
        delete object;
        object = nullptr;
    }
    SetFileStart(nullptr);
    SetFileEnd(nullptr);
    SetPos(nullptr);
    return object;
}

Serializable* IPCDeSerializer::Read(StreamHeader* header, bool wait)
{
    headerReceived = false;
    if (header == nullptr || !IsUsableType(header->mtype))
        return nullptr;
    const long type = header->mtype;

    MessageBuffer headerMsg(StreamHeader::kTextBytes);
    if (Poll(msqid, headerMsg, StreamHeader::kTextBytes, type, wait, maxBackoffNs, "stream header") < 0)
        return nullptr;
    headerReceived = true;
    // A shorter header leaves the rest of the zero-filled text zero; a longer one was cut.
    header->DecodeText(reinterpret_cast<const uint8_t*>(headerMsg.Text()));

    if (header->Length == 0)
        return nullptr;  // the peer has no value to send
    const size_t maxText = IPCMaxMessageText(msqid);
    if (!IsAcceptableLength(header->Length, maxText)) {
        std::fprintf(stderr, "IPCDeSerializer::Read() - invalid stream length %u in header type %ld (8 to %zu)\n",
                     header->Length, type, maxText + 4);
        return nullptr;
    }

    const size_t textBytes = size_t(header->Length) - 4;
    MessageBuffer payload(textBytes);
    if (Poll(msqid, payload, textBytes, type + 1, true, maxBackoffNs, "stream payload") < 0)
        return nullptr;
    return DecodePayload(payload.Text(), textBytes);
}
