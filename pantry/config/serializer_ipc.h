// The message-queue transport: a value of any class travels over a System V queue as a stream,
// one header message that says how long the value is, then one payload message (type + 1) with
// the value in the memory encoding.
//
//   header, type T, 24 text bytes:  request word, Length, Format (0x400), three catalogue words
//   payload, type T + 1, Length - 4 text bytes:  request word, then the object
//
// Length = object size + 8 (the object, the request word and one 4-byte message-type slot, as the
// payload lies in a buffer on the unit's 32-bit platform). All words are big-endian. The message
// type in front of each text is the host's native long.
//
// What a failed send does is chosen per program at link time: frontd logs it through ReportError
// and answers false (its queue server opens a queue that is gone again), portald answers false
// silently.
#pragma once

#include "pantry/config/memory_serializer.h"

#include <cstddef>
#include <cstdint>

class Serializable;

struct StreamHeader {
    static constexpr size_t kTextBytes = 24;
    static constexpr uint32_t kMinLength = 8;

    long mtype = 0;          // T: the header's message type; the payload's is T + 1
    uint32_t requestID = 0;  // the caller's request word, copied into the payload
    uint32_t Length = 0;     // object size + 8; 0: no payload follows
    uint32_t Format = 0;     // 0x400
    // The message catalogue's three words; the transport carries them untouched (the change
    // stamp in a stream get answer).
    uint32_t stampSec = 0;
    uint32_t stampUsec = 0;
    uint32_t reserved = 0;

    // The 24 text bytes, big-endian.
    void EncodeText(uint8_t* out) const;
    // Fills every field but mtype from the 24 text bytes.
    void DecodeText(const uint8_t* in);
};

// The largest message text the queue takes in one message: the smaller of the system's limit
// for one message and the queue's byte limit. A fallback of 8192 when neither can be read.
size_t IPCMaxMessageText(int msqid);

// Sends a header message alone without waiting for queue space (a stream answer with Length 0,
// "no value"). False with errno set when it was not queued; nothing is logged.
bool IPCSendStreamHeader(int msqid, const StreamHeader& header);

class IPCSerializer : public MemorySerializer {
public:
    // Every user passes format 0x400.
    IPCSerializer(int32_t format, int msqid) : MemorySerializer(format, nullptr, nullptr), msqid(msqid) {}
    ~IPCSerializer() override = default;

    using MemorySerializer::Write;
    // Sends the object as header type header->mtype and payload type header->mtype + 1, both
    // without waiting for queue space. The caller sets mtype, requestID and the catalogue words;
    // on return Length and Format are filled in. True when both messages were queued.
    // The payload is built before anything is sent, so an object that cannot be encoded, or
    // that is larger than one message of the queue, sends nothing.
    bool Write(StreamHeader* header, Serializable* object);

    int msqid;
};

class IPCDeSerializer : public MemoryDeSerializer {
public:
    // The time each of the two polls of a Read may take.
    static constexpr uint64_t kPollLimitMs = 10000;
    // The longest pause between two attempts of a poll (10 x 11! ns).
    static constexpr uint64_t kMaxBackoffNs = 399168000;

    // Every user passes format 0x400.
    IPCDeSerializer(int32_t format, int msqid) : MemoryDeSerializer(format, nullptr, nullptr), msqid(msqid) {}
    ~IPCDeSerializer() override = default;

    using MemoryDeSerializer::Read;
    // A queue carries no record stream: false and no object.
    bool Read(Serializable*& record) override;
    bool IsEndOfData() override { return true; }

    // Receives one header of type header->mtype and its payload, and returns the decoded object
    // (owned by the caller), or null. wait false: the header is looked for once; wait true: it is
    // polled for up to 10,000 ms. The payload is always polled for up to 10,000 ms, pausing
    // 10 x n! ns after the n-th attempt (never longer than kMaxBackoffNs). On return the header
    // holds the header message received. Null for no header, Length 0 (the peer has no value),
    // a Length below 8 or beyond one message of the queue, a payload that does not come, or a
    // payload that does not decode.
    Serializable* Read(StreamHeader* header, bool wait);

    // The longest pause between two attempts of a poll; a caller that must answer quickly
    // lowers it (the poll limit stays).
    uint64_t maxBackoffNs = kMaxBackoffNs;
    // Set by every Read: true when a header message was taken, whatever followed, so a caller
    // can tell "nothing came" from "a header came but no value".
    bool headerReceived = false;

    // The checks and the decoding of Read, without the queue. A Length is acceptable when it is
    // at least 8 and its payload text (Length - 4) fits in maxText bytes.
    static bool IsAcceptableLength(uint32_t length, size_t maxText);
    // Decodes the object of a payload text of textBytes bytes (request word, then the object);
    // reads never pass the text's end.
    Serializable* DecodePayload(char* text, size_t textBytes);

    int msqid;
};

// Back-off of the polls: the pause after the n-th failed attempt (n from 1).
uint64_t IPCBackoffNs(unsigned attempt);
