#include "steward/portald/config_access_kx9.h"

#include "pantry/config/config_value.h"
#include "pantry/config/serializer_ipc.h"
#include "pantry/queue/cfgmgr_messages.h"
#include "platform/clock.h"
#include "platform/httpd/httpd_request.h"
#include "steward/portald/exchange_line.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <thread>
#include <vector>

using namespace cfgmsg;

namespace {

constexpr uint64_t kNsPerMs = 1000000u;
constexpr eParam_t kFactorySettingsParam = 0x63000000;

// The line for the exchange and the request counter, process-wide, ready before main.
struct ExchangeState {
    ExchangeLine line;
    // The thread that holds the exchange (written only by it, so a thread finds its own id here
    // only while it holds the exchange).
    std::atomic<std::thread::id> holder{};
    uint32_t requestCounter = 0;  // only touched while the exchange is held
};
ExchangeState gExchange;

uint32_t TakeRequestID() { return gExchange.requestCounter++; }

// The number of the web request on this thread that has had a turn at the exchange: its further
// turns are refused at once while the line is overloaded. Written only by Semaphore; a new request
// on the thread has a new number.
thread_local uint64_t tRequestWithTurn = 0;

void SleepBeforePoll(unsigned attempt)
{
    plat::SleepNs(std::min<uint64_t>(IPCBackoffNs(attempt), CConfigAccess_KX9::kMaxPollPauseNs));
}

}  // namespace

Semaphore::Semaphore(uint32_t turnWaitMs)
{
    if (gExchange.holder.load() == std::this_thread::get_id()) {
        _held = true;  // part of the hold this thread has
        return;
    }
    HttpdRequest* request = HttpdRequest::Current();
    if (request == nullptr) {
        gExchange.line.Take();
        gExchange.holder.store(std::this_thread::get_id());
        _held = _outer = true;
        return;
    }
    // The turn rule of a web request: no exchange once it is answered busy or its client has
    // gone; a turn that does not come within the bound, or a further turn while the line is
    // overloaded, makes the answer 503 (busy), and a client that goes while its request waits
    // ends the wait.
    if (request->Busy() || request->ClientGone())
        return;
    const ExchangeLine::Place place =
        tRequestWithTurn == request->Number() ? ExchangeLine::Place::kFurther : ExchangeLine::Place::kFirst;
    switch (gExchange.line.Take(place, uint64_t(turnWaitMs) * kNsPerMs, [request] { return request->ClientGone(); })) {
        case ExchangeLine::Turn::kTaken:
            gExchange.holder.store(std::this_thread::get_id());
            _held = _outer = true;
            tRequestWithTurn = request->Number();
            break;
        case ExchangeLine::Turn::kRanOut: request->SetBusy(); break;
        case ExchangeLine::Turn::kGaveUp: break;
    }
}

Semaphore::~Semaphore()
{
    if (!_outer)
        return;
    gExchange.holder.store(std::thread::id());
    gExchange.line.Release();
}

CConfigAccess_KX9::CConfigAccess_KX9() = default;

CConfigAccess_KX9::~CConfigAccess_KX9() = default;

void CConfigAccess_KX9::Init()
{
    _configMgrQ = OpenQueue(Queue::ConfigMgr);
    _webUIQ = OpenQueue(Queue::WebUI);
    _captioningQ = OpenQueue(Queue::Captioning);
    _changeStamp.store(0);
}

void CConfigAccess_KX9::TakeStamp(uint32_t sec, uint32_t usec) { _changeStamp.store((uint64_t(sec) << 32) | usec); }

struct timeval CConfigAccess_KX9::GetLastChangeStamp() const
{
    const uint64_t stamp = _changeStamp.load();
    struct timeval tv {};
    tv.tv_sec = time_t(int32_t(uint32_t(stamp >> 32)));
    tv.tv_usec = suseconds_t(int32_t(uint32_t(stamp)));
    return tv;
}

void CConfigAccess_KX9::KeepQueues()
{
    KeepQueue(Queue::ConfigMgr, &_configMgrQ, "portald", &_queueWatch[0]);
    KeepQueue(Queue::WebUI, &_webUIQ, "portald", &_queueWatch[1]);
    KeepQueue(Queue::Captioning, &_captioningQ, "portald", &_queueWatch[2]);
}

