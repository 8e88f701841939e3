/*
 * Bridges the web handlers and frontd. Handlers reach one process-wide configurator through
 * TheConfigurator, which holds null until SetTheConfigurator runs. A parameter is read into a new
 * KX9_WebConfigParam that the caller owns; generic IDs are first resolved to the copy in force. A
 * set sends the parameter's pending value, or its text with a read-back, over _access. Upload
 * progress slots sit under _uploadLock. Network changes run in order on a worker thread that
 * starts with the first job and that the destructor drains before joining.
 */
#include "steward/portald/kx9_configurator.h"

#include "pantry/queue/cfgmgr_messages.h"
#include "params/param_descriptor.h"
#include "platform/process.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

constexpr eParam_t kIPConfig = 0x32010000;
constexpr eParam_t kIPAddress = 0x32020000;
constexpr eParam_t kSubnetMask = 0x32030000;
constexpr eParam_t kDefaultGateway = 0x32040000;
constexpr eParam_t kOutputFormat = 0x01010000;
constexpr eParam_t kFrameRates = 0x03030000;
constexpr eParam_t kRemoteControl = 0x23010000;
constexpr eParam_t kSNMPTrapDest1 = 0x33020000;
constexpr eParam_t kSNMPTrapPort1 = 0x33030000;
constexpr eParam_t kSNMPTrapDest2 = 0x33040000;
constexpr eParam_t kSNMPTrapPort2 = 0x33050000;
constexpr int kLocalOnly = 1;

// Written only by SetTheConfigurator; callers of TheConfigurator must handle null.
KX9_Configurator* gConfigurator = nullptr;

bool SameName(const std::string& slot, const char* name)
{
    // Compares only the first kUploadNameChars characters, matching the cut CutName makes when a
    // slot is added. A null name never matches.
    return name != nullptr && std::strncmp(slot.c_str(), name, KX9_Configurator::kUploadNameChars) == 0;
}

std::string CutName(const char* name)
{
    // A null name becomes an empty one.
    return std::string(name ? name : "").substr(0, KX9_Configurator::kUploadNameChars);
}

}  // namespace

KX9_Configurator* TheConfigurator() { return gConfigurator; }
void SetTheConfigurator(KX9_Configurator* configurator) { gConfigurator = configurator; }

// ---- KX9_WebConfigParam -----------------------------------------------------------------------

KX9_WebConfigParam::KX9_WebConfigParam() : label("NA"), name("noSuchParam") {}

// The name is looked up from the ID.
KX9_WebConfigParam::KX9_WebConfigParam(eParam_t id) : paramID(id), name(ParamNameFromID(id)) {}

// The ID is looked up from the full text, but the stored name is cut to kParamNameMaxChars.
KX9_WebConfigParam::KX9_WebConfigParam(const char* text)
    : paramID(ParamIDFromName(text)), name(std::string(text ? text : "").substr(0, kParamNameMaxChars))
{}

// value is the value in force and is filled by a fetch; SetValue returns the one it replaced.
int KX9_WebConfigParam::SetValue(int v)
{
    const int previous = value;
    value = v;
    return previous;
}

// newValue is the pending value a POST fills in; SetConfigParam copies it into value once the set
// is queued.
int KX9_WebConfigParam::SetNewValue(int v)
{
    const int previous = newValue;
    newValue = v;
    return previous;
}

std::string KX9_WebConfigParam::Label() const
{
    const WebOptionsRow* row = FindWebOptionsRow(paramID);
    // "UNKNOWN" when the ID has no web options row.
    return row ? row->label : "UNKNOWN";
}

// Derived from paramID on each call, not from the stored name.
const char* KX9_WebConfigParam::Name() const { return ParamNameFromID(paramID); }

const char* const* KX9_WebConfigParam::Options() const
{
    const WebOptionsRow* row = FindWebOptionsRow(paramID);
    // Null when there is no row; OptionItems then writes its BOGUS line.
    return row ? row->options : nullptr;
}

std::string KX9_WebConfigParam::ValueAsText() const { return IsString() ? stringValue : std::to_string(value); }

bool KX9_WebConfigParam::IsEnum() const { return GetParamType(paramID) == eParamType_Enum; }
bool KX9_WebConfigParam::IsNumeric() const { return GetParamType(paramID) < eParamType_String; }
bool KX9_WebConfigParam::IsString() const { return GetParamType(paramID) == eParamType_String; }

// ---- KX9_Configurator ---------------------------------------------------------------------------

KX9_Configurator::KX9_Configurator(const std::string& bitfileDirectory, uint32_t replyWaitMs)
    : _bitfileDirectory(bitfileDirectory.substr(0, 80))
{
    // The stale replies are drained before this object sends any request of its own.
    _access.Init();
    _access.SetReplyWaitMs(replyWaitMs);
    _access.DrainStaleReplies(cfgmsg::KeyPath(cfgmsg::Queue::WebUI));
}

