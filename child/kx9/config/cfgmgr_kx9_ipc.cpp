#include "child/kx9/config/cfgmgr_kx9_ipc.h"

#include "child/kx9/config/cfgmgr_kx9.h"
#include "child/kx9/config/config_kx9_active.h"
#include "child/kx9/features/input_format.h"
#include "child/kx9/features/output_format.h"
#include "pantry/config/report_error.h"
#include "pantry/config/serializer_ipc.h"
#include "params/config_access_kx9.h"
#include "params/config_index.h"
#include "params/param_descriptor.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

using namespace cfgmsg;

namespace {

constexpr eParam_t kParamRemoteControl = 0x23010000;
constexpr int kLocalOnly = 1;
constexpr int32_t kTextKind = 11;
constexpr plat::QueueLockWait kTryLock = plat::QueueLockWait::kTry;

int OpenOrExit(Queue q, const char* failure)
{
    const int id = OpenQueue(q);
    if (id < 0) {
        ReportError(failure, 7, nullptr);
        std::exit(-1);
    }
    return id;
}

}  // namespace

CCfgMgr_KX9_IPC::CCfgMgr_KX9_IPC(CCfgMgr_KX9V2* manager)
    : _manager(manager), _inputFormat(new CFeature_KX9_Switcher_InputFormat())
{
    _configMgrQ = OpenOrExit(Queue::ConfigMgr, "ConfigMgrQ FAILED!!!!");
    _webUIQ = OpenOrExit(Queue::WebUI, "WebUIQ FAILED!!!!");
    _captioningQ = OpenOrExit(Queue::Captioning, "CaptioningQ FAILED!!!!");
    BroadcastCaptionXlator();
}

CCfgMgr_KX9_IPC::~CCfgMgr_KX9_IPC() { delete _inputFormat; }

CConfig_KX9V2* CCfgMgr_KX9_IPC::GetConfig(int configID) { return _manager->GetConfig(configID); }

bool CCfgMgr_KX9_IPC::IsRemoteWriteAllowed(int configID, eParam_t paramID)
{
    if (paramID == kParamRemoteControl)
        return true;
    CConfig_KX9V2* config = GetConfig(configID);
    return config != nullptr && config->GetParam(kParamRemoteControl) != kLocalOnly;
}

void CCfgMgr_KX9_IPC::Stamp(uint32_t* sec, uint32_t* usec)
{
    const struct timeval t = _manager->GetActiveConfig()->GetLastChangeTime();
    *sec = static_cast<uint32_t>(t.tv_sec);
    *usec = static_cast<uint32_t>(t.tv_usec);
}

bool CCfgMgr_KX9_IPC::BroadcastCaptionXlator()
{
    CaptionBroadcast b;
    b.configID = 0;
    b.paramID = kParamCaptionXlator;
    b.value = static_cast<uint32_t>(_manager->GetActiveConfig()->GetParam(kParamCaptionXlator));
    if (!Send(_captioningQ, CFG_BROADCAST_CAPTION_XLATOR_CHANGE, b)) {
        ReportSendFailure("msgsnd() call failed for CFG_BROADCAST_CAPTION_XLATOR_CHANGE");
        return false;
    }
    return true;
}

bool CCfgMgr_KX9_IPC::KeepQueues()
{
    // The poll runs in the frame loop, which never waits for the root's queue lock: while another
    // process holds it (one in the middle of its own open, or a hung one), a lost queue stays lost
    // until a later try, and the frames go on.
    const bool requests = KeepQueue(Queue::ConfigMgr, &_configMgrQ, "frontd", &_queueWatch[0], kTryLock);
    KeepQueue(Queue::WebUI, &_webUIQ, "frontd", &_queueWatch[1], kTryLock);
    KeepQueue(Queue::Captioning, &_captioningQ, "frontd", &_queueWatch[2], kTryLock);
    return requests;
}

void CCfgMgr_KX9_IPC::ReportSendFailure(const char* failure)
{
    // A full queue loses that one message, and each is logged. A queue that is gone fails every
    // send until it is opened again, so that is logged like every repeated failure.
    if ((errno == EIDRM || errno == EINVAL) && !_lostSend.Due())
        return;
    ReportError(failure, 7, nullptr);
}