bool CConfigAccess_KX9::SendRequest(long requestType, eParam_t paramID, int value, uint32_t requestID, int configID)
{
    KeepQueues();
    SimpleRequest request;
    request.configID = uint32_t(configID);
    request.paramID = paramID;
    request.value = uint32_t(value);
    request.requestID = requestID;
    return Send(_configMgrQ, requestType, request);
}

// Waits on WebUIQ for the reply of the request in flight. Replies of other request IDs are
// left-overs of exchanges that gave up: dropped, and the wait goes on within the same limit.
template <typename ReplyBody>
bool CConfigAccess_KX9::AwaitReply(long replyType, uint32_t requestID, ReplyBody* reply)
{
    const uint64_t limitNs = uint64_t(_replyWaitMs) * kNsPerMs;
    const uint64_t start = plat::MonotonicNs();
    for (unsigned attempt = 1;; ++attempt) {
        if (Receive(_webUIQ, replyType, reply)) {
            if (reply->requestID == requestID)
                return true;
            continue;
        }
        if (errno == EIDRM || errno == EINVAL) {
            // WebUIQ was removed under the wait: frontd sends the reply on the queue opened again.
            if (!KeepQueue(Queue::WebUI, &_webUIQ, "portald", &_queueWatch[1]))
                return false;  // it cannot be opened again, or was never opened
        } else if (errno != ENOMSG && errno != EINTR) {
            return false;
        }
        if (plat::MonotonicNs() - start >= limitNs)
            return false;
        SleepBeforePoll(attempt);
    }
}

bool CConfigAccess_KX9::SimpleExchange(long requestType, eParam_t paramID, int configID, long replyType, int& value)
{
    Semaphore hold(_replyWaitMs);
    if (!hold.Held())
        return false;
    const uint32_t requestID = TakeRequestID();
    if (!SendRequest(requestType, paramID, 0, requestID, configID))
        return false;
    Reply reply;
    if (!AwaitReply(replyType, requestID, &reply))
        return false;
    value = int(reply.value);
    // Replies 11 and 12 carry no stamp; every other simple reply does.
    if (replyType != CFG_REPLY_ARE_ALL_PARAMS_FACTORY && replyType != CFG_REPLY_IS_PARAM_FACTORY)
        TakeStamp(reply.stampSec, reply.stampUsec);
    return true;
}

void CConfigAccess_KX9::InitToFactory(int, int configID)
{
    Semaphore hold(_replyWaitMs);
    if (!hold.Held())
        return;
    SendRequest(CFG_REQUEST_INIT_TO_FACTORY, 0, 0, 0, configID);
}

bool CConfigAccess_KX9::ResetParamToFactory(eParam_t paramID, int configID)
{
    Semaphore hold(_replyWaitMs);
    if (!hold.Held())
        return false;
    return SendRequest(CFG_REQUEST_RESET_PARAM_TO_FACTORY, paramID, 0, 0, configID);
}

bool CConfigAccess_KX9::IsConfigSetToFactory()
{
    int value = 0;
    return SimpleExchange(CFG_REQUEST_ARE_ALL_PARAMS_FACTORY, kFactorySettingsParam, 0,
                          CFG_REPLY_ARE_ALL_PARAMS_FACTORY, value) &&
           value > 0;
}

int CConfigAccess_KX9::GetDirtyBit(eParam_t) { return 0; }

bool CConfigAccess_KX9::GetConfigParam(eParam_t paramID, int& value, int configID)
{
    return SimpleExchange(CFG_REQUEST_GET_PARAM, paramID, configID, CFG_REPLY_GET_PARAM, value);
}

bool CConfigAccess_KX9::SetConfigParam(eParam_t paramID, int value, int configID)
{
    Semaphore hold(_replyWaitMs);
    if (!hold.Held())
        return false;
    return SendRequest(CFG_REQUEST_SET_PARAM, paramID, value, TakeRequestID(), configID);
}

bool CConfigAccess_KX9::DetectInputFormat(int& value)
{
    return SimpleExchange(CFG_REQUEST_DETECT_INPUT, 0, 0, CFG_REPLY_DETECT_INPUT, value);
}

bool CConfigAccess_KX9::DetectReferenceFormat(int& value)
{
    return SimpleExchange(CFG_REQUEST_DETECT_REFERENCE, 0, 0, CFG_REPLY_DETECT_REFERENCE, value);
}

