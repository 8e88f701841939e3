/*
 * Stands in for frontd on the configuration message queues, serving them from an in-memory KX9
 * configuration. Start runs a thread that calls Tick once per period. Each Tick reopens removed
 * queues, sends delayed answers that have come due, then serves one stream set, one stream get and
 * one receive of each simple request type. Tests can preset detection status values and make
 * answers drop, arrive late, or come after a copy with a wrong ID. Each request is also written to
 * a text log the tests read back. One mutex guards the configuration, the log, those answer
 * controls and the pending list, and Tick holds it for its whole run.
 */
#include "tests/support/frontd_peer.h"

#include "child/kx9/config/config_data.h"
#include "child/kx9/config/config_kx9v2.h"
#include "pantry/config/serializer_ipc.h"
#include "pantry/queue/cfgmgr_messages.h"
#include "params/config_index.h"
#include "params/param_descriptor.h"
#include "platform/clock.h"

#include <cinttypes>

using namespace cfgmsg;

namespace kx9test {

namespace {

// RemoteWriteAllowed reads this parameter; when it holds kLocalOnly, writes to every other
// parameter are refused.
constexpr eParam_t kRemoteControl = 0x23010000;
constexpr int kLocalOnly = 1;

// The output has a fixed width and upper case, so 0x1F prints as "0x0000001F": 10 characters plus
// the terminator fit in 16.
std::string Hex(uint32_t v)
{
    char text[16];
    std::snprintf(text, sizeof text, "0x%08" PRIX32, v);
    return text;
}

std::string Describe(const char* what, const SimpleRequest& r)
{
    // The value is printed as signed, so 0xFFFFFFFF logs as -1.
    return std::string(what) + " config " + std::to_string(r.configID) + " param " + Hex(r.paramID) + " value " +
           std::to_string(int32_t(r.value)) + " id " + std::to_string(r.requestID);
}

}  // namespace

FrontdPeer::FrontdPeer()
    : _configMgrQ(OpenQueue(Queue::ConfigMgr)),
      _webUIQ(OpenQueue(Queue::WebUI)),
      _captioningQ(OpenQueue(Queue::Captioning)),
      _config(std::make_unique<CConfig_KX9V2>(new ConfigData(0)))
{}

// The thread captures this, so it must be joined before any member is destroyed.
FrontdPeer::~FrontdPeer() { Stop(); }

void FrontdPeer::Start(uint64_t periodNs)
{
    // exchange makes a second Start a no-op while the thread runs.
    if (_running.exchange(true))
        return;
    // Deadlines are absolute, so drift does not build up: with a 10 ms period, a 3 ms Tick is
    // followed by a 7 ms sleep.
    _thread = std::thread([this, periodNs] {
        uint64_t next = plat::MonotonicNs();
        while (_running.load()) {
            Tick();
            next += periodNs;
            const uint64_t now = plat::MonotonicNs();
            if (next > now)
                plat::SleepNs(next - now);
            else
                next = now;  // fell behind: no burst of catch-up frames
        }
    });
}

void FrontdPeer::Stop()
{
    // The thread sees the flag at its next loop check. The join is skipped when nothing is
    // joinable, so Stop without Start, or a second Stop, does nothing.
    _running.store(false);
    if (_thread.joinable())
        _thread.join();
}

void FrontdPeer::SetValue(eParam_t paramID, int value)
{
    // Setters take the lock because Tick on the peer thread reads the same configuration.
    std::lock_guard<std::mutex> lock(_lock);
    _config->SetParam(paramID, value);
}

void FrontdPeer::SetString(eParam_t paramID, const std::string& value)
{
    std::lock_guard<std::mutex> lock(_lock);
    _config->SetParam(paramID, value);
}

int FrontdPeer::Value(eParam_t paramID)
{
    std::lock_guard<std::mutex> lock(_lock);
    return _config->GetParam(paramID);
}

std::string FrontdPeer::String(eParam_t paramID)
{
    std::lock_guard<std::mutex> lock(_lock);
    std::string text;
    _config->GetParam(paramID, text);
    return text;
}

void FrontdPeer::SetStatus(long requestType, int value)
{
    std::lock_guard<std::mutex> lock(_lock);
    // Stores the value the matching detection request will answer; any other request type is
    // ignored.
    switch (requestType) {
        case CFG_REQUEST_DETECT_INPUT: _status6 = value; break;
        case CFG_REQUEST_DETECT_REFERENCE: _status20 = value; break;
        case CFG_REQUEST_HWOUTPUTFORMAT: _status9 = value; break;
        case CFG_REQUEST_DETECT_CAPTIONS: _status22 = value; break;
        default: break;
    }
}

void FrontdPeer::DropAnswers(int count)
{
    std::lock_guard<std::mutex> lock(_lock);
    // Applies to the next count answers; Answer counts it down.
    _drop = count;
}

void FrontdPeer::DelayAnswers(int frames)
{
    std::lock_guard<std::mutex> lock(_lock);
    // Replies are held this many ticks after the one in which their request arrived.
    _delay = frames;
}

void FrontdPeer::MismatchAnswers(int count)
{
    std::lock_guard<std::mutex> lock(_lock);
    // Each of the next count answers is preceded by a copy carrying the request ID plus
    // kMismatchOffset.
    _mismatch = count;
}

std::vector<std::string> FrontdPeer::Log()
{
    std::lock_guard<std::mutex> lock(_lock);
    // Returns a copy, so the caller reads it without holding the lock.
    return _log;
}

void FrontdPeer::MirrorLog(std::FILE* out)
{
    std::lock_guard<std::mutex> lock(_lock);
    _mirror = out;
}

void FrontdPeer::Note(const std::string& line)
{
    // Callers already hold _lock; Note does not take it again.
    _log.push_back(line);
    if (_mirror) {
        std::fprintf(_mirror, "%s\n", line.c_str());
        std::fflush(_mirror);
    }
}

void FrontdPeer::Answer(uint32_t requestID, std::function<bool(uint32_t)> send)
{
    // Dropping comes first, so a dropped answer uses up no mismatch count.
    if (_drop > 0) {
        --_drop;
        Note("  answer dropped");
        return;
    }
    const bool mismatch = _mismatch > 0;
    if (mismatch)
        --_mismatch;
    // send is captured by value so the answer can outlive the handler. The wrong-ID copy goes out
    // before the real one.
    auto deliver = [send, requestID, mismatch] {
        if (mismatch)
            send(requestID + kMismatchOffset);
        send(requestID);
    };
    // The due tick is the current tick plus the delay. Delay 2 at tick 5 gives due tick 7, sent at
    // the start of Tick 7, before that tick's new requests.
    if (_delay > 0)
        _pending.push_back(Pending{_ticks.load() + uint64_t(_delay), deliver});
    else
        deliver();
}

bool FrontdPeer::RemoteWriteAllowed(eParam_t paramID)
{
    // The remote-control parameter itself stays writable, so a peer set to local only can be
    // switched back.
    return paramID == kRemoteControl || _config->GetParam(kRemoteControl) != kLocalOnly;
}

void FrontdPeer::StampReply(uint32_t* sec, uint32_t* usec)
{
    // Every reply is stamped with the configuration's last change time, cut to 32-bit fields.
    const struct timeval stamp = _config->GetLastChangeTime();
    *sec = uint32_t(stamp.tv_sec);
    *usec = uint32_t(stamp.tv_usec);
}

void FrontdPeer::Tick()
{
    std::lock_guard<std::mutex> lock(_lock);
    // The tick is read once. Answers delayed during this Tick count from it, since the increment
    // happens only at the end.
    const uint64_t tick = _ticks.load();
    // As frontd does, a queue removed under the stand-in is opened again.
    KeepQueue(Queue::ConfigMgr, &_configMgrQ, "frontd_peer", &_queueWatch[0]);
    KeepQueue(Queue::WebUI, &_webUIQ, "frontd_peer", &_queueWatch[1]);
    KeepQueue(Queue::Captioning, &_captioningQ, "frontd_peer", &_queueWatch[2]);
    // Late answers whose frame has come go out first.
    for (auto it = _pending.begin(); it != _pending.end();) {
        if (it->dueTick <= tick) {
            it->send();
            it = _pending.erase(it);
        } else {
            ++it;
        }
    }
    // Within one Tick, stream set comes before stream get, so a set and a get of the same
    // parameter in one tick reads the new value.
    HandleStreamSet();
    HandleStreamGet();
    for (long type :
         {CFG_REQUEST_SET_PARAM, CFG_REQUEST_INIT_TO_FACTORY, CFG_REQUEST_GET_PARAM, CFG_REQUEST_POPULATE_PARAM,
          CFG_REQUEST_POPULATE_ALL_PARAMS, CFG_REQUEST_ARE_ALL_PARAMS_FACTORY, CFG_REQUEST_IS_PARAM_FACTORY,
          CFG_REQUEST_DETECT_INPUT, CFG_REQUEST_DETECT_REFERENCE, CFG_REQUEST_HWOUTPUTFORMAT,
          CFG_REQUEST_DETECT_CAPTIONS, CFG_REQUEST_SOURCEMEMSAVE_AFV, CFG_REQUEST_RESET_PARAM_TO_FACTORY})
        HandleSimple(type);
    _ticks.store(tick + 1);
}

void FrontdPeer::HandleStreamSet()
{
    IPCDeSerializer reader(kFormatMessageQueue, _configMgrQ);
    StreamHeader header;
    header.mtype = CFG_REQUEST_STREAM_SET_HEADER;
    // The unique_ptr owns whatever the reader built; it is null when no object came with the
    // header.
    std::unique_ptr<Serializable> object(reader.Read(&header, false));
    // No header means no message was waiting.
    if (!reader.headerReceived)
        return;
    auto* value = dynamic_cast<ConfigValue*>(object.get());
    if (value == nullptr) {
        Note("27 stream set id " + std::to_string(header.requestID) + " without a value");
        return;
    }
    // The line is built before the checks, so refused or unknown-configuration entries still show
    // the value.
    std::string line = "27 stream set config " + std::to_string(value->GetConfigID()) + " param " +
                       Hex(value->GetParamID()) + " id " + std::to_string(header.requestID);
    if (auto* integer = dynamic_cast<IntegerValue*>(value)) {
        int32_t v = 0;
        integer->GetValue(v);
        line += " IntegerValue " + std::to_string(v);
    } else if (auto* text = dynamic_cast<StringValue*>(value)) {
        std::string v;
        text->GetValue(v);
        line += " StringValue \"" + v + "\"";
    }
    // Only configuration 0 exists here. Sets to any other ID are logged and dropped, with no
    // reply.
    if (value->GetConfigID() != 0) {
        Note(line + " (no such configuration)");
        return;
    }
    if (!RemoteWriteAllowed(value->GetParamID())) {
        Note(line + " refused");
        return;
    }
    Note(line);
    // Values that are neither integer nor string are logged but not applied.
    if (auto* integer = dynamic_cast<IntegerValue*>(value)) {
        int32_t v = 0;
        integer->GetValue(v);
        _config->SetParam(value->GetParamID(), v);
    } else if (auto* text = dynamic_cast<StringValue*>(value)) {
        std::string v;
        text->GetValue(v);
        _config->SetParam(value->GetParamID(), v);
    }
}

void FrontdPeer::HandleStreamGet()
{
    StreamGetRequest request;
    if (!Receive(_configMgrQ, CFG_REQUEST_STREAM_GET_PARAM, &request))
        return;
    Note("24 stream get config " + std::to_string(request.configID) + " param " + Hex(request.paramID) + " id " +
         std::to_string(request.requestID));
    // Another configuration ID reads the stored configuration, which here holds factory values.
    const ConfigValue* stored = request.configID == 0 ? _config->GetConfigData()->GetConfigValue(request.paramID)
                                                      : GetParamFactoryValue(request.paramID);
    // The clone lets the configuration ID change without touching the stored value. shared_ptr
    // keeps the answer closure copyable, as std::function and the pending list require.
    std::shared_ptr<ConfigValue> value(stored ? stored->Clone() : nullptr);
    if (value)
        value->SetConfigID(int32_t(request.configID));
    StreamHeader header;
    header.mtype = CFG_REPLY_STREAM_HEADER;
    header.Format = kFormatMessageQueue;
    StampReply(&header.stampSec, &header.stampUsec);
    const int queue = _configMgrQ;
    // mutable lets the header take a different request ID on each send, since a mismatched answer
    // sends twice.
    Answer(request.requestID, [queue, header, value](uint32_t id) mutable {
        header.requestID = id;
        if (!value) {
            header.Length = 0;  // no value: the header alone
            return IPCSendStreamHeader(queue, header);
        }
        IPCSerializer writer(kFormatMessageQueue, queue);
        return writer.Write(&header, value.get());
    });
}

void FrontdPeer::HandleSimple(long type)
{
    SimpleRequest r;
    if (!Receive(_configMgrQ, type, &r))
        return;
    // Requests arrive on the config manager queue and replies go out on the web UI queue.
    const int queue = _webUIQ;
    Reply reply;
    reply.configID = r.configID;
    reply.requestID = r.requestID;
    // reply is captured by reference here, but Answer's closure copies it. Fields must therefore
    // be set before sendReply is called.
    auto sendReply = [this, queue, &reply](long replyType) {
        Answer(reply.requestID, [queue, replyType, reply](uint32_t id) mutable {
            reply.requestID = id;
            return Send(queue, replyType, reply);
        });
    };
    auto populate = [this](eParam_t paramID, uint32_t configID, uint32_t requestID) {
        PopulateReply p;
        p.configID = configID;
        p.paramID = paramID;
        // An index without a row answers parameter ID 0 and no kind.
        p.paramType = ParamIDToConfigIndex(paramID) > 0 ? uint32_t(_config->GetConfigParamTypeByParamID(paramID)) : 0;
        p.value = uint32_t(_config->GetParam(paramID));
        p.minimum = uint32_t(_config->GetParamMin(paramID));
        p.maximum = uint32_t(_config->GetParamMax(paramID));
        p.factoryDefault = uint32_t(GetParamFactoryDefault(paramID));
        p.requestID = requestID;
        StampReply(&p.stampSec, &p.stampUsec);
        const int queue = _webUIQ;
        Answer(requestID, [queue, p](uint32_t id) mutable {
            p.requestID = id;
            return Send(queue, CFG_REPY_POPULATE_PARAM, p);
        });
    };
    // Only the active configuration lives here: a get of another one answers the factory value (the
    // stored configuration of an ID never saved), every other request for one is ignored.
    const bool active = r.configID == 0;
    switch (type) {
        case CFG_REQUEST_SET_PARAM: {
            // A set for another configuration ID is refused like a local-only write, but is still
            // logged.
            const bool allowed = active && RemoteWriteAllowed(r.paramID);
            Note(Describe("2 set", r) + (allowed ? "" : " refused"));
            if (allowed)
                _config->SetParam(r.paramID, int(r.value));
            break;
        }
        case CFG_REQUEST_INIT_TO_FACTORY:
            Note(Describe("3 init to factory", r));
            // Resets each index from 1 to eLastConfigIndex whose parameter ID is nonzero. It
            // checks neither the configuration ID nor the remote-control setting.
            for (int index = 1; index <= eLastConfigIndex; ++index)
                if (eParam_t id = ConfigIndexToParamID(index))
                    _config->ResetParamToFactory(id);
            break;
        case CFG_REQUEST_GET_PARAM:
            Note(Describe("1 get", r));
            reply.paramID = r.paramID;
            // Another configuration ID answers the factory default, not the active value.
            reply.value = uint32_t(active ? _config->GetParam(r.paramID) : GetParamFactoryDefault(r.paramID));
            StampReply(&reply.stampSec, &reply.stampUsec);
            sendReply(CFG_REPLY_GET_PARAM);
            break;
        case CFG_REQUEST_POPULATE_PARAM:
            Note(Describe("7 populate", r));
            if (active)
                populate(r.paramID, r.configID, r.requestID);
            break;
        case CFG_REQUEST_POPULATE_ALL_PARAMS:
            Note(Describe("8 populate all", r));
            // Sends kPopulateAllReplies replies, starting at index 0, all with the same request ID
            // and whatever the configuration ID.
            for (int index = 0; index < kPopulateAllReplies; ++index)
                populate(ConfigIndexToParamID(index), r.configID, r.requestID);
            break;
        case CFG_REQUEST_ARE_ALL_PARAMS_FACTORY:
            Note(Describe("4 are all factory", r));
            reply.paramID = r.paramID;
            // Only the parameter ID is filled in before this reply.
            sendReply(CFG_REPLY_ARE_ALL_PARAMS_FACTORY);
            break;
        case CFG_REQUEST_IS_PARAM_FACTORY:
            Note(Describe("5 is factory", r));
            reply.paramID = r.paramID;
            // The answer is 1 when the active value equals the factory default, otherwise 0.
            reply.value = _config->GetParam(r.paramID) == GetParamFactoryDefault(r.paramID) ? 1 : 0;
            sendReply(CFG_REPLY_IS_PARAM_FACTORY);
            break;
        case CFG_REQUEST_DETECT_INPUT:
        case CFG_REQUEST_DETECT_REFERENCE:
        case CFG_REQUEST_HWOUTPUTFORMAT:
        case CFG_REQUEST_DETECT_CAPTIONS: {
            // Maps each status request to its log text, reply type and member; this->*s.answer
            // reads the value SetStatus stored.
            static const struct {
                long request;
                const char* what;
                long reply;
                int FrontdPeer::*answer;
            } kStatus[] = {
                {CFG_REQUEST_DETECT_INPUT, "6 detect input", CFG_REPLY_DETECT_INPUT, &FrontdPeer::_status6},
                {CFG_REQUEST_DETECT_REFERENCE, "20 detect reference", CFG_REPLY_DETECT_REFERENCE,
                 &FrontdPeer::_status20},
                {CFG_REQUEST_HWOUTPUTFORMAT, "9 output format", CFG_REPLY_HWOUTPUTFORMAT, &FrontdPeer::_status9},
                {CFG_REQUEST_DETECT_CAPTIONS, "22 detect captions", CFG_REPLY_DETECT_CAPTIONS, &FrontdPeer::_status22}};
            for (const auto& s : kStatus)
                if (s.request == type) {
                    Note(Describe(s.what, r));
                    reply.value = uint32_t(this->*s.answer);
                    StampReply(&reply.stampSec, &reply.stampUsec);
                    sendReply(s.reply);
                }
            break;
        }
        // Logged only; no reply is sent.
        case CFG_REQUEST_SOURCEMEMSAVE_AFV: Note(Describe("31 source memory save", r)); break;
        case CFG_REQUEST_RESET_PARAM_TO_FACTORY: {
            const bool allowed = active && RemoteWriteAllowed(r.paramID);
            Note(Describe("32 reset to factory", r) + (allowed ? "" : " refused"));
            if (allowed)
                _config->ResetParamToFactory(r.paramID);
            break;
        }
        default: break;
    }
}

}  // namespace kx9test
