/*
 * Simulates a network unit on loopback sockets. It answers a discovery protocol over UDP and, when
 * a serial is configured, a register-read protocol over TCP. Start binds the sockets and starts
 * one thread, Run, which polls them. Run passes each discovery datagram to AnswerQuery and each
 * accepted client to ServeRemote, one client at a time. Every packet is a 64-byte big-endian
 * header (version, type, length of what follows), then a zero-terminated tag and a payload; Build
 * writes that layout and PayloadOf checks it. Query masks are kept under a mutex for SeenMasks,
 * and Stop sets the flag the thread and reads watch, joins the thread, then closes the sockets.
 */
#include "platform/nub_unit.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace plat {

namespace {

constexpr size_t kHeader = 64;
constexpr size_t kMaxData = 8192;
constexpr size_t kRecord = 708;  // discovery record: count and 16 boards of 44 bytes
// Each board entry holds number, type and id as 4-byte words, then a 32-byte description field (12
// + 32 = 44).
constexpr size_t kBoardBytes = 44;
constexpr int kMaxBoards = 16;
constexpr int kIdleMs = 2000;  // a remote client silent this long is dropped

// The tag texts of the packet types this unit speaks (the same in protocol versions 1 and 2 for
// types 0 to 3; the register read in version 2).
const char* const kDiscoverQueryTag = "KX9 nub discover query";
const char* const kDiscoverReplyTag = "KX9 nub answering.";
const char* const kOpenQueryTag = "KX9 nub open a board";
const char* const kOpenReplyTag = "KX9 nub board opened";
const char* const kReadQueryTag = "Read1Q";
const char* const kReadReplyTag = "Read1R";

void Put(uint8_t* p, uint32_t v)
{
    p[0] = uint8_t(v >> 24);
    p[1] = uint8_t(v >> 16);
    p[2] = uint8_t(v >> 8);
    p[3] = uint8_t(v);
}

uint32_t Get(const uint8_t* p) { return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3]; }

// Header (network order), tag and payload; returns the whole length; the payload follows the tag.
size_t Build(std::vector<uint8_t>* packet, uint32_t version, uint32_t type, const char* tag, size_t payloadSize,
             uint8_t** payload)
{
    const size_t tagBytes = std::strlen(tag) + 1;
    packet->assign(kHeader + tagBytes + payloadSize, 0);
    Put(packet->data(), version);
    Put(packet->data() + 4, type);
    // The length word counts the tag with its terminator plus the payload, not the header: tag
    // "Read1R" (7 bytes) with a 24-byte payload gives 31.
    Put(packet->data() + 8, uint32_t(tagBytes + payloadSize));
    std::memcpy(packet->data() + kHeader, tag, tagBytes);
    *payload = packet->data() + kHeader + tagBytes;
    return packet->size();
}

// The payload of a packet of `type` carrying `tag`, or null (the packet is `n` bytes long).
const uint8_t* PayloadOf(const uint8_t* p, size_t n, uint32_t type, const char* tag, size_t payloadSize)
{
    const size_t tagBytes = std::strlen(tag) + 1;
    // The version word is not checked, so a packet of either protocol version matches. The length
    // check keeps the tag compare and the payload reads inside the n bytes received.
    if (n < kHeader + tagBytes + payloadSize || Get(p + 4) != type)
        return nullptr;
    // Comparing tagBytes includes the terminator, so a longer tag that merely begins with this one
    // does not match.
    if (std::memcmp(p + kHeader, tag, tagBytes) != 0)
        return nullptr;
    return p + kHeader + tagBytes;
}

bool SendWhole(int s, const uint8_t* p, size_t n)
{
    while (n > 0) {
        // MSG_NOSIGNAL turns a peer that has closed into a failed send instead of a SIGPIPE; a
        // partial send loops on the rest.
        const ssize_t k = send(s, p, n, MSG_NOSIGNAL);
        if (k <= 0)
            return false;
        p += k;
        n -= size_t(k);
    }
    return true;
}

int BoundSocket(int type, const std::string& address, uint16_t port, bool reuse, std::string* error)
{
    const int s = socket(AF_INET, type | SOCK_CLOEXEC, 0);
    if (s < 0) {
        *error = std::string("socket: ") + std::strerror(errno);
        return -1;
    }
    const int one = 1;
    if (reuse)
        setsockopt(s, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    struct sockaddr_in a;
    std::memset(&a, 0, sizeof a);
    a.sin_family = AF_INET;
    a.sin_port = htons(port);
    if (inet_pton(AF_INET, address.c_str(), &a.sin_addr) != 1 ||
        bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
        *error = "cannot bind " + address + ":" + std::to_string(port) + ": " + std::strerror(errno);
        close(s);
        return -1;
    }
    return s;
}

}  // namespace

