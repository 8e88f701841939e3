/*
 * Finds units by sending a discovery query datagram to a host, which may be a broadcast address,
 * and collecting the replies. DiscoverUnits sends the query repeats times, then polls for replies
 * until a wait times out, the tables fill or a receive fails. Each reply from a new sender is
 * copied by CopyDiscoveryReply into the next record, and its address goes into the next address
 * slot. DiscoveryRecord reads a reply's payload as a board count followed by fixed-size board
 * entries.
 */
#include "steward/portald/nub_discovery.h"

#include "platform/clock.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

namespace {

constexpr ULWord kProtocolVersion = 2;
constexpr size_t kReceiveLimit = kNubPacketSize - 1;  // 8255 bytes: the buffer stays terminated

// The reply window is timed on the monotonic clock of the seam.
long long NowMs() { return (long long)plat::MonotonicMs(); }

// Board entries follow the 4-byte count. Board 2 starts at 4 + 2 * kDiscoveryBoardSize, with its
// number, type and ID at +0, +4 and +8 and its description at +12.
size_t BoardOffset(ULWord board) { return 4 + size_t(board) * kDiscoveryBoardSize; }

}  // namespace

// The count is capped, so a reply that claims more boards than the record holds is read only as
// far as the record goes.
ULWord DiscoveryRecord::NumBoards() const { return std::min(GetNubWord(bytes, 0), kDiscoveryMaxBoards); }
ULWord DiscoveryRecord::BoardNumber(ULWord board) const { return GetNubWord(bytes, BoardOffset(board)); }
ULWord DiscoveryRecord::BoardType(ULWord board) const { return GetNubWord(bytes, BoardOffset(board) + 4); }
ULWord DiscoveryRecord::BoardID(ULWord board) const { return GetNubWord(bytes, BoardOffset(board) + 8); }

char* DiscoveryRecord::Description(ULWord board)
{
    char* d = reinterpret_cast<char*>(bytes + BoardOffset(board) + 12);
    d[kDiscoveryDescriptionSize - 1] = '\0';  // a datagram's text need not be terminated
    return d;
}

const char* DiscoveryRecord::Description(ULWord board) const
{
    return reinterpret_cast<const char*>(bytes + BoardOffset(board) + 12);
}

std::unique_ptr<NubPacket> MakeDiscoveryQuery(ULWord boardType)
{
    uint8_t* payload = nullptr;
    std::unique_ptr<NubPacket> packet = MakeNubPacket(kProtocolVersion, kNubDiscoveryQuery, 4, &payload);
    if (packet)
        PutNubWord(payload, 0, boardType);
    return packet;
}

bool IsDiscoveryReply(const NubPacket* packet)
{
    return packet != nullptr && IsNubPacketOfType(*packet, kNubDiscoveryReply);
}

void CopyDiscoveryReply(NubPacket* packet, DiscoveryRecord* record, const char* host)
{
    const char* tag = GetNubPacketTag(packet->Version(), kNubDiscoveryReply);
    // The payload follows the header and the type's tag, including the tag's terminating byte.
    const size_t offset = kNubHeaderSize + std::strlen(tag) + 1;
    // The receive buffer was zeroed before the datagram came in: a short payload reads as zero.
    std::memcpy(record->bytes, packet->bytes + offset, kDiscoveryRecordSize);
    const ULWord boards = record->NumBoards();
    for (ULWord b = 0; b < boards; ++b) {
        char* description = record->Description(b);
        char text[kDiscoveryDescriptionSize];
        // snprintf cuts the combined text to fit the field and keeps it terminated.
        std::snprintf(text, sizeof text, "%s: %s", host, description);
        std::memcpy(description, text, sizeof text);
    }
}

