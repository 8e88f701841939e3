// The discovery client: one pass of queries for the units of the network and the replies of their
// remote register servers (the nub servers). The query and reply share the packet layout of the
// remote register protocol; the query's payload is the board-type mask asked for, the reply's the
// discovery record of the unit's boards.
#pragma once

#include "qrb6projects/classes/remote.h"

#include <netinet/in.h>

#include <cstddef>
#include <cstdint>
#include <memory>

constexpr size_t kDiscoveryRecordSize = 708;
constexpr size_t kDiscoveryBoardSize = 44;
constexpr ULWord kDiscoveryMaxBoards = 16;
constexpr size_t kDiscoveryDescriptionSize = 32;

// One unit's discovery record as it travels (words most significant byte first): numBoards, then
// 16 board records {boardNumber, boardType, boardID, description[32]}; only the first numBoards
// count (at most 16).
struct DiscoveryRecord {
    uint8_t bytes[kDiscoveryRecordSize];

    ULWord NumBoards() const;  // at most 16
    ULWord BoardNumber(ULWord board) const;
    ULWord BoardType(ULWord board) const;
    ULWord BoardID(ULWord board) const;
    // The board's description, terminated at its 32nd byte (a datagram's text need not be).
    char* Description(ULWord board);
    // The same read only: terminated once the record has been copied (CopyDiscoveryReply).
    const char* Description(ULWord board) const;
};

enum DiscoveryResult : int {
    kDiscoveryOk = 0,  // at least one reply taken
    kDiscoveryReceiveFailed = -1,
    kDiscoveryTablesFull = -2,
    kDiscoveryNoReply = -3,       // no reply, or the host name cannot be resolved (count 0)
    kDiscoverySocketFailed = -4,  // the socket cannot be opened or set for broadcasts
};

// Sends the query for boardType (its low 16 bits) `repeats` times to host:port and collects the
// replies: each receive waits `timeoutSeconds`, or with 0 as long as the pass's wait of waitMs
// after the sending lasts. A sender that replies again is dropped; every new one gets its address
// and record at position *count. Bad datagrams are printed or ignored; they never end the pass.
int DiscoverUnits(const char* host, ULWord boardType, int maxUnits, struct sockaddr_in* addresses,
                  DiscoveryRecord* records, int* count, int timeoutSeconds, int repeats, uint16_t port = 7777,
                  int waitMs = 0);
// The query packet (header in host order), or null.
std::unique_ptr<NubPacket> MakeDiscoveryQuery(ULWord boardType);
// A reply by type and tag of the packet's own protocol version (header in host order).
bool IsDiscoveryReply(const NubPacket* packet);
// Copies the reply's record (a payload cut short reads as zero past its end) and prefixes each
// counted board's description with "host: ", cut to 31 characters.
void CopyDiscoveryReply(NubPacket* packet, DiscoveryRecord* record, const char* host);