void CCfgMgr_KX9_IPC::GetRemoteRequests(int* changed, int* markDirty, int* reinit, int* sourceMemSave)
{
    *changed = 0;
    *markDirty = 0;
    *reinit = 0;
    *sourceMemSave = 0;
    _webUIQTried = false;
    const bool requests = KeepQueues();
    // The replies that waited for WebUIQ since the last poll go first, once.
    SendHeldReplies();
    // A ConfigMgrQ that is gone and cannot be opened again holds no request: every receive would
    // fail (and the stream one say so) at every frame until it is back.
    if (!requests)
        return;
    // An idle frame: an empty ConfigMgrQ holds no request, and one look spares a receive of each
    // request type. A count of unread messages taken off before is logged all the same when due.
    if (QueuedMessages(_configMgrQ) > 0)
        TakeRequests(changed, markDirty, reinit, sourceMemSave);
    LogUnread();
}

void CCfgMgr_KX9_IPC::TakeRequests(int* changed, int* markDirty, int* reinit, int* sourceMemSave)
{
    StreamSet(changed, markDirty);
    StreamGet();
    Set(changed, markDirty);
    SimpleRequest r;
    // Init-to-factory and the source-memory save obey Local Only like a set: refused silently.
    if (Take(CFG_REQUEST_INIT_TO_FACTORY, &r) && IsRemoteWriteAllowed(0, 0)) {
        *reinit = 1;
        *markDirty = 1;
        *changed = 1;
    }
    Get();
    Populate();
    PopulateAll();
    AreAllFactory();
    IsFactory();
    Status(CFG_REQUEST_DETECT_INPUT, CFG_REPLY_DETECT_INPUT, "msgsnd() call failed for CFG_REPLY_DETECT_INPUT");
    Status(CFG_REQUEST_DETECT_REFERENCE, CFG_REPLY_DETECT_REFERENCE,
           "msgsnd() call failed for CFG_REPLY_DETECT_REFERENCE");
    Status(CFG_REQUEST_HWOUTPUTFORMAT, CFG_REPLY_HWOUTPUTFORMAT, "msgsnd() call failed for CFG_REPLY_HWOUTPUTFORMAT");
    Status(CFG_REQUEST_DETECT_CAPTIONS, CFG_REPLY_DETECT_CAPTIONS,
           "msgsnd() call failed for CFG_REPLY_DETECT_CAPTIONS");
    if (Take(CFG_REQUEST_SOURCEMEMSAVE_AFV, &r) && IsRemoteWriteAllowed(0, 0)) {
        *sourceMemSave = 1;
        *markDirty = 1;
        *changed = 1;
    }
    ResetParam(changed, markDirty);
    _unreadNotLogged += DrainUnreadTypes(
        _configMgrQ, [](long type) { return IsReadType(Queue::ConfigMgr, type); }, kUnreadPerFrame);
}

void CCfgMgr_KX9_IPC::LogUnread()
{
    if (_unreadNotLogged == 0 || !_unreadLine.Due())
        return;
    char count[48];
    std::snprintf(count, sizeof count, "%d messages", _unreadNotLogged);
    errno = 0;
    ReportError("ConfigMgrQ: took off messages of types no request reads", 7, count);
    _unreadNotLogged = 0;
}

bool CCfgMgr_KX9_IPC::Take(long type, SimpleRequest* request)
{
    // Receive cuts an over-long body to 20 bytes and zero-fills a short one, so neither holds
    // back the requests of its type behind it.
    return Receive(_configMgrQ, type, request);
}

// ---- requests ------------------------------------------------------------------------------------

void CCfgMgr_KX9_IPC::StreamSet(int* changed, int* markDirty)
{
    IPCDeSerializer reader(kFormatMessageQueue, _configMgrQ);
    StreamHeader header;
    header.mtype = CFG_REQUEST_STREAM_SET_HEADER;
    std::unique_ptr<Serializable> object(reader.Read(&header, false));
    auto* value = dynamic_cast<ConfigValue*>(object.get());
    if (value == nullptr) {
        // An object of another kind than a value is a sender's mistake: logged and dropped.
        if (object != nullptr)
            ReportError("HandleStreamSetRequest: Unsupported classID\n", 7, nullptr);
        return;
    }
    std::printf("found SET request in stream - requestID = %d\n", int(header.requestID));
    if (!FitsTextLimit(*value)) {
        // Stored, it would be drawn, saved and sent to the network layer at any length: refused
        // with the error answer, and nothing is stored.
        errno = 0;
        ReportError("HandleStreamSetRequest: text longer than the parameter's limit", 7, nullptr);
        StreamGetRequest refused;
        refused.requestID = header.requestID;
        SendStreamErrorResponse(_configMgrQ, refused);
        return;
    }
    if (IsRemoteWriteAllowed(value->GetConfigID(), value->GetParamID()))
        HandleStreamSetRequest(_configMgrQ, value, changed, markDirty);
}