bool CConfigAccess_KX9::GetCaptioningPresent(bool& present)
{
    int value = 0;
    if (!SimpleExchange(CFG_REQUEST_DETECT_CAPTIONS, 0, 0, CFG_REPLY_DETECT_CAPTIONS, value))
        return false;
    present = value > 0;
    return true;
}

bool CConfigAccess_KX9::GetHWOutputFormat(int& value)
{
    return SimpleExchange(CFG_REQUEST_HWOUTPUTFORMAT, 0, 0, CFG_REPLY_HWOUTPUTFORMAT, value);
}

void CConfigAccess_KX9::SourceMemSave_AFV()
{
    Semaphore hold(_replyWaitMs);
    if (!hold.Held())
        return;
    SendRequest(CFG_REQUEST_SOURCEMEMSAVE_AFV, 0, 0, 0, 0);
}

bool CConfigAccess_KX9::PopulateConfigParam(eParam_t paramID, int configID, ConfigParamRecord* record)
{
    if (record == nullptr)
        return false;
    Semaphore hold(_replyWaitMs);
    if (!hold.Held())
        return false;
    const uint32_t requestID = TakeRequestID();
    if (!SendRequest(CFG_REQUEST_POPULATE_PARAM, paramID, 0, requestID, configID))
        return false;
    PopulateReply reply;
    if (!AwaitReply(CFG_REPY_POPULATE_PARAM, requestID, &reply))
        return false;
    *record = ConfigParamRecord{int32_t(reply.configID),      reply.paramID,          int32_t(reply.value),
                                int32_t(reply.paramType),     int32_t(reply.minimum), int32_t(reply.maximum),
                                int32_t(reply.factoryDefault)};
    TakeStamp(reply.stampSec, reply.stampUsec);
    return true;
}

bool CConfigAccess_KX9::PopulateAllParams(ConfigParamRecord* records, int count, int configID)
{
    if (records == nullptr || count < 0)
        return false;
    Semaphore hold(_replyWaitMs);
    if (!hold.Held())
        return false;
    const uint32_t requestID = TakeRequestID();
    if (!SendRequest(CFG_REQUEST_POPULATE_ALL_PARAMS, 0, 0, requestID, configID))
        return false;
    for (int i = 0; i < count; ++i) {
        PopulateReply reply;
        if (!AwaitReply(CFG_REPY_POPULATE_PARAM, requestID, &reply))
            return false;
        records[i].configID = int32_t(reply.configID);
        records[i].paramID = reply.paramID;
        records[i].value = int32_t(reply.value);
        records[i].paramType = int32_t(reply.paramType);
        TakeStamp(reply.stampSec, reply.stampUsec);
    }
    return true;
}

bool CConfigAccess_KX9::GetConfigParam(eParam_t paramID, std::string& value, int configID)
{
    Semaphore hold(_replyWaitMs);
    if (!hold.Held())
        return false;
    const uint32_t requestID = TakeRequestID();
    StreamGetRequest request;
    request.requestID = requestID;
    request.configID = uint32_t(configID);
    request.paramID = paramID;
    KeepQueues();
    if (!Send(_configMgrQ, CFG_REQUEST_STREAM_GET_PARAM, request))
        return false;

    IPCDeSerializer reader(kFormatMessageQueue, _configMgrQ);
    reader.maxBackoffNs = kMaxPollPauseNs;
    const uint64_t start = plat::MonotonicNs();
    for (unsigned attempt = 1;; ++attempt) {
        StreamHeader header;
        header.mtype = CFG_REPLY_STREAM_HEADER;
        std::unique_ptr<Serializable> object(reader.Read(&header, false));
        if (!reader.headerReceived) {
            if (plat::MonotonicNs() - start >= uint64_t(kStreamWaitMs) * kNsPerMs)
                return false;
            SleepBeforePoll(attempt);
            continue;
        }
        if (header.requestID != requestID) {
            // A left-over answer of a stream get that gave up: it went with its payload.
            std::fprintf(stderr,
                         "CConfigAccess_KX9::GetConfigParam - stream response requestID %d != request requestID %d\n",
                         int(header.requestID), int(requestID));
            continue;
        }
        if (!object)
            return false;  // frontd has no value, or the payload did not come or decode
        auto* configValue = dynamic_cast<ConfigValue*>(object.get());
        if (configValue == nullptr) {
            std::fprintf(stderr,
                         "CConfigAccess_KX9::GetConfigParam - expected ConfigValue*, but dynamic_cast from "
                         "Serializable* failed. classID = %d\n",
                         int(object->GetClassID()));
            return false;
        }
        if (configValue->GetConfigID() != configID) {
            std::fprintf(stderr, "CConfigAccess_KX9::GetConfigParam - Unexpected configID %d, needed %d\n",
                         int(configValue->GetConfigID()), configID);
            return false;
        }
        if (configValue->GetClassID() != kClassID_StringValue) {
            std::fprintf(stderr, "CConfigAccess_KX9::GetConfigParam - Unexpected classID %d, needed %d\n",
                         int(configValue->GetClassID()), int(kClassID_StringValue));
            return false;
        }
        auto* stringValue = dynamic_cast<StringValue*>(configValue);
        if (stringValue == nullptr) {
            std::fprintf(stderr,
                         "CConfigAccess_KX9::GetConfigParam - expected StringValue*, but dynamic_cast from "
                         "ConfigValue* failed. classID = %d\n",
                         int(configValue->GetClassID()));
            return false;
        }
        stringValue->GetValue(value);
        TakeStamp(header.stampSec, header.stampUsec);
        return true;
    }
}