KX9_Configurator::~KX9_Configurator()
{
    {
        std::lock_guard<std::mutex> lock(_workerLock);
        // Set under the lock so the worker cannot miss it between its check and its wait.
        _stopping = true;
    }
    _workerWake.notify_all();
    // WorkerLoop returns only once the queue is empty, so jobs already queued still run before the
    // join.
    if (_worker.joinable())
        _worker.join();
}

bool KX9_Configurator::FetchValue(KX9_WebConfigParam* param, int configID)
{
    // The parameter's type picks the text or the number form of the request; on failure the
    // parameter keeps what it held.
    if (param->IsString()) {
        std::string text;
        if (!_access.GetConfigParam(param->paramID, text, configID))
            return false;
        param->SetStringValue(text);
        return true;
    }
    int value = 0;
    if (!_access.GetConfigParam(param->paramID, value, configID))
        return false;
    param->SetValue(value);
    return true;
}

// Returns a heap object the caller must delete, or null when frontd gives no answer. ID 0 yields
// the detected input format instead of a stored parameter.
KX9_WebConfigParam* KX9_Configurator::GetConfigParam(eParam_t paramID, int configID)
{
    if (paramID == 0) {
        int format = 0;
        if (!_access.DetectInputFormat(format))
            return nullptr;
        auto* param = new KX9_WebConfigParam(eParam_t(0));
        param->SetValue(format);
        return param;
    }
    // The generic IDs stand for the copy in force; the choice is always read from configuration 0.
    if (paramID == kIPAddress || paramID == kSubnetMask) {
        int ipConfig = 0;
        if (!_access.GetConfigParam(kIPConfig, ipConfig, 0))
            return nullptr;
        // ipConfig 1 selects copy 2, 2 selects copy 3, and anything else selects copy 1. Example:
        // after the static branch of SetNetwork writes copy 3 and then ipConfig 2, reads resolve
        // to copy 3.
        const uint32_t copy = ipConfig == 1 ? 2 : ipConfig == 2 ? 3 : 1;
        paramID = ParamCopy(paramID, copy);
    } else if (paramID == kOutputFormat) {
        int frameRates = 0;
        if (!_access.GetConfigParam(kFrameRates, frameRates, 0))
            return nullptr;
        // Frame-rate values other than 0, 1 and 2 leave the generic ID in place.
        if (frameRates == 0)
            paramID = 0x01010100;
        else if (frameRates == 1)
            paramID = 0x01010300;
        else if (frameRates == 2)
            paramID = 0x01010200;
    }
    // The parameter carries the resolved ID, so a later set on it writes that copy rather than the
    // generic one.
    auto* param = new KX9_WebConfigParam(paramID);
    if (!FetchValue(param, configID)) {
        delete param;
        return nullptr;
    }
    return param;
}

KX9_WebConfigParam* KX9_Configurator::GetConfigParam(const char* name, int configID)
{
    return GetConfigParam(ParamIDFromName(name), configID);
}

bool KX9_Configurator::GetConfigParamValue(eParam_t paramID, int* value, int configID)
{
    // value may be null to test only that the read works. For a text parameter it gets Value(),
    // which FetchValue fills only for numeric ones.
    KX9_WebConfigParam* param = GetConfigParam(paramID, configID);
    if (param == nullptr)
        return false;
    if (value)
        *value = param->Value();
    delete param;
    return true;
}

bool KX9_Configurator::SetConfigParam(KX9_WebConfigParam* param, int configID)
{
    if (param == nullptr)
        return false;
    bool queued;
    // A text goes through SetTextAndReadBack, so the parameter ends up holding frontd's text. A
    // number is sent from newValue and copied into value only when queued.
    if (param->IsString()) {
        std::fprintf(stderr, "KX9_Configurator::SetConfigParam() - setting string value to %s\n",
                     param->StringValue().c_str());
        queued = SetTextAndReadBack(param, param->StringValue(), configID);
    } else {
        std::fprintf(stderr, "KX9_Configurator::SetConfigParam() - setting int value to %d\n", param->NewValue());
        queued = _access.SetConfigParam(param->paramID, param->NewValue(), configID);
        if (queued)
            param->SetValue(param->NewValue());
    }
    if (!queued) {
        std::fprintf(stderr, "Call to SetConfigParam failed\n");
        return false;
    }
    return true;
}

bool KX9_Configurator::SetConfigParam(eParam_t paramID, int value, int configID)
{
    // Sends the value alone, with no read-back and no update of any parameter object.
    return _access.SetConfigParam(paramID, value, configID);
}

bool KX9_Configurator::SetConfigParam(eParam_t paramID, const std::string& text, int configID)
{
    return _access.SetConfigParam(paramID, text, configID);
}

