// The web configurator: the one object through which every handler reads and changes the unit's
// parameters (created once by main, reachable through TheConfigurator()), and the per-request
// parameter object KX9_WebConfigParam. The configurator fetches and sets parameters in frontd
// through its message-queue client, maps the web's generic parameter IDs to the copy in force,
// keeps the upload progress slots, and starts the network, SNMP and restart actions.
#pragma once

#include "steward/portald/config_access_kx9.h"
#include "steward/portald/web_param_tables.h"

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

// Four words the web model never sets or reads.
struct WebConfigParam {
    uint32_t reserved[4] = {0, 0, 0, 0};
};

// One parameter for the length of one request. Its kind is looked up in the descriptor table by
// its ID each time.
class KX9_WebConfigParam : public WebConfigParam {
public:
    // ID 0, label "NA", name "noSuchParam".
    KX9_WebConfigParam();
    // Name from the ID-to-name lookup.
    explicit KX9_WebConfigParam(eParam_t paramID);
    // Name copied (at most 64 characters), ID from the name-to-ID lookup.
    explicit KX9_WebConfigParam(const char* name);

    eParam_t ID() const { return paramID; }
    int Value() const { return value; }
    int SetValue(int v);  // answers the previous value
    int NewValue() const { return newValue; }
    int SetNewValue(int v);  // answers the previous new value
    const std::string& StringValue() const { return stringValue; }
    void SetStringValue(const std::string& text) { stringValue = text; }

    // The options row's label; "UNKNOWN" when no row has this ID.
    std::string Label() const;
    // The ID-to-name lookup of the ID (not the stored name).
    const char* Name() const;
    // The options row's texts (null-terminated), or null when there is no row.
    const char* const* Options() const;
    // The string for a text parameter, else the value in decimal.
    std::string ValueAsText() const;
    bool IsEnum() const;
    bool IsNumeric() const;
    bool IsString() const;

    eParam_t paramID = 0;

private:
    std::string label;
    std::string name;
    int value = 0;
    int newValue = 0;
    std::string stringValue;
};

class KX9_Configurator {
public:
    static constexpr int kUploadSlots = 10;
    static constexpr size_t kUploadNameChars = 128;

    // Opens the client's queues and empties WebUIQ of stale replies.
    explicit KX9_Configurator(const std::string& bitfileDirectory = "/usr/local/bin/",
                              uint32_t replyWaitMs = CConfigAccess_KX9::kDefaultReplyWaitMs);
    ~KX9_Configurator();
    KX9_Configurator(const KX9_Configurator&) = delete;
    KX9_Configurator& operator=(const KX9_Configurator&) = delete;

    // A new parameter (the caller deletes it) with its value fetched from frontd, after mapping
    // IP Address and Subnet Mask by IP Config and Output Format by Frame Rates; ID 0 gives the
    // detected input format. Null when an exchange failed.
    KX9_WebConfigParam* GetConfigParam(eParam_t paramID, int configID = 0);
    KX9_WebConfigParam* GetConfigParam(const char* name, int configID = 0);
    // The fetched value; false when the exchange failed.
    bool GetConfigParamValue(eParam_t paramID, int* value, int configID = 0);

    // Sets the parameter's new value (true when the request was queued; the parameter then
    // holds it), or its string for a text parameter, read back as SetTextAndReadBack does.
    bool SetConfigParam(KX9_WebConfigParam* param, int configID = 0);
    bool SetConfigParam(eParam_t paramID, int value, int configID = 0);
    bool SetConfigParam(eParam_t paramID, const std::string& text, int configID = 0);
    // Sends the text to frontd as a string value, whatever the parameter's kind, then reads the
    // parameter back into param: frontd refuses a text longer than the parameter's maximum, and
    // every set while Remote Control is Local Only, without a reply, so only the read tells what
    // the unit holds. frontd takes a frame's stream set before its gets, so the read sees the
    // set's outcome. The set and the read are one turn at the exchange. False when the set could
    // not be queued or the read failed; a set that frontd had not taken when its read failed is
    // taken back, so a set answered as failed is not applied later.
    bool SetTextAndReadBack(KX9_WebConfigParam* param, const std::string& text, int configID = 0);

    // The populate request's minimum and maximum; false (outputs unchanged) when an output is
    // missing or the exchange failed.
    bool GetParamRange(eParam_t paramID, int* minimum, int* maximum, int configID = 0);
    // Microseconds of the last change stamp as a signed decimal number.
    std::string GetLastModified() const;
    bool IsCaptioningPresent();
    // True when Remote Control is Local Only. A failed get counts as not Local Only, so work that
    // does not go through frontd (a firmware upgrade) still runs while frontd is down; frontd
    // refuses remote sets itself.
    bool IsLocalOnly();
    bool IsValidParamName(KX9_WebConfigParam*) { return true; }
    bool IsValidParamValue(KX9_WebConfigParam*) { return true; }
    void SourceMemSave_AFV();
    bool InitToFactory(int flag, int configID);
    bool ResetParamToFactory(eParam_t paramID, int configID);

    // Upload progress slots (names compared over at most 128 characters), under a lock of their own.
    bool AddUploadSlot(const char* name);
    bool SetUploadDone(const char* name);
    int GetUploadPercent(const char* name);
    int SetUploadPercent(const char* name, int percent);
    bool RemoveUploadSlot(const char* name);

    // Queues the four sets of the network settings; a worker thread sends them, so the caller's
    // answer is written first. Type "0": the factory address; any other: the static address.
    bool SetNetwork(const std::string& type, const std::string& address, const std::string& mask,
                    const std::string& gateway);
    // Four sets: trap destination and port 1, then 2.
    bool SetSNMP(const std::string& address1, const std::string& port1, const std::string& address2,
                 const std::string& port2);
    // Starts /usr/local/bin/reboot.sh with the argument (argv, no shell, detached). True.
    bool Reboot(const std::string& argument);

    // Dotted decimal to a 32-bit value, first group most significant; groups above 255 carry.
    static uint32_t ParseDottedQuad(const char* text);

    CConfigAccess_KX9& Access() { return _access; }
    const std::string& BitfileDirectory() const { return _bitfileDirectory; }
    // Waits until the worker has sent everything queued so far.
    void WaitForWorker();

private:
    struct UploadSlot {
        std::string name;  // empty: free
        uint32_t spare = 0;
        int percent = 0;
    };
    bool FetchValue(KX9_WebConfigParam* param, int configID);
    void RunOnWorker(std::function<void()> job);
    void WorkerLoop();

    std::string _bitfileDirectory;
    CConfigAccess_KX9 _access;

    std::mutex _uploadLock;
    UploadSlot _uploads[kUploadSlots];

    std::mutex _workerLock;
    std::condition_variable _workerWake;
    std::condition_variable _workerIdle;
    std::deque<std::function<void()>> _jobs;
    bool _workerBusy = false;
    bool _stopping = false;
    std::thread _worker;
};

// The process's one configurator: set by main before the server set-up, read by every handler.
KX9_Configurator* TheConfigurator();
void SetTheConfigurator(KX9_Configurator* configurator);