bool CCfgMgr_KX9_IPC::FitsTextLimit(const ConfigValue& value)
{
    const auto* text = dynamic_cast<const StringValue*>(&value);
    if (text == nullptr || GetParamType(value.GetParamID()) != kTextKind)
        return true;
    std::string v;
    text->GetValue(v);
    // The text parameter's maximum length: the limit its panel item edits to and its web form takes.
    return v.size() <= size_t(std::max<int32_t>(0, GetParamMaximum(value.GetParamID())));
}

void CCfgMgr_KX9_IPC::HandleStreamSetRequest(int, ConfigValue* value, int* changed, int* markDirty)
{
    std::printf("CCfgMgr_KX9_IPC::HandleStreamSetRequest() - setting config value %s\n", value->ToString().c_str());
    CConfig_KX9V2* config = GetConfig(value->GetConfigID());
    if (config == nullptr)
        return;
    if (auto* integer = dynamic_cast<IntegerValue*>(value)) {
        int32_t v = 0;
        integer->GetValue(v);
        config->SetParam(value->GetParamID(), v);
    } else if (auto* text = dynamic_cast<StringValue*>(value)) {
        if (!FitsTextLimit(*value))
            return;
        std::string v;
        text->GetValue(v);
        config->SetParam(value->GetParamID(), v);
    } else {
        // A sender's mistake never ends frontd: logged and dropped.
        ReportError("HandleStreamSetRequest: Unsupported classID\n", 7, nullptr);
        return;
    }
    *changed = 1;
    *markDirty = 1;
}

void CCfgMgr_KX9_IPC::StreamGet()
{
    StreamGetRequest request;
    if (!Receive(_configMgrQ, CFG_REQUEST_STREAM_GET_PARAM, &request))
        return;
    HandleStreamGetRequest(_configMgrQ, request);
}

bool CCfgMgr_KX9_IPC::HandleStreamGetRequest(int queue, const StreamGetRequest& request)
{
    CConfig_KX9V2* config = GetConfig(static_cast<int>(request.configID));
    ConfigData* data = config != nullptr ? config->GetConfigData() : nullptr;
    ConfigValue* value = data != nullptr ? data->GetConfigValue(static_cast<eParam_t>(request.paramID)) : nullptr;
    if (value == nullptr) {
        ReportError("HandleStreamGetRequest: Call to GetConfigValue() returned NULL", 7, nullptr);
        SendStreamErrorResponse(queue, request);
        return false;
    }
    StreamHeader header;
    header.mtype = CFG_REPLY_STREAM_HEADER;
    header.requestID = request.requestID;
    Stamp(&header.stampSec, &header.stampUsec);
    IPCSerializer writer(kFormatMessageQueue, queue);
    if (!writer.Write(&header, value)) {
        ReportError("HandleStreamGetRequest: Call to serializer Write() failed", 7, nullptr);
        SendStreamErrorResponse(queue, request);
        return false;
    }
    return true;
}

void CCfgMgr_KX9_IPC::SendStreamErrorResponse(int queue, const StreamGetRequest& request)
{
    StreamHeader header;
    header.mtype = CFG_REPLY_STREAM_HEADER;
    header.requestID = request.requestID;
    header.Length = 0;
    header.Format = kFormatMessageQueue;
    Stamp(&header.stampSec, &header.stampUsec);
    header.reserved = 0;
    if (IPCSendStreamHeader(queue, header))
        return;
    // A full queue loses this answer only (the client's wait is bounded); a queue that is gone is
    // opened again by the next poll.
    ReportSendFailure("SendStreamErrorResponse: msgsnd() call failed for CFG_REQUEST_GET_PARAM");
}

