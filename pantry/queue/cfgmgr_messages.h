// The message-queue protocol between frontd (the owner of the configuration), portald and the
// caption converter: the three queues and their keys, the message types, and the layout of every
// request, reply and broadcast body.
//
// Bodies are fixed-layout records of 32-bit words, big-endian on every host; they are built and
// read byte by byte through Encode/Decode, never by copying host structs. The System V message
// type in front of each body is the host's native long. Stream transfers of whole values (types
// 24 to 28) are framed by the queue transport (pantry/config/serializer_ipc.h); this header only
// names their types and gives the stream get request body.
#pragma once

#include "platform/queues.h"

#include <sys/types.h>
#include <cstddef>
#include <cstdint>

namespace cfgmsg {

// ---- Queues ---------------------------------------------------------------------------------

enum class Queue {
    ConfigMgr,   // every request to frontd; frontd's stream get answers (25, 26)
    WebUI,       // frontd's replies to simple requests
    Captioning,  // frontd's broadcasts to the caption converter
};

// The unit path whose ftok key (project ID 0) names the queue: "/usr/local/bin/frontd.elf",
// "/usr/local/bin/tetherd.elf" or "/usr/local/bin/glossd.elf".
const char* KeyPath(Queue q);

// ftok of the key path under the root prefix. The key file (and its folders) are created when
// missing; `kx9sim create` gives each key file an inode whose key no other root uses
// (platform/queues.h). Returns -1 with errno set on failure.
key_t QueueKey(Queue q);

// Opens the queue, creating it when missing, with mode 0660; a queue it creates is written into
// the root's record, so the root removes it when it goes. Returns the queue identifier, or -1
// with errno set.
int OpenQueue(Queue q);

constexpr int kQueueMode = 0660;

// "ConfigMgrQ", "WebUIQ" or "CaptioningQ".
const char* QueueName(Queue q);

// A failure line that would repeat while its failure goes on (at every frame, at every request):
// printed the first time, then at most once a second of the monotonic clock.
class RepeatedLine {
public:
    // True when the line is to be printed now.
    bool Due();
    // The failure has ended: its next line is printed at once.
    void Clear() { _printed = false; }

private:
    uint64_t _lastNs = 0;
    bool _printed = false;
};

// What a program remembers of a queue it keeps open while it runs.
struct QueueWatch {
    uint64_t lastLookNs = 0;  // monotonic time of the last look at the queue
    uint32_t lostSeen = 0;    // LostQueueCount() at that look
    bool looked = false;      // the queue was looked at
    bool failing = false;     // the queue could not be opened again yet
    RepeatedLine failure;     // the line saying so
};

// Keeps *id naming the queue: when the queue is gone (removed under the program, so that msgrcv
// and msgsnd fail with EIDRM or EINVAL, or never opened), it is opened again, created when missing
// as at start. A queue opened again is reported once on standard error ("PROGRAM: NAME was
// removed; opened it again (queue ID)"); while it cannot be opened, it is tried again at most once
// a second and the failure printed at most once a second. The queue is looked at (one msgctl) only
// after an operation of this process found a queue gone (LostQueueCount), or once a second; between
// looks a call makes no system call. The open waits for the root's queue lock as `lockWait` says:
// a loop that must go on (frontd's frame loop) only tries it, and a lock another process holds is
// then a failure like any other (errno EBUSY), tried again later. True when *id names a queue, as
// far as the last look knows; false with errno set by the failed open when it was tried now.
bool KeepQueue(Queue q, int* id, const char* program, QueueWatch* watch,
               plat::QueueLockWait lockWait = plat::QueueLockWait::kBounded);

// How many queue operations of this process (sends, receives, looks) have found their queue gone
// (EIDRM, or EINVAL for an identifier that names no queue) since it started.
uint32_t LostQueueCount();

// ---- Message types --------------------------------------------------------------------------

enum MessageType : long {
    CFG_REQUEST_GET_PARAM = 1,
    CFG_REQUEST_SET_PARAM = 2,
    CFG_REQUEST_INIT_TO_FACTORY = 3,
    CFG_REQUEST_ARE_ALL_PARAMS_FACTORY = 4,
    CFG_REQUEST_IS_PARAM_FACTORY = 5,
    CFG_REQUEST_DETECT_INPUT = 6,
    CFG_REQUEST_POPULATE_PARAM = 7,
    CFG_REQUEST_POPULATE_ALL_PARAMS = 8,
    CFG_REQUEST_HWOUTPUTFORMAT = 9,
    CFG_REPLY_GET_PARAM = 10,
    CFG_REPLY_ARE_ALL_PARAMS_FACTORY = 11,
    CFG_REPLY_IS_PARAM_FACTORY = 12,
    CFG_REPLY_DETECT_INPUT = 13,
    CFG_REPY_POPULATE_PARAM = 14,
    CFG_BROADCAST_CONVERSION_CHANGE = 15,
    CFG_BROADCAST_CAPTION_XLATOR_CHANGE = 16,
    CFG_REPLY_HWOUTPUTFORMAT = 19,
    CFG_REQUEST_DETECT_REFERENCE = 20,
    CFG_REPLY_DETECT_REFERENCE = 21,
    CFG_REQUEST_DETECT_CAPTIONS = 22,
    CFG_REPLY_DETECT_CAPTIONS = 23,
    CFG_REQUEST_STREAM_GET_PARAM = 24,
    CFG_REPLY_STREAM_HEADER = 25,
    CFG_REPLY_STREAM_DATA = 26,
    CFG_REQUEST_STREAM_SET_HEADER = 27,
    CFG_REQUEST_STREAM_SET_DATA = 28,
    CFG_REQUEST_SOURCEMEMSAVE_AFV = 31,
    CFG_REQUEST_RESET_PARAM_TO_FACTORY = 32,
};

// Number of populate replies (type 14) that answer one populate-all request: one per
// configuration index 0 to 327.
constexpr int kPopulateAllReplies = 328;

// Parameter IDs the broadcasts carry.
constexpr uint32_t kParamConversionType = 0xFE010000u;
constexpr uint32_t kParamCaptionXlator = 0x1E010000u;  // eParamID_ClosedCaptionOptions

// ---- Bodies ---------------------------------------------------------------------------------
// Each body has its size in bytes (the size handed to msgsnd/msgrcv, the type not counted),
// Encode into exactly that many bytes and Decode from exactly that many bytes.

// Requests 1 to 9, 20, 22, 31, 32.
struct SimpleRequest {
    static constexpr size_t kBytes = 20;
    uint32_t configID = 0;  // 0 = the active configuration
    uint32_t paramID = 0;
    uint32_t value = 0;      // set requests only
    uint32_t requestID = 0;  // copied into the reply
    uint32_t reserved = 0;
    void Encode(uint8_t* out) const;
    static SimpleRequest Decode(const uint8_t* in);
};

// Replies 10, 11, 12, 13, 19, 21, 23.
struct Reply {
    static constexpr size_t kBytes = 28;
    uint32_t configID = 0;
    uint32_t paramID = 0;  // 0 in the replies to the detect and output-format requests
    uint32_t value = 0;
    uint32_t requestID = 0;
    uint32_t stampSec = 0;  // last change of the active configuration; 0 in replies 11 and 12
    uint32_t stampUsec = 0;
    uint32_t reserved = 0;
    void Encode(uint8_t* out) const;
    static Reply Decode(const uint8_t* in);
};

// Reply 14.
struct PopulateReply {
    static constexpr size_t kBytes = 44;
    uint32_t configID = 0;
    uint32_t paramID = 0;
    uint32_t paramType = 0;  // parameter kind 1 to 11
    uint32_t value = 0;
    uint32_t minimum = 0;
    uint32_t maximum = 0;
    uint32_t factoryDefault = 0;
    uint32_t requestID = 0;
    uint32_t stampSec = 0;
    uint32_t stampUsec = 0;
    uint32_t reserved = 0;
    void Encode(uint8_t* out) const;
    static PopulateReply Decode(const uint8_t* in);
};

// Request 24. Note the order: request ID first.
struct StreamGetRequest {
    static constexpr size_t kBytes = 20;
    uint32_t requestID = 0;
    uint32_t configID = 0;
    uint32_t paramID = 0;
    uint32_t reserved1 = 0;
    uint32_t reserved2 = 0;
    void Encode(uint8_t* out) const;
    static StreamGetRequest Decode(const uint8_t* in);
};

// Broadcasts 15 and 16 on CaptioningQ.
struct CaptionBroadcast {
    static constexpr size_t kBytes = 28;
    uint32_t configID = 0;
    uint32_t paramID = 0;
    uint32_t value = 0;
    uint32_t reserved[4] = {0, 0, 0, 0};
    void Encode(uint8_t* out) const;
    static CaptionBroadcast Decode(const uint8_t* in);
};

// ---- Who reads what ------------------------------------------------------------------------

// The request types frontd's poll takes from ConfigMgrQ: 1 to 9, 20, 22, 24, 27, 28, 31, 32.
bool IsServerRequestType(long type);
// The types some program of the unit takes from the queue: on ConfigMgrQ frontd's requests and
// the stream answers a client takes (25, 26); on WebUIQ the client's replies (10 to 14, 19, 21,
// 23); on CaptioningQ the broadcasts (15, 16). A message of any other type stays for good.
bool IsReadType(Queue q, long type);

// ---- Sending and receiving ------------------------------------------------------------------

// Sends one body with the given message type without waiting for queue space. False with errno
// set (EAGAIN: queue full; EIDRM/EINVAL: queue gone) when it was not queued.
bool SendBody(int msqid, long type, const uint8_t* body, size_t bytes);

// Takes the first message of the given type without waiting. A longer body is cut to `capacity`
// bytes (MSG_NOERROR), so an oversized message never blocks its type; a shorter one leaves the
// rest of `body` zero. Returns the number of body bytes received, or -1 with errno set (ENOMSG:
// nothing queued).
ssize_t ReceiveBody(int msqid, long type, uint8_t* body, size_t capacity);

// Takes and drops the first message of the given type when its body is at most `bytes` long; a
// longer one is refused (E2BIG) and stays. False with errno set when nothing was taken.
bool DiscardBody(int msqid, long type, size_t bytes);

// The number of messages on the queue (one msgctl), or -1 with errno set; a queue found gone is
// counted as a failed send or receive is (LostQueueCount).
long QueuedMessages(int msqid);

// The largest body one message may carry on the queue: the smaller of the system's limit and the
// queue's size, 8192 (the kernel's default) when neither can be read.
size_t MaxBodyBytes(int msqid);

// Sending and receiving copy the body through a buffer of their own, which is cleared before it
// is freed: a body may carry a secret.

bool Send(int msqid, long type, const SimpleRequest& body);
bool Send(int msqid, long type, const Reply& body);
bool Send(int msqid, long type, const PopulateReply& body);
bool Send(int msqid, long type, const StreamGetRequest& body);
bool Send(int msqid, long type, const CaptionBroadcast& body);

// Each takes one message of the type without waiting (cut or zero-filled to the body's size as
// ReceiveBody does); false with errno set when none was there.
bool Receive(int msqid, long type, SimpleRequest* body);
bool Receive(int msqid, long type, Reply* body);
bool Receive(int msqid, long type, PopulateReply* body);
bool Receive(int msqid, long type, StreamGetRequest* body);
bool Receive(int msqid, long type, CaptionBroadcast* body);

// Takes back a message this program queued that no reader has taken yet: the first message of the
// type whose body begins with the big-endian word `firstWord` (a request ID) is taken off without
// waiting, and the other messages of the type keep their order among themselves (when one comes
// before it, every message of the type is taken off and the others are queued again in order; a
// reader takes a type first come, first served, so the order of other types does not matter).
// True when it was taken off; false when no such message is queued (a reader took it) or the
// queue cannot be read. A message that cannot be queued again is reported on standard error.
bool TakeBack(int msqid, long type, uint32_t firstWord);

// ---- Taking off what no one reads ------------------------------------------------------------

// Takes off the queue messages whose type `isRead` rejects, without waiting, and answers how many
// it took. At most `budget` messages are taken or looked at (and one receive more per type that
// comes up empty), so a flood is taken off a bounded part at a time. Messages of a type `isRead` accepts are never
// touched, nor is their order changed. The queue is looked through with MSG_COPY; where the kernel lacks it, only the
// types up to kHighestSweptType are reached (each taken by its exact type).
constexpr long kHighestSweptType = 64;
int DrainUnreadTypes(int msqid, bool (*isRead)(long type), int budget);
// Tests turn the look through the queue off to exercise the sweep by type. On by default.
void DrainLooksThroughQueue(bool on);

}  // namespace cfgmsg