// Reads exactly n bytes, polling in 50 ms steps so the stop flag is seen between them. Silence
// accumulates and resets on each byte received: after 41 empty polls idle reaches 2050, over
// kIdleMs, and the read fails. A closed peer, an error or a stop also give false.
bool NubReadExact(int s, uint8_t* p, size_t n, const std::atomic<bool>& stop)
{
    size_t got = 0;
    int idle = 0;
    while (got < n && !stop.load()) {
        struct pollfd fd = {s, POLLIN, 0};
        const int r = poll(&fd, 1, 50);
        if (r < 0)
            return false;
        if (r == 0) {
            if ((idle += 50) > kIdleMs)
                return false;
            continue;
        }
        const ssize_t k = recv(s, p + got, n - got, 0);
        if (k <= 0)
            return false;
        got += size_t(k);
        idle = 0;
    }
    return got == n;
}

std::string SerialNumberText(int32_t serialNumber)
{
    char text[24];
    // A non-negative number gives "7R" and at least four digits, so 42 gives "7R0042  ". A
    // negative one gives "ENG" and its magnitude, so -7 gives "ENG0007 ".
    if (serialNumber >= 0)
        std::snprintf(text, sizeof text, "7R%04d  ", int(serialNumber));
    else
        std::snprintf(text, sizeof text, "ENG%04ld ", std::labs(long(serialNumber)));
    return text;
}

NubUnit::NubUnit(NubUnitOptions options) : _o(std::move(options)) {}

NubUnit::~NubUnit() { Stop(); }

bool NubUnit::Start(std::string* error)
{
    in_addr a{};
    if (inet_pton(AF_INET, _o.address.c_str(), &a) != 1 || (ntohl(a.s_addr) >> 24) != 127 ||
        ntohl(a.s_addr) == INADDR_LOOPBACK) {
        *error = "the address must be a loopback address 127.0.0.2 and up: " + _o.address;
        return false;
    }
    // The discovery socket listens on every address. The reply socket is bound to the unit's own
    // address on an ephemeral port, so replies carry that address as their source.
    _udp = BoundSocket(SOCK_DGRAM, "0.0.0.0", _o.discoveryPort, true, error);
    if (_udp >= 0)
        _reply = BoundSocket(SOCK_DGRAM, _o.address, 0, false, error);
    // The TCP listener exists only when a serial is configured; without one, Run polls the
    // discovery socket alone.
    if (_reply >= 0 && !_o.serial.empty()) {
        _tcp = BoundSocket(SOCK_STREAM, _o.address, _o.remotePort, true, error);
        if (_tcp >= 0 && listen(_tcp, 8) != 0) {
            *error = std::string("listen: ") + std::strerror(errno);
            close(_tcp);
            _tcp = -1;
        }
    }
    // If any socket failed, Stop closes the ones already opened and no thread is started.
    if (_udp < 0 || _reply < 0 || (!_o.serial.empty() && _tcp < 0)) {
        Stop();
        return false;
    }
    _thread = std::thread([this] { Run(); });
    return true;
}

void NubUnit::Stop()
{
    _stop.store(true);
    if (_thread.joinable())
        _thread.join();
    for (int* s : {&_udp, &_reply, &_tcp})
        if (*s >= 0) {
            close(*s);
            *s = -1;
        }
}

std::vector<uint32_t> NubUnit::SeenMasks()
{
    std::lock_guard<std::mutex> lock(_mutex);
    return _masks;
}

void NubUnit::Run()
{
    while (!_stop.load()) {
        struct pollfd fds[2] = {{_udp, POLLIN, 0}, {_tcp, POLLIN, 0}};
        const int r = poll(fds, _tcp >= 0 ? 2 : 1, 50);
        if (r <= 0)
            continue;
        if (fds[0].revents & POLLIN)
            AnswerQuery();
        if (_tcp >= 0 && (fds[1].revents & POLLIN)) {
            const int client = accept4(_tcp, nullptr, nullptr, SOCK_CLOEXEC);
            if (client >= 0) {
                // A client is served inline until it goes quiet, closes or sends something
                // unserved, so discovery queries wait meanwhile.
                ServeRemote(client);
                close(client);
            }
        }
    }
}