bool KX9_Configurator::SetTextAndReadBack(KX9_WebConfigParam* param, const std::string& text, int configID)
{
    // The set and the read-back that finishes it are one turn at the exchange: once the set is
    // sent, nothing of this process comes between them and the read-back is never refused.
    Semaphore hold(_access.ReplyWaitMs());
    // If the turn cannot be had within the reply wait, nothing is sent.
    if (!hold.Held())
        return false;
    uint32_t requestID = 0;
    // requestID names this set so that it can be taken back below.
    if (!_access.SetConfigParam(param->paramID, text, configID, &requestID))
        return false;
    // On success the parameter holds the text frontd read back, which may differ from the text
    // sent.
    if (FetchValue(param, configID))
        return true;
    // frontd did not answer: the request is answered as failed, so a set that frontd has not taken
    // is taken back rather than applied when frontd serves again.
    if (!_access.TakeBackStringSet(requestID))
        std::fprintf(stderr,
                     "KX9_Configurator::SetTextAndReadBack() - frontd took the set of 0x%08X but did not "
                     "answer its read-back\n",
                     unsigned(param->paramID));
    return false;
}

bool KX9_Configurator::GetParamRange(eParam_t paramID, int* minimum, int* maximum, int configID)
{
    // Both outputs are required; with either one null nothing is asked of frontd.
    if (minimum == nullptr || maximum == nullptr)
        return false;
    // Zero-initialized so a record frontd fills only in part still has defined bounds.
    ConfigParamRecord record{};
    if (!_access.PopulateConfigParam(paramID, configID, &record))
        return false;
    *minimum = record.minimum;
    *maximum = record.maximum;
    return true;
}

std::string KX9_Configurator::GetLastModified() const
{
    // Only the microseconds part of the stamp goes out, as decimal text from 0 to 999999.
    return std::to_string(long(_access.GetLastChangeStamp().tv_usec));
}

bool KX9_Configurator::IsCaptioningPresent()
{
    bool present = false;
    // A failed query counts as not present.
    return _access.GetCaptioningPresent(present) && present;
}

bool KX9_Configurator::IsLocalOnly()
{
    int remote = 0;
    // A failed read counts as not local-only.
    return _access.GetConfigParam(kRemoteControl, remote, 0) && remote == kLocalOnly;
}

void KX9_Configurator::SourceMemSave_AFV() { _access.SourceMemSave_AFV(); }

bool KX9_Configurator::InitToFactory(int flag, int configID)
{
    // Returns true whatever the call does.
    _access.InitToFactory(flag, configID);
    return true;
}

bool KX9_Configurator::ResetParamToFactory(eParam_t paramID, int configID)
{
    return _access.ResetParamToFactory(paramID, configID);
}

// ---- Upload slots -------------------------------------------------------------------------------

bool KX9_Configurator::AddUploadSlot(const char* name)
{
    std::lock_guard<std::mutex> lock(_uploadLock);
    UploadSlot* slot = nullptr;
    // The first empty slot is taken; failing that, the first finished one (percent 100) is reused.
    // False when every slot is still in progress.
    for (auto& s : _uploads)
        if (s.name.empty()) {
            slot = &s;
            break;
        }
    if (slot == nullptr)
        for (auto& s : _uploads)
            if (s.percent == 100) {
                slot = &s;
                break;
            }
    if (slot == nullptr)
        return false;
    // A name that is already in a slot gets a second slot, and the lookups below always find the
    // first of the two.
    slot->name = CutName(name);
    slot->spare = 0;
    slot->percent = 0;
    return true;
}

bool KX9_Configurator::SetUploadDone(const char* name)
{
    std::lock_guard<std::mutex> lock(_uploadLock);
    for (auto& s : _uploads)
        if (SameName(s.name, name)) {
            // Marks the slot finished, so AddUploadSlot may reuse it.
            s.percent = 100;
            return true;
        }
    return false;
}

int KX9_Configurator::GetUploadPercent(const char* name)
{
    std::lock_guard<std::mutex> lock(_uploadLock);
    for (auto& s : _uploads)
        if (SameName(s.name, name))
            return s.percent;
    // An unknown name reads as 0, the same as a slot just added.
    return 0;
}

int KX9_Configurator::SetUploadPercent(const char* name, int percent)
{
    std::lock_guard<std::mutex> lock(_uploadLock);
    // Every slot with the name is updated. The percent returned is the last match's previous
    // value, or 0 when nothing matches.
    int previous = 0;
    for (auto& s : _uploads)
        if (SameName(s.name, name)) {
            previous = s.percent;
            s.percent = percent;
        }
    return previous;
}

bool KX9_Configurator::RemoveUploadSlot(const char* name)
{
    std::lock_guard<std::mutex> lock(_uploadLock);
    for (auto& s : _uploads)
        if (SameName(s.name, name)) {
            // Resets the slot to an empty name, so the first pass of AddUploadSlot takes it again.
            s = UploadSlot{};
            return true;
        }
    return false;
}

