#include "pantry/queue/cfgmgr_messages.h"

#include "platform/clock.h"
#include "platform/paths.h"
#include "platform/queues.h"

#include <fcntl.h>
#include <sys/ipc.h>
#include <sys/msg.h>
#include <unistd.h>
#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <initializer_list>
#include <memory>
#include <vector>

namespace cfgmsg {

namespace {

void PutWords(uint8_t* out, std::initializer_list<uint32_t> words)
{
    for (uint32_t w : words) {
        out[0] = uint8_t(w >> 24);
        out[1] = uint8_t(w >> 16);
        out[2] = uint8_t(w >> 8);
        out[3] = uint8_t(w);
        out += 4;
    }
}

uint32_t Word(const uint8_t* in, size_t index)
{
    const uint8_t* p = in + 4 * index;
    return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | uint32_t(p[3]);
}

constexpr size_t kFallbackMaxBody = 8192;  // the kernel's default limit for one message
constexpr uint64_t kNsPerSecond = 1000000000u;

// Operations that found their queue gone; KeepQueue looks at its queue when this moves.
std::atomic<uint32_t> gLostQueues{0};

// Counts a failed queue operation whose errno says the queue is gone; errno is kept.
void NoteFailure()
{
    if (errno == EIDRM || errno == EINVAL)
        gLostQueues.fetch_add(1, std::memory_order_relaxed);
}

// A System V message: the native long type, then the body. Cleared when it goes.
class MessageBuffer {
public:
    explicit MessageBuffer(size_t bodyBytes) : _bytes(sizeof(long) + bodyBytes, 0) {}
    ~MessageBuffer() { std::fill(_bytes.begin(), _bytes.end(), uint8_t(0)); }
    uint8_t* data() { return _bytes.data(); }

private:
    std::vector<uint8_t> _bytes;
};

template <typename Body>
bool SendTyped(int msqid, long type, const Body& body)
{
    uint8_t bytes[Body::kBytes];
    body.Encode(bytes);
    return SendBody(msqid, type, bytes, sizeof bytes);
}

template <typename Body>
bool ReceiveTyped(int msqid, long type, Body* body)
{
    uint8_t bytes[Body::kBytes];
    if (ReceiveBody(msqid, type, bytes, sizeof bytes) < 0)
        return false;
    *body = Body::Decode(bytes);
    return true;
}

}  // namespace

const char* KeyPath(Queue q)
{
    switch (q) {
        case Queue::ConfigMgr: return "/usr/local/bin/frontd.elf";
        case Queue::WebUI: return "/usr/local/bin/tetherd.elf";
        case Queue::Captioning: return "/usr/local/bin/glossd.elf";
    }
    return "/usr/local/bin/frontd.elf";
}

key_t QueueKey(Queue q) { return plat::QueueKey(KeyPath(q)); }

int OpenQueue(Queue q) { return plat::OpenQueue(KeyPath(q), kQueueMode); }

const char* QueueName(Queue q)
{
    switch (q) {
        case Queue::ConfigMgr: return "ConfigMgrQ";
        case Queue::WebUI: return "WebUIQ";
        case Queue::Captioning: return "CaptioningQ";
    }
    return "ConfigMgrQ";
}

bool RepeatedLine::Due()
{
    const uint64_t now = plat::MonotonicNs();
    if (_printed && now - _lastNs < kNsPerSecond)
        return false;
    _printed = true;
    _lastNs = now;
    return true;
}

uint32_t LostQueueCount() { return gLostQueues.load(std::memory_order_relaxed); }

bool KeepQueue(Queue q, int* id, const char* program, QueueWatch* watch, plat::QueueLockWait lockWait)
{
    const uint64_t now = plat::MonotonicNs();
    const uint32_t lost = LostQueueCount();
    if (watch->looked && lost == watch->lostSeen && now - watch->lastLookNs < kNsPerSecond)
        return !watch->failing;
    watch->looked = true;
    watch->lastLookNs = now;
    watch->lostSeen = lost;
    struct msqid_ds ds {};
    if (*id >= 0 && !watch->failing && (msgctl(*id, IPC_STAT, &ds) == 0 || (errno != EIDRM && errno != EINVAL)))
        return true;
    const int gone = *id;
    const int opened = plat::OpenQueue(KeyPath(q), kQueueMode, lockWait);
    if (opened >= 0) {
        *id = opened;
        watch->failing = false;
        watch->failure.Clear();
        std::fprintf(stderr, "%s: %s was removed; opened it again (queue %d)\n", program, QueueName(q), opened);
        return true;
    }
    const int err = errno;
    watch->failing = true;
    // A lock that was only tried fails with EBUSY while another process holds it (a hung one,
    // or one in the middle of its own open).
    const bool lockBusy = err == EBUSY && lockWait == plat::QueueLockWait::kTry;
    if (watch->failure.Due())
        std::fprintf(stderr, "%s: %s (queue %d) was removed and cannot be opened again: %s\n", program, QueueName(q),
                     gone, lockBusy ? "the queue lock is held by another process of the unit" : std::strerror(err));
    errno = err;
    return false;
}

void SimpleRequest::Encode(uint8_t* out) const { PutWords(out, {configID, paramID, value, requestID, reserved}); }

SimpleRequest SimpleRequest::Decode(const uint8_t* in)
{
    SimpleRequest r;
    r.configID = Word(in, 0);
    r.paramID = Word(in, 1);
    r.value = Word(in, 2);
    r.requestID = Word(in, 3);
    r.reserved = Word(in, 4);
    return r;
}

void Reply::Encode(uint8_t* out) const
{
    PutWords(out, {configID, paramID, value, requestID, stampSec, stampUsec, reserved});
}

Reply Reply::Decode(const uint8_t* in)
{
    Reply r;
    r.configID = Word(in, 0);
    r.paramID = Word(in, 1);
    r.value = Word(in, 2);
    r.requestID = Word(in, 3);
    r.stampSec = Word(in, 4);
    r.stampUsec = Word(in, 5);
    r.reserved = Word(in, 6);
    return r;
}

void PopulateReply::Encode(uint8_t* out) const
{
    PutWords(out, {configID, paramID, paramType, value, minimum, maximum, factoryDefault, requestID, stampSec,
                   stampUsec, reserved});
}

PopulateReply PopulateReply::Decode(const uint8_t* in)
{
    PopulateReply r;
    r.configID = Word(in, 0);
    r.paramID = Word(in, 1);
    r.paramType = Word(in, 2);
    r.value = Word(in, 3);
    r.minimum = Word(in, 4);
    r.maximum = Word(in, 5);
    r.factoryDefault = Word(in, 6);
    r.requestID = Word(in, 7);
    r.stampSec = Word(in, 8);
    r.stampUsec = Word(in, 9);
    r.reserved = Word(in, 10);
    return r;
}

void StreamGetRequest::Encode(uint8_t* out) const
{
    PutWords(out, {requestID, configID, paramID, reserved1, reserved2});
}

StreamGetRequest StreamGetRequest::Decode(const uint8_t* in)
{
    StreamGetRequest r;
    r.requestID = Word(in, 0);
    r.configID = Word(in, 1);
    r.paramID = Word(in, 2);
    r.reserved1 = Word(in, 3);
    r.reserved2 = Word(in, 4);
    return r;
}

void CaptionBroadcast::Encode(uint8_t* out) const
{
    PutWords(out, {configID, paramID, value, reserved[0], reserved[1], reserved[2], reserved[3]});
}

CaptionBroadcast CaptionBroadcast::Decode(const uint8_t* in)
{
    CaptionBroadcast r;
    r.configID = Word(in, 0);
    r.paramID = Word(in, 1);
    r.value = Word(in, 2);
    for (size_t i = 0; i < 4; ++i)
        r.reserved[i] = Word(in, 3 + i);
    return r;
}

bool SendBody(int msqid, long type, const uint8_t* body, size_t bytes)
{
    MessageBuffer msg(bytes);
    std::memcpy(msg.data(), &type, sizeof type);
    if (bytes)
        std::memcpy(msg.data() + sizeof(long), body, bytes);
    if (msgsnd(msqid, msg.data(), bytes, IPC_NOWAIT) == 0)
        return true;
    NoteFailure();
    return false;
}

ssize_t ReceiveBody(int msqid, long type, uint8_t* body, size_t capacity)
{
    MessageBuffer msg(capacity);
    ssize_t n = msgrcv(msqid, msg.data(), capacity, type, IPC_NOWAIT | MSG_NOERROR);
    if (n < 0) {
        NoteFailure();
        return -1;
    }
    // MSG_NOERROR never hands back more than capacity; the rest of the body reads as zeros.
    const size_t got = std::min(size_t(n), capacity);
    std::memcpy(body, msg.data() + sizeof(long), got);
    std::fill(body + got, body + capacity, uint8_t(0));
    return n;
}

bool IsServerRequestType(long type)
{
    switch (type) {
        case CFG_REQUEST_GET_PARAM:
        case CFG_REQUEST_SET_PARAM:
        case CFG_REQUEST_INIT_TO_FACTORY:
        case CFG_REQUEST_ARE_ALL_PARAMS_FACTORY:
        case CFG_REQUEST_IS_PARAM_FACTORY:
        case CFG_REQUEST_DETECT_INPUT:
        case CFG_REQUEST_POPULATE_PARAM:
        case CFG_REQUEST_POPULATE_ALL_PARAMS:
        case CFG_REQUEST_HWOUTPUTFORMAT:
        case CFG_REQUEST_DETECT_REFERENCE:
        case CFG_REQUEST_DETECT_CAPTIONS:
        case CFG_REQUEST_STREAM_GET_PARAM:
        case CFG_REQUEST_STREAM_SET_HEADER:
        case CFG_REQUEST_STREAM_SET_DATA:
        case CFG_REQUEST_SOURCEMEMSAVE_AFV:
        case CFG_REQUEST_RESET_PARAM_TO_FACTORY: return true;
        default: return false;
    }
}

bool IsReadType(Queue q, long type)
{
    switch (q) {
        case Queue::ConfigMgr:
            return IsServerRequestType(type) || type == CFG_REPLY_STREAM_HEADER || type == CFG_REPLY_STREAM_DATA;
        case Queue::WebUI:
            switch (type) {
                case CFG_REPLY_GET_PARAM:
                case CFG_REPLY_ARE_ALL_PARAMS_FACTORY:
                case CFG_REPLY_IS_PARAM_FACTORY:
                case CFG_REPLY_DETECT_INPUT:
                case CFG_REPY_POPULATE_PARAM:
                case CFG_REPLY_HWOUTPUTFORMAT:
                case CFG_REPLY_DETECT_REFERENCE:
                case CFG_REPLY_DETECT_CAPTIONS: return true;
                default: return false;
            }
        case Queue::Captioning:
            return type == CFG_BROADCAST_CONVERSION_CHANGE || type == CFG_BROADCAST_CAPTION_XLATOR_CHANGE;
    }
    return false;
}

namespace {

bool gLookThroughQueue = true;

// Takes messages of exactly this type, all of them unread, while the budget lasts; each message
// taken spends one receive of it (the one that finds none is not counted: it ends the type).
int TakeType(int msqid, long type, int* budget)
{
    long discard[1];
    int taken = 0;
    while (*budget > 0 && msgrcv(msqid, discard, 0, type, IPC_NOWAIT | MSG_NOERROR) >= 0) {
        --*budget;
        ++taken;
    }
    return taken;
}

int SweepTypes(int msqid, bool (*isRead)(long type), int budget)
{
    int taken = 0;
    for (long type = 1; type <= kHighestSweptType && budget > 0; ++type)
        if (!isRead(type))
            taken += TakeType(msqid, type, &budget);
    return taken;
}

}  // namespace

void DrainLooksThroughQueue(bool on) { gLookThroughQueue = on; }

long QueuedMessages(int msqid)
{
    struct msqid_ds ds {};
    if (msgctl(msqid, IPC_STAT, &ds) == 0)
        return long(ds.msg_qnum);
    NoteFailure();
    return -1;
}

int DrainUnreadTypes(int msqid, bool (*isRead)(long type), int budget)
{
    const long queued = isRead == nullptr || budget <= 0 ? 0 : QueuedMessages(msqid);
    if (queued <= 0)
        return 0;
    if (!gLookThroughQueue)
        return SweepTypes(msqid, isRead, budget);
    // A copy of the message at an index shows its type and leaves the queue as it is. The copy
    // needs room for the longest message the system allows.
    struct msginfo info {};
    const int maxText =
        msgctl(0, IPC_INFO, reinterpret_cast<struct msqid_ds*>(&info)) >= 0 && info.msgmax > 0 ? info.msgmax : 8192;
    std::vector<long> copy(1 + (size_t(maxText) + sizeof(long) - 1) / sizeof(long), 0);
    int taken = 0;
    long index = 0;
    while (budget > 0) {
        --budget;
        if (msgrcv(msqid, copy.data(), size_t(maxText), index, IPC_NOWAIT | MSG_COPY | MSG_NOERROR) < 0) {
            if (errno == ENOSYS)
                return taken + SweepTypes(msqid, isRead, budget);
            if (errno == EINVAL && index < queued) {
                ++index;  // longer than the system now allows: it cannot be looked at
                continue;
            }
            break;  // the end of the queue, or the queue is gone
        }
        const long type = copy[0];
        if (isRead(type)) {
            ++index;
            continue;
        }
        // Every message of this type is unread: take them by type. The index stays, as what
        // followed the one taken moves up.
        taken += TakeType(msqid, type, &budget);
    }
    return taken;
}

bool DiscardBody(int msqid, long type, size_t bytes)
{
    MessageBuffer msg(bytes);
    // Without MSG_NOERROR: a longer message is refused (E2BIG) and stays.
    if (msgrcv(msqid, msg.data(), bytes, type, IPC_NOWAIT) >= 0)
        return true;
    NoteFailure();
    return false;
}

size_t MaxBodyBytes(int msqid)
{
    size_t limit = 0;
    struct msginfo info {};
    if (msgctl(0, IPC_INFO, reinterpret_cast<struct msqid_ds*>(&info)) >= 0 && info.msgmax > 0)
        limit = size_t(info.msgmax);
    struct msqid_ds ds {};
    if (msgctl(msqid, IPC_STAT, &ds) == 0 && ds.msg_qbytes > 0)
        limit = limit ? std::min(limit, size_t(ds.msg_qbytes)) : size_t(ds.msg_qbytes);
    return limit ? limit : kFallbackMaxBody;
}

bool TakeBack(int msqid, long type, uint32_t firstWord)
{
    // Every message of the type fits: none is longer than the queue takes in one message, so none
    // is cut.
    const size_t capacity = MaxBodyBytes(msqid);
    MessageBuffer scratch(capacity);
    std::vector<std::unique_ptr<MessageBuffer>> others;  // the others taken off, in order, to queue again
    std::vector<size_t> sizes;
    bool found = false;
    // The queue holds at most `capacity` bytes of bodies of at least 4 bytes each; the bound only
    // ends the loop should another program keep sending while it runs.
    for (size_t looked = 0; looked <= capacity; ++looked) {
        const ssize_t n = msgrcv(msqid, scratch.data(), capacity, type, IPC_NOWAIT);
        if (n < 0) {
            NoteFailure();
            break;
        }
        if (!found && size_t(n) >= 4 && Word(scratch.data() + sizeof(long), 0) == firstWord) {
            found = true;
            if (others.empty())
                return true;  // the first of its type: the others stay where they are
            continue;
        }
        others.push_back(std::make_unique<MessageBuffer>(size_t(n)));
        std::memcpy(others.back()->data(), scratch.data(), sizeof(long) + size_t(n));
        sizes.push_back(size_t(n));
    }
    for (size_t i = 0; i < others.size(); ++i) {
        if (msgsnd(msqid, others[i]->data(), sizes[i], IPC_NOWAIT) != 0) {
            NoteFailure();
            std::fprintf(stderr, "TakeBack: a message of type %ld could not be queued again (queue id %d): %s\n", type,
                         msqid, std::strerror(errno));
        }
    }
    return found;
}

bool Send(int msqid, long type, const SimpleRequest& body) { return SendTyped(msqid, type, body); }
bool Send(int msqid, long type, const Reply& body) { return SendTyped(msqid, type, body); }
bool Send(int msqid, long type, const PopulateReply& body) { return SendTyped(msqid, type, body); }
bool Send(int msqid, long type, const StreamGetRequest& body) { return SendTyped(msqid, type, body); }
bool Send(int msqid, long type, const CaptionBroadcast& body) { return SendTyped(msqid, type, body); }

bool Receive(int msqid, long type, SimpleRequest* body) { return ReceiveTyped(msqid, type, body); }
bool Receive(int msqid, long type, Reply* body) { return ReceiveTyped(msqid, type, body); }
bool Receive(int msqid, long type, PopulateReply* body) { return ReceiveTyped(msqid, type, body); }
bool Receive(int msqid, long type, StreamGetRequest* body) { return ReceiveTyped(msqid, type, body); }
bool Receive(int msqid, long type, CaptionBroadcast* body) { return ReceiveTyped(msqid, type, body); }

}  // namespace cfgmsg