void CCfgMgr_KX9_IPC::Set(int* changed, int* markDirty)
{
    SimpleRequest r;
    if (!Take(CFG_REQUEST_SET_PARAM, &r))
        return;
    const eParam_t paramID = r.paramID;
    if (!IsRemoteWriteAllowed(0, paramID))
        return;
    CConfig_KX9V2* config = GetConfig(static_cast<int>(r.configID));
    if (config == nullptr)
        return;
    config->SetParam(paramID, static_cast<int>(r.value));
    *changed = 1;
    *markDirty = 1;
}

template <typename Body>
void CCfgMgr_KX9_IPC::SendReply(long type, const Body& reply, const char* failure)
{
    uint8_t body[Body::kBytes];
    reply.Encode(body);
    SendReplyBody(type, body, sizeof body, failure);
    std::fill(std::begin(body), std::end(body), uint8_t(0));
}

void CCfgMgr_KX9_IPC::SendReplyBody(long type, const uint8_t* body, size_t bytes, const char* failure)
{
    // Behind a reply that waits for WebUIQ, the replies of the poll wait too, in their order.
    if (_holdingReplies) {
        _heldReplies.push_back({type, std::vector<uint8_t>(body, body + bytes), failure});
        return;
    }
    if (SendBody(_webUIQ, type, body, bytes))
        return;
    // A WebUIQ removed under the server loses no reply: the queue is opened again at once (a
    // requester whose wait found it gone opens it too) and the reply sent there, once. Opened at
    // most once a poll, so a burst of replies costs one try. While another process holds the
    // queue lock (in the middle of its own open), the poll's replies wait for the next poll's try.
    // A send that fails again, or a queue that cannot be opened, is reported as any failed send.
    if (errno == EIDRM || errno == EINVAL) {
        const int err = errno;
        if (!_webUIQTried) {
            _webUIQTried = true;
            const int lost = _webUIQ;
            if (KeepQueue(Queue::WebUI, &_webUIQ, "frontd", &_queueWatch[1], kTryLock) && _webUIQ != lost) {
                if (!SendBody(_webUIQ, type, body, bytes))
                    ReportSendFailure(failure);
                return;
            }
            if (errno == EBUSY && !_sendingHeld) {
                _holdingReplies = true;
                _heldReplies.push_back({type, std::vector<uint8_t>(body, body + bytes), failure});
                return;
            }
        }
        errno = err;
    }
    ReportSendFailure(failure);
}

void CCfgMgr_KX9_IPC::SendHeldReplies()
{
    std::vector<HeldReply> held;
    held.swap(_heldReplies);
    _holdingReplies = false;
    _sendingHeld = true;
    for (HeldReply& r : held) {
        SendReplyBody(r.type, r.body.data(), r.body.size(), r.failure);
        std::fill(r.body.begin(), r.body.end(), uint8_t(0));
    }
    _sendingHeld = false;
}

void CCfgMgr_KX9_IPC::Get()
{
    SimpleRequest r;
    if (!Take(CFG_REQUEST_GET_PARAM, &r))
        return;
    CConfig_KX9V2* config = GetConfig(static_cast<int>(r.configID));
    if (config == nullptr)
        return;
    Reply reply;
    reply.configID = r.configID;
    reply.requestID = r.requestID;
    reply.paramID = r.paramID;
    reply.value = static_cast<uint32_t>(config->GetParam(static_cast<eParam_t>(r.paramID)));
    Stamp(&reply.stampSec, &reply.stampUsec);
    SendReply(CFG_REPLY_GET_PARAM, reply, "msgsnd() call failed for CFG_REQUEST_GET_PARAM");
}

bool CCfgMgr_KX9_IPC::FillPopulate(CConfig_KX9V2* config, eParam_t paramID, PopulateReply* reply)
{
    if (config == nullptr)
        return false;
    reply->paramID = paramID;
    reply->value = static_cast<uint32_t>(config->GetParam(paramID));
    reply->paramType = static_cast<uint32_t>(config->GetConfigParamTypeByParamID(paramID));
    reply->minimum = static_cast<uint32_t>(config->GetParamMin(paramID));
    reply->maximum = static_cast<uint32_t>(config->GetParamMax(paramID));
    reply->factoryDefault = static_cast<uint32_t>(GetParamFactoryDefault(paramID));
    Stamp(&reply->stampSec, &reply->stampUsec);
    return true;
}

