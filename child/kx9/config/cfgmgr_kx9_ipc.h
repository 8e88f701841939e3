// frontd's side of the message-queue protocol: once per output frame the configuration manager lets
// it take at most one message of each request type from ConfigMgrQ. Questions are answered at
// once on WebUIQ (stream gets on ConfigMgrQ), sets reach the live configuration (and so the
// hardware) within the same frame, and four flags tell the manager what it must do after the
// poll. It also sends the Caption Xlator broadcast on CaptioningQ when it starts.
//
// Nothing a sender does ends frontd: a lost reply, a stream set of an unknown class and a stream
// answer that does not fit a full queue are logged at priority 7 and dropped. A queue that cannot
// be opened at start ends it; a queue removed under the server is opened again (created, as at
// start) by the next poll after an operation found it gone, or within a second, and a reply whose
// send found WebUIQ gone is sent once more on the queue opened again at once. The poll never waits
// for the root's queue lock: while another process holds it, the queue is tried again a second
// later (the replies that found WebUIQ gone, at the next poll) and the frames go on. While
// ConfigMgrQ cannot be opened again the poll takes nothing, and while a queue is gone the failed
// sends to it are logged at most once a second.
//
// A message of a type that no one reads would stay on ConfigMgrQ for good and, once such messages
// fill it, no client could send a request. Each poll therefore also takes off up to
// kUnreadPerFrame of them (the stream answers 25 and 26 are a client's and stay), and logs the
// count at priority 7 at most once a second.
#pragma once

#include "pantry/config/config_value.h"
#include "pantry/queue/cfgmgr_messages.h"

#include <cstddef>
#include <cstdint>
#include <vector>

class CCfgMgr_KX9V2;
class CConfig_KX9V2;
class CFeature_KX9_Switcher_InputFormat;

class CCfgMgr_KX9_IPC {
public:
    // Receives (looks at the queue included) spent per poll on messages no one reads.
    static constexpr int kUnreadPerFrame = 128;

    // Builds the feature handle, opens ConfigMgrQ, WebUIQ and CaptioningQ (a failure ends the
    // program), then sends broadcast 16.
    explicit CCfgMgr_KX9_IPC(CCfgMgr_KX9V2* manager);
    virtual ~CCfgMgr_KX9_IPC();
    CCfgMgr_KX9_IPC(const CCfgMgr_KX9_IPC&) = delete;
    CCfgMgr_KX9_IPC& operator=(const CCfgMgr_KX9_IPC&) = delete;

    // One poll. The four flags start at 0. A queue found removed since the last poll is opened
    // again first; an empty ConfigMgrQ is seen with one look and costs no receive.
    void GetRemoteRequests(int* changed, int* markDirty, int* reinit, int* sourceMemSave);
    // The manager's configuration of the ID (0: the active one), or null.
    CConfig_KX9V2* GetConfig(int configID);
    // The parameter is Remote Control, or that configuration's Remote Control is not Local Only.
    bool IsRemoteWriteAllowed(int configID, eParam_t paramID);
    // Stores a stream set; a text longer than its parameter's limit is not stored.
    void HandleStreamSetRequest(int queue, ConfigValue* value, int* changed, int* markDirty);
    // False for a text longer than the maximum length of its text parameter.
    static bool FitsTextLimit(const ConfigValue& value);
    bool HandleStreamGetRequest(int queue, const cfgmsg::StreamGetRequest& request);
    bool BroadcastCaptionXlator();
    void SendStreamErrorResponse(int queue, const cfgmsg::StreamGetRequest& request);

    int ConfigMgrQ() const { return _configMgrQ; }
    int WebUIQ() const { return _webUIQ; }
    int CaptioningQ() const { return _captioningQ; }

private:
    // Opens again the queues that were removed under the server, only trying the root's queue lock.
    // False while ConfigMgrQ is gone.
    bool KeepQueues();
    // Logs a failed send at priority 7; one to a queue that is gone as a repeated failure.
    void ReportSendFailure(const char* failure);
    void StreamSet(int* changed, int* markDirty);
    void StreamGet();
    void Set(int* changed, int* markDirty);
    void Get();
    void Populate();
    void PopulateAll();
    void AreAllFactory();
    void IsFactory();
    void Status(long requestType, long replyType, const char* failure);
    void ResetParam(int* changed, int* markDirty);
    // The requests of one poll, in their order, then a bounded number of messages of types no one
    // reads taken off ConfigMgrQ.
    void TakeRequests(int* changed, int* markDirty, int* reinit, int* sourceMemSave);
    // Logs the count of messages of types no one reads taken off since the last line, when due.
    void LogUnread();
    // The next request of the type, cut to 20 bytes; false when none is queued.
    bool Take(long type, cfgmsg::SimpleRequest* request);
    void Stamp(uint32_t* sec, uint32_t* usec);
    bool FillPopulate(CConfig_KX9V2* config, eParam_t paramID, cfgmsg::PopulateReply* reply);
    // Sends a reply (Reply or PopulateReply) on WebUIQ; one that found WebUIQ removed is sent once
    // more on the queue opened again (at the next poll while the root's queue lock is busy).
    template <typename Body>
    void SendReply(long type, const Body& reply, const char* failure);
    void SendReplyBody(long type, const uint8_t* body, size_t bytes, const char* failure);
    // Sends the replies held for WebUIQ by the last poll, once each.
    void SendHeldReplies();

    CCfgMgr_KX9V2* _manager;
    CFeature_KX9_Switcher_InputFormat* _inputFormat;
    int _configMgrQ = -1;
    int _webUIQ = -1;
    int _captioningQ = -1;
    int _unreadNotLogged = 0;  // taken off since the last log line
    cfgmsg::RepeatedLine _unreadLine;
    cfgmsg::RepeatedLine _lostSend;
    cfgmsg::QueueWatch _queueWatch[3];
    // A reply whose send found WebUIQ removed while the queue lock was busy: sent by the next poll.
    struct HeldReply {
        long type;
        std::vector<uint8_t> body;
        const char* failure;
    };
    std::vector<HeldReply> _heldReplies;
    bool _holdingReplies = false;  // this poll's replies wait behind a held one
    bool _sendingHeld = false;     // the held replies are being sent: none is held again
    bool _webUIQTried = false;     // this poll has tried to open WebUIQ again after a failed send
};
