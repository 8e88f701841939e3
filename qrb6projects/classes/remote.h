// The remote register protocol: the card of another unit driven over TCP (port 7474 by default).
//
// A packet is a 64-byte header (protocol version, packet type, data length, then zeros) followed by
// the data: the packet type's tag text with its terminating zero, then the payload. Header words and
// payload words travel big-endian; a 64-bit value as two words, high word first.
//
// Every request function answers 0 on success or one of the negative codes below. A reply is read
// until its 64-byte header and then the data length it announces have arrived, within the time
// limit; a reply shorter than its fields or announcing more than 8192 data bytes is refused with
// kNubShortReply (a multi-register read whose reply is still incomplete at the end of its wait
// answers kNubNoReply).
#pragma once

#include "qrb6projects/classes/qrb6types.h"

#include <cstddef>
#include <cstdint>
#include <memory>

// ---- packet ----

constexpr size_t kNubHeaderSize = 64;
constexpr size_t kNubMaxDataLength = 8192;
constexpr size_t kNubPacketSize = kNubHeaderSize + kNubMaxDataLength;  // 8256
constexpr uint16_t kNubDefaultPort = 7474;
constexpr ULWord kNubInvalidHandleValue = 0xFFFFFFFF;

enum NubPacketType : ULWord {
    kNubDiscoveryQuery = 0,
    kNubDiscoveryReply = 1,
    kNubOpenQuery = 2,
    kNubOpenReply = 3,
    kNubReadRegisterQuery = 4,
    kNubReadRegisterReply = 5,
    kNubWriteRegisterQuery = 6,
    kNubWriteRegisterReply = 7,
    kNubAutocirculateStatusQuery = 8,
    kNubAutocirculateStatusReply = 9,
    kNubWaitInterruptQuery = 10,
    kNubWaitInterruptReply = 11,
    kNubBitfileInfoQuery = 12,
    kNubBitfileInfoReply = 13,
    kNubTestPatternQuery = 14,
    kNubTestPatternReply = 15,
    kNubReadMultiQuery = 16,
    kNubReadMultiReply = 17,
    kNubDriverVersionQuery = 18,
    kNubDriverVersionReply = 19,
    kNubAutocirculateControlQuery = 20,
    kNubAutocirculateControlReply = 21,
    kNubPacketTypeCount = 22,
};

// Client operation codes.
enum NubResult : int {
    kNubOk = 0,
    kNubNoConnection = -1,
    kNubNoPacket = -2,
    kNubSendFailed = -3,
    kNubConnectionClosed = -4,
    kNubReceiveFailed = -5,
    kNubNoReply = -6,
    kNubInvalidHandle = -7,
    kNubOpenMismatch = -8,
    kNubShortReply = -9,
    kNubReadMismatch = -10,
    kNubWriteMismatch = -11,
    kNubAutocirculateMismatch = -12,
    kNubWaitInterruptMismatch = -13,
    kNubWaitInterruptFailed = -14,
    kNubAutocirculateControlFailed = -15,
    kNubBitfileInfoFailed = -16,
    kNubBitfileInfoMismatch = -17,
    kNubTestPatternMismatch = -18,
    kNubTestPatternFailed = -19,
    kNubReadMultiFailed = -20,
    kNubReadMultiMismatch = -21,
    kNubDriverVersionFailed = -22,
    kNubDriverVersionMismatch = -23,
    kNubReadRegisterFailed = -24,
    kNubWriteRegisterFailed = -25,
    kNubAutocirculateStatusFailed = -26,
};

// One packet buffer: the header in host order while it is built or read, network order on the wire.
struct NubPacket {
    uint8_t bytes[kNubPacketSize];

    ULWord Version() const;
    ULWord Type() const;
    ULWord DataLength() const;
    void SetHeader(ULWord version, ULWord type, ULWord dataLength);
};

// The tag of a packet type: version 1 selects the version-1 table, any other the version-2 table;
// null for a type without a tag.
const char* GetNubPacketTag(ULWord version, ULWord type);
// A zeroed packet with the header (host order), the tag and room for the payload (*payloadOut, when
// given, points at it); null when the data length would exceed 8192 bytes or the type has no tag.
// In version 1, types 20 and 21 travel as 8 and 9.
std::unique_ptr<NubPacket> MakeNubPacket(ULWord version, ULWord type, ULWord payloadSize,
                                         uint8_t** payloadOut = nullptr);