// ---- Network, SNMP, restart ---------------------------------------------------------------------

void KX9_Configurator::RunOnWorker(std::function<void()> job)
{
    std::lock_guard<std::mutex> lock(_workerLock);
    _jobs.push_back(std::move(job));
    // The worker is started by the first job queued; jobs then run one at a time in queue order.
    if (!_worker.joinable())
        _worker = std::thread([this] { WorkerLoop(); });
    _workerWake.notify_one();
}

void KX9_Configurator::WorkerLoop()
{
    std::unique_lock<std::mutex> lock(_workerLock);
    for (;;) {
        _workerWake.wait(lock, [this] { return _stopping || !_jobs.empty(); });
        if (_jobs.empty())
            return;  // stopping, and everything queued has been sent
        std::function<void()> job = std::move(_jobs.front());
        _jobs.pop_front();
        _workerBusy = true;
        // The lock is released while a job runs, so RunOnWorker can queue more and WaitForWorker
        // can wait.
        lock.unlock();
        job();
        lock.lock();
        // _workerBusy lets WaitForWorker tell a running job apart from an empty queue.
        _workerBusy = false;
        _workerIdle.notify_all();
    }
}

void KX9_Configurator::WaitForWorker()
{
    std::unique_lock<std::mutex> lock(_workerLock);
    // Returns at once if no job was ever queued.
    _workerIdle.wait(lock, [this] { return _jobs.empty() && !_workerBusy; });
}

bool KX9_Configurator::SetNetwork(const std::string& type, const std::string& address, const std::string& mask,
                                  const std::string& gateway)
{
    struct Set {
        eParam_t paramID;
        uint32_t value;
    };
    Set sets[4];
    // Any type other than "0" sets static values in copy 3. "0" writes the fixed values into copy
    // 1.
    if (type != "0") {
        sets[0] = {ParamCopy(kIPAddress, 3), ParseDottedQuad(address.c_str())};
        sets[1] = {ParamCopy(kSubnetMask, 3), ParseDottedQuad(mask.c_str())};
        sets[2] = {kDefaultGateway, ParseDottedQuad(gateway.c_str())};
        // kIPConfig is written last, so GetConfigParam resolves to the new copy only after that
        // copy holds its values.
        sets[3] = {kIPConfig, 2};
    } else {
        sets[0] = {ParamCopy(kIPAddress, 1), kFactoryIPAddress};
        sets[1] = {ParamCopy(kSubnetMask, 1), ParseDottedQuad("255.0.0.0")};
        sets[2] = {kDefaultGateway, ParseDottedQuad("0.0.0.0")};
        sets[3] = {kIPConfig, 0};
    }
    // The array is captured by copy, so the job keeps its values after this function returns. The
    // results of the sets are discarded, and true comes back before any set is made.
    RunOnWorker([this, sets] {
        for (const Set& s : sets)
            _access.SetConfigParam(s.paramID, int(s.value), 0);
    });
    return true;
}

bool KX9_Configurator::SetSNMP(const std::string& address1, const std::string& port1, const std::string& address2,
                               const std::string& port2)
{
    // These sets run at once, in order, and their results are ignored.
    _access.SetConfigParam(kSNMPTrapDest1, int(ParseDottedQuad(address1.c_str())), 0);
    // A port that is not a number gives 0.
    _access.SetConfigParam(kSNMPTrapPort1, int(std::strtol(port1.c_str(), nullptr, 10)), 0);
    _access.SetConfigParam(kSNMPTrapDest2, int(ParseDottedQuad(address2.c_str())), 0);
    _access.SetConfigParam(kSNMPTrapPort2, int(std::strtol(port2.c_str(), nullptr, 10)), 0);
    return true;
}

bool KX9_Configurator::Reboot(const std::string& argument)
{
    // Runs detached and returns true at once.
    plat::RunDetached({"/usr/local/bin/reboot.sh", argument});
    return true;
}

uint32_t KX9_Configurator::ParseDottedQuad(const char* text)
{
    // Read from the end: each digit is weighted by its distance from its group's end, each "."
    // moves one byte up, and a group above 255 carries into the byte above. Other characters
    // are skipped; groups beyond the fourth fall off the top.
    if (text == nullptr)
        return 0;
    uint32_t result = 0;
    unsigned byte = 0;
    uint32_t weight = 1;
    for (size_t i = std::strlen(text); i-- > 0;) {
        const char c = text[i];
        if (c == '.') {
            ++byte;
            weight = 1;
        } else if (c >= '0' && c <= '9' && byte < 4) {
            result += uint32_t(c - '0') * weight << (8 * byte);
            weight *= 10;
        }
    }
    return result;
}
