// portald's configuration access: a message-queue client of frontd, which owns the configuration.
// It has the name and the first slots of frontd's in-process access (params/config_access_kx9.h),
// and the two are never linked into one program. Every exchange (send one request, wait for its
// reply) holds the process-wide exchange (Semaphore, below), so the whole process has one request
// in flight; a reply whose request ID is not the one sent is a left-over of an exchange that gave
// up, and is dropped.
//
// Every wait is bounded: a web request's wait for its turn up to the reply wait (3000 ms unless
// set); a simple reply up to the reply wait, polled at most 1 ms apart; each message of a stream
// answer up to 10,000 ms. A get that fails answers false and leaves its outputs unchanged: a
// failure is never passed off as a value.
#pragma once

#include "pantry/queue/cfgmgr_messages.h"
#include "params/config_param_record.h"
#include "params/param_ids.h"

#include <sys/time.h>
#include <atomic>
#include <cstdint>
#include <string>

class CConfigAccess_KX9 {
public:
    static constexpr uint32_t kDefaultReplyWaitMs = 3000;
    // The longest pause between two polls of a reply.
    static constexpr uint64_t kMaxPollPauseNs = 1000000;
    static constexpr uint32_t kStreamWaitMs = 10000;

    CConfigAccess_KX9();
    virtual ~CConfigAccess_KX9();
    CConfigAccess_KX9(const CConfigAccess_KX9&) = delete;
    CConfigAccess_KX9& operator=(const CConfigAccess_KX9&) = delete;

    // Opens the three queues (a queue that cannot be opened keeps the ID -1, and every exchange on
    // it fails) and clears the change stamp.
    virtual void Init();
    // Every parameter of the configuration back to factory (request 3; the flag is not sent).
    virtual void InitToFactory(int flag, int configID);
    // One parameter back to factory (request 32): true when it was queued.
    virtual bool ResetParamToFactory(eParam_t paramID, int configID);
    // Request 4 for the Factory Settings parameter: true when the reply's value is above 0.
    virtual bool IsConfigSetToFactory();
    // Always 0: the dirty bits live in frontd.
    virtual int GetDirtyBit(eParam_t paramID);

    // Request 1, reply 10: the value, and the stamp is taken.
    bool GetConfigParam(eParam_t paramID, int& value, int configID);
    // Request 2; frontd sends no reply. True when it was queued.
    bool SetConfigParam(eParam_t paramID, int value, int configID);
    // Stream get 24, answer 25 and 26 on ConfigMgrQ: the string, and the stamp is taken.
    bool GetConfigParam(eParam_t paramID, std::string& value, int configID);
    // Stream set 27 and 28 of a StringValue (kind 11): true when both messages were queued. The
    // set's request ID goes to *requestID when one is given.
    bool SetConfigParam(eParam_t paramID, const std::string& value, int configID, uint32_t* requestID = nullptr);
    // Takes a stream set that frontd has not taken yet off ConfigMgrQ (its header 27 and its
    // payload 28), so that it is never applied: true when it was taken off, false when frontd had
    // taken it. Made in the hold of the exchange that sent the set.
    bool TakeBackStringSet(uint32_t requestID);
    // Request 7, reply 14: configID, paramID, value, kind, minimum, maximum, factory default.
    bool PopulateConfigParam(eParam_t paramID, int configID, ConfigParamRecord* record);
    // Request 8, `count` replies 14: configID, paramID, value and kind of each.
    bool PopulateAllParams(ConfigParamRecord* records, int count, int configID);
    bool DetectInputFormat(int& value);        // request 6, reply 13
    bool DetectReferenceFormat(int& value);    // request 20, reply 21
    bool GetCaptioningPresent(bool& present);  // request 22, reply 23: value above 0
    bool GetHWOutputFormat(int& value);        // request 9, reply 19
    // Request 31; no reply.
    void SourceMemSave_AFV();
    // The change stamp of the last accepted reply that carried one (zero before any).
    struct timeval GetLastChangeStamp() const;

    // For the tetherd path (the WebUIQ key) empties WebUIQ of the reply types an earlier portald
    // may have left, ConfigMgrQ of stream answers (25, 26), and both queues of messages of types no
    // program reads; for other paths does nothing.
    void DrainStaleReplies(const char* programPath);
    // Takes every message of the type that fits in `size` bytes from the queue without waiting
    // and reports each on standard error; a longer one stays and ends the draining.
    void DrainMessageQueue(int queue, long type, int size);

    void SetReplyWaitMs(uint32_t ms) { _replyWaitMs = ms; }
    uint32_t ReplyWaitMs() const { return _replyWaitMs; }

    int ConfigMgrQ() const { return _configMgrQ; }
    int WebUIQ() const { return _webUIQ; }

private:
    template <typename ReplyBody>
    bool AwaitReply(long replyType, uint32_t requestID, ReplyBody* reply);
    bool SimpleExchange(long requestType, eParam_t paramID, int configID, long replyType, int& value);
    bool SendRequest(long requestType, eParam_t paramID, int value, uint32_t requestID, int configID);
    void TakeStamp(uint32_t sec, uint32_t usec);
    // Takes every message of a type isRead rejects off the queue, and reports the count.
    void DrainUnread(int queue, bool (*isRead)(long type));
    // Opens again (creates, as at start) the queues removed since the last exchange; called with
    // the exchange held, before a request is sent.
    void KeepQueues();

    int _configMgrQ = -1;
    int _webUIQ = -1;
    int _captioningQ = -1;
    cfgmsg::QueueWatch _queueWatch[3];
    // Seconds in the high word, microseconds in the low word: read and written as one unit.
    std::atomic<uint64_t> _changeStamp{0};
    uint32_t _replyWaitMs = kDefaultReplyWaitMs;
};

// Holds the process-wide exchange for its lifetime: constructing one waits for the turn,
// destroying it hands the exchange on, so every way out of an exchange releases it. The threads
// that wait take their turns in order of arrival (exchange_line.h).
// On a web request's thread each wait for a turn is bounded by turnWaitMs (the reply wait): when
// it runs out, or a further turn is refused because a waiting turn has already waited that long,
// the request is answered 503 (busy) and makes no more exchanges; a request whose client has gone
// stops waiting and makes no more either. Held() is then false and the exchange is not made. A
// request that keeps getting its turns goes on, however many exchanges it makes. Any other thread
// (the configurator's worker) waits for its turn as long as the line ahead takes.
// A Semaphore made while the thread already holds the exchange is part of that hold: it is held at
// once and hands nothing on, so exchanges that belong together (a set and the read-back that shows
// its outcome) are made in one turn, with nothing of the process between them and no refusal half
// way.
class Semaphore {
public:
    explicit Semaphore(uint32_t turnWaitMs = CConfigAccess_KX9::kDefaultReplyWaitMs);
    ~Semaphore();
    bool Held() const { return _held; }
    Semaphore(const Semaphore&) = delete;
    Semaphore& operator=(const Semaphore&) = delete;

private:
    bool _held = false;
    bool _outer = false;  // this one took the exchange and hands it on
};