int DiscoverUnits(const char* host, ULWord boardType, int maxUnits, struct sockaddr_in* addresses,
                  DiscoveryRecord* records, int* count, int timeoutSeconds, int repeats, uint16_t port, int waitMs)
{
    struct addrinfo hints {};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_DGRAM;
    struct addrinfo* found = nullptr;
    if (getaddrinfo(host, nullptr, &hints, &found) != 0 || found == nullptr) {
        *count = 0;
        return kDiscoveryNoReply;
    }
    // Only the first IPv4 address found is used.
    const struct in_addr destinationAddress = reinterpret_cast<struct sockaddr_in*>(found->ai_addr)->sin_addr;
    freeaddrinfo(found);

    const int s = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (s < 0) {
        std::perror("socket");
        *count = 0;
        return kDiscoverySocketFailed;
    }
    const int one = 1;
    if (setsockopt(s, SOL_SOCKET, SO_BROADCAST, &one, sizeof one) != 0) {
        std::perror("setsockopt (SO_BROADCAST)");
        close(s);
        *count = 0;
        return kDiscoverySocketFailed;
    }

    *count = 0;
    struct sockaddr_in destination {};
    destination.sin_family = AF_INET;
    destination.sin_port = htons(port);
    destination.sin_addr = destinationAddress;

    if (std::unique_ptr<NubPacket> query = MakeDiscoveryQuery(boardType & 0xFFFF)) {
        // The length is taken while the header is still in host order.
        const size_t length = kNubHeaderSize + query->DataLength();
        NubPacketHeaderToNetwork(*query);
        // A failed send is only reported, and the replies are still awaited.
        for (int i = 0; i < repeats; ++i)
            if (sendto(s, query->bytes, length, 0, reinterpret_cast<struct sockaddr*>(&destination),
                       sizeof destination) < 0)
                std::perror("sendto");
    }

    const long long deadline = NowMs() + std::max(waitMs, 0);
    auto packet = std::make_unique<NubPacket>();
    int result = kDiscoveryNoReply;
    for (;;) {
        std::memset(packet->bytes, 0, sizeof packet->bytes);
        // A positive timeoutSeconds restarts the full wait for each reply. Otherwise each poll
        // waits for what is left of waitMs, for example 300 ms when 200 of 500 have passed.
        const long long wait = timeoutSeconds > 0 ? timeoutSeconds * 1000LL : std::max(0LL, deadline - NowMs());
        struct pollfd fd = {s, POLLIN, 0};
        const int ready = poll(&fd, 1, int(wait));
        if (ready == 0)
            break;
        // The sender is written straight into the next address slot, and it is kept only when the
        // reply is counted.
        struct sockaddr_in* from = &addresses[*count];
        socklen_t fromLength = sizeof *from;
        // A poll error skips the receive and ends the search as a receive failure.
        const ssize_t n = ready < 0 ? -1
                                    : recvfrom(s, packet->bytes, kReceiveLimit, MSG_DONTWAIT,
                                               reinterpret_cast<struct sockaddr*>(from), &fromLength);
        if (n < 0 && ready > 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
            continue;
        if (n < 0) {
            std::perror("recvfrom");
            result = kDiscoveryReceiveFailed;
            break;
        }
        char sender[INET_ADDRSTRLEN] = "";
        inet_ntop(AF_INET, &from->sin_addr, sender, sizeof sender);
        // A datagram shorter than the header is printed as text and skipped. The zeroed buffer and
        // the receive limit keep that text terminated.
        if (size_t(n) < kNubHeaderSize) {
            std::printf("got packet from %s\n", sender);
            std::printf("packet is %d bytes long\n", int(n));
            std::printf("Received: %s", reinterpret_cast<const char*>(packet->bytes));
            std::fflush(stdout);
            continue;
        }
        NubPacketHeaderToHost(*packet, size_t(n));
        if (!IsDiscoveryReply(packet.get()))
            continue;
        bool repeat = false;
        // Replies are told apart by sender address, so a unit that answers each repeated query is
        // counted once.
        for (int i = 0; i < *count && !repeat; ++i)
            repeat = addresses[i].sin_addr.s_addr == from->sin_addr.s_addr;
        if (!repeat) {
            CopyDiscoveryReply(packet.get(), &records[*count], sender);
            ++*count;
        }
        result = kDiscoveryOk;
        // Reaching maxUnits ends the search with kDiscoveryTablesFull.
        if (*count >= maxUnits) {
            result = kDiscoveryTablesFull;
            break;
        }
    }
    close(s);
    return result;
}
