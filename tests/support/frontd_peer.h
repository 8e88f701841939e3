// A stand-in for frontd's side of the message-queue protocol, for tests, benchmarks and the
// started unit until frontd serves the queues. It serves the real System V queues of the current
// root prefix from a configuration at factory values: once per tick (one output frame) it takes at
// most one message of each request type, in frontd's order (stream set, stream get, 2, 3, 1, 7, 8,
// 4, 5, 6, 20, 9, 22, 31, 32), refuses remote sets while Remote Control is Local Only, and answers
// with the configuration's change stamp. It logs every request, lets a test set any value
// directly, and drops, delays or mismatches its answers on request.
//
// Every method may be called from any thread while the peer ticks on its own thread.
#pragma once

#include "pantry/config/config_value.h"
#include "pantry/queue/cfgmgr_messages.h"

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

class CConfig_KX9V2;

namespace kx9test {

class FrontdPeer {
public:
    // One output frame at 29.97 frames per second.
    static constexpr uint64_t kFramePeriodNs = 33366700;
    // The request ID a mismatched answer carries instead of the right one: the right one plus this.
    static constexpr uint32_t kMismatchOffset = 1000;

    // Opens (creates) the three queues of the current root prefix.
    FrontdPeer();
    ~FrontdPeer();
    FrontdPeer(const FrontdPeer&) = delete;
    FrontdPeer& operator=(const FrontdPeer&) = delete;

    // Ticks on a thread of its own, one tick per period (host clock).
    void Start(uint64_t periodNs = kFramePeriodNs);
    void Stop();
    // One frame, on the caller's thread.
    void Tick();
    uint64_t Ticks() const { return _ticks.load(); }

    // Direct access to the active configuration (no Remote Control check, no log line).
    void SetValue(eParam_t paramID, int value);
    void SetString(eParam_t paramID, const std::string& value);
    int Value(eParam_t paramID);
    std::string String(eParam_t paramID);
    // The answers to the status requests: detect input (6), detect reference (20), hardware
    // output format (9) and detect captions (22). All 0 at start, but the output format 10 (none).
    void SetStatus(long requestType, int value);

    // The next `count` answers are not sent.
    void DropAnswers(int count);
    // Answers are sent `frames` ticks late (0: in the tick that takes the request).
    void DelayAnswers(int frames);
    // The next `count` answers are each preceded by a copy whose request ID is wrong.
    void MismatchAnswers(int count);

    // One line per request taken, e.g. "1 get config 0 param 0x02010000 id 7" or
    // "27 stream set config 0 param 0x32050000 StringValue \"Studio3\"".
    std::vector<std::string> Log();
    // Also writes each log line to the stream (flushed), e.g. the program's standard output.
    void MirrorLog(std::FILE* out);

    int ConfigMgrQ() const { return _configMgrQ; }
    int WebUIQ() const { return _webUIQ; }
    int CaptioningQ() const { return _captioningQ; }

private:
    struct Pending {
        uint64_t dueTick;
        std::function<void()> send;
    };
    void Answer(uint32_t requestID, std::function<bool(uint32_t)> send);
    void Note(const std::string& line);
    bool RemoteWriteAllowed(eParam_t paramID);
    void StampReply(uint32_t* sec, uint32_t* usec);
    void HandleStreamSet();
    void HandleStreamGet();
    void HandleSimple(long type);

    int _configMgrQ = -1;
    int _webUIQ = -1;
    int _captioningQ = -1;
    cfgmsg::QueueWatch _queueWatch[3];

    std::mutex _lock;  // everything below
    std::unique_ptr<CConfig_KX9V2> _config;
    int _status6 = 0, _status20 = 0, _status9 = 10, _status22 = 0;
    int _drop = 0, _delay = 0, _mismatch = 0;
    std::vector<Pending> _pending;
    std::vector<std::string> _log;
    std::FILE* _mirror = nullptr;

    std::atomic<uint64_t> _ticks{0};
    std::atomic<bool> _running{false};
    std::thread _thread;
};

}  // namespace kx9test