// The payload: right after the zero of the tag the packet carries; null when the data holds no
// terminated tag. *payloadSize (when given) is the data left after the tag.
uint8_t* GetNubPacketPayload(NubPacket& packet, size_t* payloadSize = nullptr);
// Convert the three header words; ToHost is false when fewer than 64 bytes were received.
bool NubPacketHeaderToNetwork(NubPacket& packet);
bool NubPacketHeaderToHost(NubPacket& packet, size_t received = kNubHeaderSize);
// Header (host order) and whole tag of the given type, by the packet's own version.
bool IsNubPacketOfType(const NubPacket& packet, ULWord type);

// Big-endian payload words.
void PutNubWord(uint8_t* payload, size_t offset, ULWord value);
ULWord GetNubWord(const uint8_t* payload, size_t offset);

// ---- transport ----

// The TCP port of the remote register server; a setting, 7474 unless changed.
void QRB6SetRemotePort(uint16_t port);
uint16_t QRB6GetRemotePort();

// Resolves the host (getaddrinfo), connects within the reply time limit; 0 or -1.
int QRB6ConnectRemote(const char* hostName, int* socketOut);
// Sends every byte (no SIGPIPE); 0 or -1.
int SendAll(int socket, const uint8_t* data, size_t length);
// One receive after waiting for data: -2 on timeout, -1 on a wait error, else recv's result.
int recvtimeout_sec(int socket, void* buffer, size_t length, int seconds);
int recvtimeout_usec(int socket, void* buffer, size_t length, long microseconds);
int recvfromtimeout_sec(int socket, void* buffer, size_t length, int seconds, struct sockaddr* from,
                        unsigned* fromLength);

// ---- requests (socket, handle, protocol version first) ----

struct AUTOCIRCULATE_STATUS {
    ULWord words[5];    // +0 .. +16
    ULWord reserved0;   // +20
    uint64_t times[4];  // +24, +32, +40, +48
    ULWord counts[3];   // +56, +60, +64
    ULWord flags1[3];   // +68, +72, +76
    ULWord reserved1;   // +80
    ULWord flags2[3];   // +84, +88, +92
};
static_assert(sizeof(AUTOCIRCULATE_STATUS) == 96);

// Word 0 the command, word 1 the channel, word 8 a command argument; `status` (word 16) receives
// the status record of command 4.
struct AUTOCIRCULATE_DATA {
    ULWord words[16];
    AUTOCIRCULATE_STATUS* status;
};

int QRB6OpenRemote(int socket, ULWord handle, ULWord version, ULWord boardNumber, ULWord boardType, ULWord* handleOut,
                   ULWord* versionOut);
int QRB6ReadRegisterRemote(int socket, ULWord handle, ULWord version, ULWord regNum, ULWord* value, ULWord mask,
                           ULWord shift);
int QRB6WriteRegisterRemote(int socket, ULWord handle, ULWord version, ULWord regNum, ULWord value, ULWord mask,
                            ULWord shift);
int QRB6ReadRegisterMultiRemote(int socket, ULWord handle, ULWord version, ULWord count, ULWord* failedRegister,
                                QRB6ReadWriteRegisterSingle entries[]);
int QRB6WaitForInterruptRemote(int socket, ULWord handle, ULWord version, ULWord type, ULWord timeout);
int QRB6AutoCirculateRemote(int socket, ULWord handle, ULWord version, AUTOCIRCULATE_DATA& data);
int QRB6DriverGetBitFileInformationRemote(int socket, ULWord handle, ULWord version, BITFILE_INFO_STRUCT& info,
                                          ULWord bitfileKind);
int QRB6DownloadTestPatternRemote(int socket, ULWord handle, ULWord version, const ULWord words[5]);
int QRB6GetDriverVersionRemote(int socket, ULWord handle, ULWord version, ULWord* driverVersion);

// ---- discovery records (diagnostics) ----

void DumpDiscoveryPacket(const NubPacket& packet, bool withBoards);
void DumpDiscoveryBoards(const uint8_t* record, size_t size);
