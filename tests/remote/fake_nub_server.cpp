/*
 * Runs a loopback TCP server on its own thread that reads framed packets of the remote register
 * protocol, records each request's version, type and whether its tag matched, and answers
 * according to its Options. The constructor binds to port 0, reads back the chosen port and only
 * then starts Run. Run accepts one client at a time and hands it to Serve until the client closes,
 * a read fails or the server stops. The destructor sets _stop, which Run's loop checks and Serve
 * passes to its reads, then joins. Requests copies the record under the mutex that Serve also
 * takes.
 */
#include "tests/remote/fake_nub_server.h"

#include "platform/nub_unit.h"
#include "qrb6projects/classes/remote.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>
#include <chrono>
#include <cstring>

namespace kx9test {

namespace {

// Run checks this only between accepts, so a client that is being served keeps the thread busy
// past it until Serve returns.
constexpr int kLifetimeMs = 20000;  // the server ends by itself after this long
// Each poll waits at most this long, so while idle the stop flag and the lifetime are checked
// again at least every 50 ms.
constexpr int kSliceMs = 50;

// True only when SendAll returns 0.
bool SendBytes(int s, const uint8_t* p, size_t n) { return SendAll(s, p, n) == 0; }

}  // namespace

FakeNubServer::FakeNubServer(const Options& options) : _options(options)
{
    // If socket, bind, listen or getsockname fails, the socket is closed, _listen stays -1, _port
    // stays 0 and no thread starts; RemoteUnit::Start asserts a nonzero port for this reason.
    _listen = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    struct sockaddr_in a;
    std::memset(&a, 0, sizeof a);
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Port 0 lets the kernel pick a free port; getsockname below writes the chosen one back into
    // a.
    a.sin_port = 0;
    socklen_t len = sizeof a;
    if (_listen < 0 || bind(_listen, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || listen(_listen, 4) != 0 ||
        getsockname(_listen, reinterpret_cast<sockaddr*>(&a), &len) != 0) {
        if (_listen >= 0)
            close(_listen);
        _listen = -1;
        return;
    }
    _port = ntohs(a.sin_port);
    // Started last, so Run sees _listen and _port already set.
    _thread = std::thread([this] { Run(); });
}

FakeNubServer::~FakeNubServer()
{
    // Without the stop flag, join would wait until the lifetime ran out.
    _stop.store(true);
    if (_thread.joinable())
        _thread.join();
    if (_listen >= 0)
        close(_listen);
}

std::vector<FakeNubServer::Seen> FakeNubServer::Requests()
{
    std::lock_guard<std::mutex> lock(_mutex);
    // A copy, so a test can read it while the server thread keeps appending.
    return _seen;
}

void FakeNubServer::Run()
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(kLifetimeMs);
    while (!_stop.load() && std::chrono::steady_clock::now() < end) {
        struct pollfd fd = {_listen, POLLIN, 0};
        // A timeout or an error just loops, so stop and lifetime are checked again.
        if (poll(&fd, 1, kSliceMs) <= 0)
            continue;
        const int client = accept4(_listen, nullptr, nullptr, SOCK_CLOEXEC);
        if (client < 0)
            continue;
        // Served on this thread: a second client waits in the listen backlog of 4 until this one
        // is closed.
        Serve(client);
        close(client);
    }
}

void FakeNubServer::Serve(int client)
{
    ULWord version = 2;
    for (;;) {
        NubPacket request;
        // The fixed header comes first because it carries the data length; a short read, a stop or
        // a header NubPacketHeaderToHost rejects ends the connection.
        if (!plat::NubReadExact(client, request.bytes, kNubHeaderSize, _stop) || !NubPacketHeaderToHost(request))
            return;
        const ULWord length = request.DataLength();
        // Lengths above kNubMaxDataLength end the connection before any payload is read.
        if (length > kNubMaxDataLength || !plat::NubReadExact(client, request.bytes + kNubHeaderSize, length, _stop))
            return;
        // Types 20 and 21 travel as 8 and 9 in version 1; the tag tells them apart.
        ULWord type = request.Type();
        if (request.Version() == 1 && type == kNubAutocirculateStatusQuery &&
            IsNubPacketOfType(request, kNubAutocirculateControlQuery))
            type = kNubAutocirculateControlQuery;
        // Checked with the possibly renumbered type, and recorded before the check, so tests also
        // see requests that are rejected below.
        const bool tagMatched = IsNubPacketOfType(request, type);
        {
            std::lock_guard<std::mutex> lock(_mutex);
            _seen.push_back(Seen{request.Version(), type, tagMatched});
        }
        if (!tagMatched)
            return;  // not a request of this protocol
        const uint8_t* q = GetNubPacketPayload(request);

        ULWord replyVersion = request.Version();
        // Every reply is numbered one above its query; only the open reply takes its version from
        // the options.
        ULWord replyType = type + 1;
        size_t payloadSize = 0;
        uint8_t* r = nullptr;
        std::unique_ptr<NubPacket> reply;
        // Allocates the reply with the given payload size and points r at its payload; each
        // answering case calls it before writing words.
        auto make = [&](size_t size) {
            payloadSize = size;
            reply = MakeNubPacket(replyVersion, replyType, ULWord(size), &r);
        };
        switch (type) {
            case kNubOpenQuery:
                version = _options.openVersion;
                replyVersion = version;
                make(12);
                PutNubWord(r, 8, _options.handle);
                break;
            case kNubReadRegisterQuery: {
                if (_options.reads == Reads::Closed)
                    return;
                const ULWord reg = GetNubWord(q, 4);
                ULWord value = 0;
                // Registers other than 50, 54 and 55 read as 0.
                if (reg == 50)
                    value = 0x10207701;
                else if (reg == 54)
                    value = _options.serialLow;
                else if (reg == 55)
                    value = _options.serialHigh;
                make(24);
                // Echoes the request's handle from word 0 unless BadHandle is chosen.
                PutNubWord(r, 0, _options.reads == Reads::BadHandle ? 0xFFFFFFFF : GetNubWord(q, 0));
                PutNubWord(r, 4, reg);
                // The value is masked with the request's word at 12 and shifted right by its word
                // at 16 (kept below 32); a mask of 0xFFFFFFFF with shift 0 returns the value
                // unchanged.
                PutNubWord(r, 8, (value & GetNubWord(q, 12)) >> (GetNubWord(q, 16) & 31));
                PutNubWord(r, 20, _options.reads == Reads::Refused ? 0 : 1);
                if (_options.reads == Reads::ShortPayload)
                    reply->SetHeader(reply->Version(), reply->Type(), reply->DataLength() - 8);
                if (_options.reads == Reads::WrongTag)
                    reply->bytes[kNubHeaderSize] ^= 0x20;
                break;
            }
            case kNubWriteRegisterQuery:
                make(24);
                PutNubWord(r, 0, GetNubWord(q, 0));
                PutNubWord(r, 20, 1);
                break;
            case kNubDriverVersionQuery:
                make(12);
                PutNubWord(r, 0, GetNubWord(q, 0));
                PutNubWord(r, 4, 1);
                PutNubWord(r, 8, _options.driverVersion);
                break;
            case kNubReadMultiQuery: {
                const ULWord count = GetNubWord(q, 4);
                // A 16-byte head plus 16 bytes per entry; each entry echoes the register and reads
                // it as three times its number, so registers 10, 11, 12 read 30, 33, 36.
                make(16 + 16 * size_t(count));
                PutNubWord(r, 0, GetNubWord(q, 0));
                PutNubWord(r, 8, 1);
                for (ULWord i = 0; i < count; ++i) {
                    const ULWord reg = GetNubWord(q, 16 + 16 * i);
                    PutNubWord(r, 16 + 16 * i, reg);
                    PutNubWord(r, 20 + 16 * i, reg * 3);
                }
                break;
            }
            // Any other type ends the connection without a reply.
            default: return;
        }
        if (!reply)
            return;
        // Taken while the header is still in host order, since DataLength reads the header.
        const size_t total = kNubHeaderSize + reply->DataLength();
        NubPacketHeaderToNetwork(*reply);
        const bool reads = type == kNubReadRegisterQuery;
        if (reads && _options.reads == Reads::ShortReply) {
            SendBytes(client, reply->bytes, 63);
            return;
        }
        if (reads && _options.reads == Reads::OverlongLength) {
            // The header now announces more data than follows, and the connection stays open.
            PutNubWord(reply->bytes, 8, 9000);
            SendBytes(client, reply->bytes, total);
            continue;
        }
        if (type == kNubReadMultiQuery && _options.multiReadIncomplete) {
            // Drops the last 16-byte entry and keeps the connection, so the client waits for bytes
            // that never come.
            SendBytes(client, reply->bytes, total - 16);
            continue;
        }
        if (reads && _options.reads == Reads::SplitReply) {
            // Two pieces 20 ms apart, so the client has to gather one reply across several reads.
            SendBytes(client, reply->bytes, 40);
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
            SendBytes(client, reply->bytes + 40, total - 40);
            continue;
        }
        if (!SendBytes(client, reply->bytes, total))
            return;
        (void)payloadSize;
    }
}

}  // namespace kx9test
