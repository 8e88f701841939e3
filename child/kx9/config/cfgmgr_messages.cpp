/*
 * Encodes fixed-layout message bodies as big-endian 32-bit words and moves them over System V
 * message queues without ever blocking. Each body type's Encode writes its fields in a set order,
 * and Decode reads them back by the same word indices. The Send and Receive overloads go through
 * SendTyped and ReceiveTyped to SendBody and ReceiveBody, which add or strip the native long type
 * in front of the body. Each queue's key comes from ftok on its own file, and the queue is opened
 * with IPC_CREAT, so whichever program opens first creates it.
 */
#include "child/kx9/config/cfgmgr_messages.h"

#include "platform/paths.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <initializer_list>
#include <sys/ipc.h>
#include <sys/msg.h>
#include <unistd.h>
#include <vector>

namespace cfgmsg {

namespace {

// Writes each word most significant byte first, four bytes per word, so out must hold four bytes
// for every word given; for example 0x23010000 becomes 23 01 00 00.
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

// Reads the word at byte offset 4 × index, so the caller must keep index inside the body.
uint32_t Word(const uint8_t* in, size_t index)
{
    const uint8_t* p = in + 4 * index;
    return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | uint32_t(p[3]);
}

// A System V message: the native long type, then the body.
std::vector<uint8_t> MessageBuffer(size_t bodyBytes) { return std::vector<uint8_t>(sizeof(long) + bodyBytes, 0); }

// The stack buffer is exactly Body::kBytes, so every message of a type is sent at the same fixed
// size.
template <typename Body>
bool SendTyped(int msqid, long type, const Body& body)
{
    uint8_t bytes[Body::kBytes];
    body.Encode(bytes);
    return SendBody(msqid, type, bytes, sizeof bytes);
}

// On a failed receive *body is left as it was; a short message arrives zero-filled from
// ReceiveBody, so Decode reads its missing words as 0.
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

// Each queue is keyed on a different file; an enum value outside the three cases falls back to the
// ConfigMgr file.
const char* KeyPath(Queue q)
{
    switch (q) {
    case Queue::ConfigMgr:
        return "/usr/local/bin/frontd.elf";
    case Queue::WebUI:
        return "/usr/local/bin/tetherd.elf";
    case Queue::Captioning:
        return "/usr/local/bin/glossd.elf";
    }
    return "/usr/local/bin/frontd.elf";
}

// ftok needs an existing file, so a missing one is created along with its directories; errors
// there are not checked, and ftok then fails and returns -1 with its own errno.
key_t QueueKey(Queue q)
{
    const std::string path = plat::HostPath(KeyPath(q));
    if (access(path.c_str(), F_OK) != 0) {
        std::error_code ec;
        std::filesystem::create_directories(std::filesystem::path(path).parent_path(), ec);
        int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
        if (fd >= 0)
            close(fd);
    }
    key_t key = ftok(path.c_str(), 0);
    if (key == IPC_PRIVATE) {
        // A key of 0 would make every msgget create a fresh private queue, so the programs would
        // never meet; treat it as a failure.
        errno = EINVAL;
        return -1;
    }
    return key;
}

// Returns -1 with errno set when either the key or msgget fails.
int OpenQueue(Queue q)
{
    key_t key = QueueKey(q);
    if (key == -1)
        return -1;
    return msgget(key, IPC_CREAT | kQueueMode);
}

// Five words, 20 bytes; Decode must read them at the same indices 0 to 4.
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
    // The four reserved words go out as words 3 to 6, after configID, paramID and value.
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
    std::vector<uint8_t> msg = MessageBuffer(bytes);
    // The size given to msgsnd counts only the body bytes, not the long type in front. With
    // IPC_NOWAIT a full queue makes the send fail at once instead of waiting.
    std::memcpy(msg.data(), &type, sizeof type);
    if (bytes)
        std::memcpy(msg.data() + sizeof(long), body, bytes);
    return msgsnd(msqid, msg.data(), bytes, IPC_NOWAIT) == 0;
}

ssize_t ReceiveBody(int msqid, long type, uint8_t* body, size_t capacity)
{
    std::vector<uint8_t> msg = MessageBuffer(capacity);
    // A positive type takes the oldest message of exactly that type. IPC_NOWAIT makes an absent
    // one fail with ENOMSG instead of waiting, and MSG_NOERROR cuts a longer body to capacity
    // instead of failing.
    ssize_t n = msgrcv(msqid, msg.data(), capacity, type, IPC_NOWAIT | MSG_NOERROR);
    if (n < 0)
        return -1;
    // MSG_NOERROR never hands back more than capacity; the rest of the body reads as zeros.
    const size_t got = std::min(size_t(n), capacity);
    std::memcpy(body, msg.data() + sizeof(long), got);
    std::fill(body + got, body + capacity, uint8_t(0));
    return n;
}

// One overload per body type keeps the body size fixed by that type's kBytes.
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