void CCfgMgr_KX9_IPC::Populate()
{
    SimpleRequest r;
    if (!Take(CFG_REQUEST_POPULATE_PARAM, &r))
        return;
    PopulateReply reply;
    reply.configID = r.configID;
    reply.requestID = r.requestID;
    if (!FillPopulate(GetConfig(static_cast<int>(r.configID)), static_cast<eParam_t>(r.paramID), &reply))
        return;
    SendReply(CFG_REPY_POPULATE_PARAM, reply, "msgsnd() call failed for CFG_REPY_POPULATE_PARAM");
}

void CCfgMgr_KX9_IPC::PopulateAll()
{
    SimpleRequest r;
    if (!Take(CFG_REQUEST_POPULATE_ALL_PARAMS, &r))
        return;
    CConfig_KX9V2* active = _manager->GetActiveConfig();
    for (int index = 0; index < kPopulateAllReplies; ++index) {
        PopulateReply reply;
        reply.configID = r.configID;
        reply.requestID = r.requestID;
        FillPopulate(active, ConfigIndexToParamID(index), &reply);
        SendReply(CFG_REPY_POPULATE_PARAM, reply,
                  "msgsnd() call failed for CFG_REPY_POPULATE_PARAM (CFG_REQUEST_POPULATE_ALL_PARAMS)");
    }
}

void CCfgMgr_KX9_IPC::AreAllFactory()
{
    SimpleRequest r;
    if (!Take(CFG_REQUEST_ARE_ALL_PARAMS_FACTORY, &r))
        return;
    Reply reply;
    reply.configID = r.configID;
    reply.paramID = r.paramID;
    reply.requestID = r.requestID;
    // The real state, as the front panel computes it.
    CConfigAccess_KX9 access(_manager);
    reply.value = access.IsConfigSetToFactory() ? 1 : 0;
    SendReply(CFG_REPLY_ARE_ALL_PARAMS_FACTORY, reply, "msgsnd() call failed for CFG_REPLY_ARE_ALL_PARAMS_FACTORY");
}

void CCfgMgr_KX9_IPC::IsFactory()
{
    SimpleRequest r;
    if (!Take(CFG_REQUEST_IS_PARAM_FACTORY, &r))
        return;
    const eParam_t paramID = r.paramID;
    Reply reply;
    reply.configID = r.configID;
    reply.paramID = r.paramID;
    reply.requestID = r.requestID;
    reply.value = _manager->GetActiveConfig()->GetParam(paramID) == GetParamFactoryDefault(paramID) ? 1 : 0;
    SendReply(CFG_REPLY_IS_PARAM_FACTORY, reply, "msgsnd() call failed for CFG_REPLY_IS_PARAM_FACTORY");
}

void CCfgMgr_KX9_IPC::Status(long requestType, long replyType, const char* failure)
{
    SimpleRequest r;
    if (!Take(requestType, &r))
        return;
    Reply reply;
    reply.configID = r.configID;
    reply.paramID = 0;
    reply.requestID = r.requestID;
    int value = 0;
    switch (requestType) {
        case CFG_REQUEST_DETECT_INPUT: value = _inputFormat->GetDetectedInputFormat(); break;
        case CFG_REQUEST_DETECT_REFERENCE: value = _inputFormat->DetectReferenceFormat(); break;
        case CFG_REQUEST_HWOUTPUTFORMAT: value = CFeature_KX9_Switcher_OutputFormat::GetHWOutputFormat(); break;
        default: value = _inputFormat->GetCaptioningPresent(); break;
    }
    reply.value = static_cast<uint32_t>(value);
    Stamp(&reply.stampSec, &reply.stampUsec);
    SendReply(replyType, reply, failure);
}

void CCfgMgr_KX9_IPC::ResetParam(int* changed, int* markDirty)
{
    SimpleRequest r;
    if (!Take(CFG_REQUEST_RESET_PARAM_TO_FACTORY, &r))
        return;
    const eParam_t paramID = r.paramID;
    if (!IsRemoteWriteAllowed(static_cast<int>(r.configID), paramID))
        return;
    CConfig_KX9V2* config = GetConfig(static_cast<int>(r.configID));
    if (config == nullptr)
        return;
    std::printf("Reset paramID = %x, configID = %d to factory\n", unsigned(paramID), int(r.configID));
    config->ResetParamToFactory(paramID);
    *markDirty = 1;
    *changed = 1;
}