bool CConfigAccess_KX9::SetConfigParam(eParam_t paramID, const std::string& value, int configID, uint32_t* requestID)
{
    Semaphore hold(_replyWaitMs);
    if (!hold.Held())
        return false;
    StringValue object(configID, paramID, eParamType_String, value);
    StreamHeader header;
    header.mtype = CFG_REQUEST_STREAM_SET_HEADER;
    header.requestID = TakeRequestID();
    if (requestID)
        *requestID = header.requestID;
    KeepQueues();
    IPCSerializer writer(kFormatMessageQueue, _configMgrQ);
    return writer.Write(&header, &object);
}

bool CConfigAccess_KX9::TakeBackStringSet(uint32_t requestID)
{
    Semaphore hold(_replyWaitMs);
    if (!hold.Held())
        return false;
    // The header first: once frontd has taken it, it reads the payload next and applies the set.
    // Both messages begin with the request ID.
    if (!TakeBack(_configMgrQ, CFG_REQUEST_STREAM_SET_HEADER, requestID))
        return false;
    TakeBack(_configMgrQ, CFG_REQUEST_STREAM_SET_DATA, requestID);
    return true;
}

void CConfigAccess_KX9::DrainStaleReplies(const char* programPath)
{
    if (programPath == nullptr || std::strcmp(programPath, KeyPath(Queue::WebUI)) != 0)
        return;
    static const struct {
        long type;
        int size;
    } kWebUIReplies[] = {{10, 28}, {14, 44}, {13, 28}, {21, 28}, {19, 28}, {11, 28},
                         {24, 20}, {27, 24}, {25, 24}, {28, 8},  {26, 8}};
    for (const auto& r : kWebUIReplies)
        DrainMessageQueue(_webUIQ, r.type, r.size);
    // frontd answers stream gets on ConfigMgrQ: an answer that no one took is stale as well.
    DrainMessageQueue(_configMgrQ, CFG_REPLY_STREAM_HEADER, int(StreamHeader::kTextBytes));
    DrainMessageQueue(_configMgrQ, CFG_REPLY_STREAM_DATA, int(IPCMaxMessageText(_configMgrQ)));
    // Messages of types no program reads would stay for good and fill the queues: they go too.
    DrainUnread(_configMgrQ, [](long type) { return IsReadType(Queue::ConfigMgr, type); });
    DrainUnread(_webUIQ, [](long type) { return IsReadType(Queue::WebUI, type); });
}

void CConfigAccess_KX9::DrainUnread(int queue, bool (*isRead)(long type))
{
    // Enough receives for a full queue of empty messages, looked at one by one.
    constexpr int kBudget = 1 << 20;
    const int taken = DrainUnreadTypes(queue, isRead, kBudget);
    if (taken > 0)
        std::fprintf(stderr, "DrainMessageQueue: took off %d messages of types no one reads - queue id: %d\n", taken,
                     queue);
}

void CConfigAccess_KX9::DrainMessageQueue(int queue, long type, int size)
{
    if (queue < 0 || size < 0)
        return;
    // A longer message is refused and stays.
    while (DiscardBody(queue, type, size_t(size)))
        std::fprintf(stderr, "DrainMessageQueue: found stale message - queue id: %d, msg type: %ld, msg size: %d\n",
                     queue, type, size);
}