void NubUnit::AnswerQuery()
{
    uint8_t query[kHeader + kMaxData];
    struct sockaddr_in from;
    socklen_t fromLength = sizeof from;
    const ssize_t n =
        recvfrom(_udp, query, sizeof query, MSG_DONTWAIT, reinterpret_cast<sockaddr*>(&from), &fromLength);
    if (n <= 0)
        return;
    // A discovery query is type 0 with a 4-byte mask, and anything else on the port is ignored.
    // Every matching query's mask is recorded, duplicates included.
    const uint8_t* mask = PayloadOf(query, size_t(n), 0, kDiscoverQueryTag, 4);
    if (mask == nullptr)
        return;  // not a discovery query
    {
        std::lock_guard<std::mutex> lock(_mutex);
        _masks.push_back(Get(mask));
    }
    std::vector<uint8_t> reply;
    uint8_t* record = nullptr;
    size_t length = Build(&reply, _o.replyVersion, 1, kDiscoverReplyTag, kRecord, &record);
    // At most 16 boards fit the fixed record; further configured boards are left out, and the
    // count word says how many entries follow.
    const int boards = int(std::min<size_t>(_o.boards.size(), kMaxBoards));
    Put(record, uint32_t(boards));
    for (int i = 0; i < boards; ++i) {
        uint8_t* b = record + 4 + size_t(i) * kBoardBytes;
        Put(b, _o.boards[size_t(i)].number);
        Put(b + 4, _o.boards[size_t(i)].type);
        Put(b + 8, _o.boards[size_t(i)].id);
        // The 32-byte field gets at most 31 bytes, and the zero-filled packet leaves the last byte
        // as a terminator.
        std::strncpy(reinterpret_cast<char*>(b + 12), _o.boards[size_t(i)].description.c_str(), 31);
    }
    // A replyBytes shorter than the packet sends only that many leading bytes; zero or a larger
    // value sends the whole packet. Each copy is counted only when sent whole.
    if (_o.replyBytes > 0 && _o.replyBytes < length)
        length = _o.replyBytes;
    for (int i = 0; i < _o.replyCopies; ++i)
        if (sendto(_reply, reply.data(), length, 0, reinterpret_cast<sockaddr*>(&from), fromLength) == ssize_t(length))
            _replies.fetch_add(1);
}

void NubUnit::ServeRemote(int client)
{
    // The first four serial bytes pack into serialLow with the first byte lowest, and the next
    // four into serialHigh: serial bytes 0x41 0x42 give serialLow 0x4241.
    uint32_t serialLow = 0;
    uint32_t serialHigh = 0;
    for (size_t i = 0; i < 4 && i < _o.serial.size(); ++i)
        serialLow |= uint32_t(uint8_t(_o.serial[i])) << (8 * i);
    for (size_t i = 4; i < 8 && i < _o.serial.size(); ++i)
        serialHigh |= uint32_t(uint8_t(_o.serial[i])) << (8 * (i - 4));
    for (;;) {
        uint8_t request[kHeader + kMaxData];
        if (!NubReadExact(client, request, kHeader, _stop))
            return;
        const uint32_t length = Get(request + 8);
        // A length over kMaxData ends the connection before reading, so the body always fits in
        // request.
        if (length > kMaxData || !NubReadExact(client, request + kHeader, length, _stop))
            return;
        const size_t n = kHeader + length;
        std::vector<uint8_t> reply;
        uint8_t* r = nullptr;
        if (PayloadOf(request, n, 2, kOpenQueryTag, 8)) {
            Build(&reply, 2, 3, kOpenReplyTag, 12, &r);
            Put(r + 8, 1);  // the handle
        } else if (const uint8_t* q = PayloadOf(request, n, 4, kReadQueryTag, 20)) {
            // In a read's payload, word 0 is echoed, word 1 is the register, word 3 a mask and
            // word 4 a shift. Register 54 answers serialLow, 55 serialHigh and any other 0;
            // serialLow 0x4241 with mask 0xFF00 and shift 8 gives 0x42.
            const uint32_t reg = Get(q + 4);
            const uint32_t value = reg == 54 ? serialLow : reg == 55 ? serialHigh : 0;
            Build(&reply, 2, 5, kReadReplyTag, 24, &r);
            Put(r, Get(q));
            Put(r + 4, reg);
            Put(r + 8, (value & Get(q + 12)) >> (Get(q + 16) & 31));
            Put(r + 20, 1);
        } else {
            return;  // a request this unit does not serve
        }
        if (!SendWhole(client, reply.data(), reply.size()))
            return;
    }
}

}  // namespace plat
