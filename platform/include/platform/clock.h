// Wall clock, monotonic clock and sleep. Stamps that users see use the wall clock; every interval
// and timeout uses the monotonic clock. Tests replace both with a stepped clock.
#pragma once

#include <sys/time.h>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>

namespace plat {

class CClock {
public:
    virtual ~CClock() = default;
    virtual void WallNow(struct timeval* tv) = 0;
    virtual uint64_t MonotonicNs() = 0;
    virtual void SleepNs(uint64_t ns) = 0;
    // Waits ns without giving up the processor (short hardware polls). The host clock spins on the
    // monotonic clock; a clock without a spin of its own waits by sleeping.
    virtual void SpinNs(uint64_t ns) { SleepNs(ns); }
};

// The clock every part of the system reads.
void GetTimeOfDay(struct timeval* tv);
uint64_t MonotonicNs();
inline uint64_t MonotonicMs() { return MonotonicNs() / 1000000u; }
void SleepNs(uint64_t ns);
inline void SleepMs(uint64_t ms) { SleepNs(ms * 1000000u); }
void SpinNs(uint64_t ns);

// The unit's simulated clock, kept in memory shared by every program on the unit. While `lockstep`
// is non-zero the host clock follows it: the monotonic and wall clocks read it, and a sleep or a
// spin advances it and returns at once.
struct SimClockShared {
    std::atomic<uint32_t> lockstep;
    std::atomic<uint64_t> monoNs;
    std::atomic<int64_t> wallNs;
};

// Makes the host clock of this process follow `sim` (the mapping must outlive the process's use
// of it; null stops following).
void FollowSimClock(SimClockShared* sim);

// True while this process's clock follows a unit's simulated clock in lockstep.
bool InLockstep();

// A bounded wait on another program: a child to end, a lock another program holds, a message on
// its way. What it waits for runs on the host's time, not the unit's. Outside lockstep the bound
// and the pauses are the clock seam's (a stepped clock runs the bound out without real waiting).
// In lockstep the pauses are the host's and leave the simulated clock alone, so however busy the
// host is, the simulated time and the result are the same: the other program takes no simulated
// time, and only a wait that runs out (after the timeout or kLockstepHostBoundNs of host time,
// whichever is longer) moves the simulated clock, by the timeout.
class CPeerWait {
public:
    static constexpr uint64_t kLockstepHostBoundNs = 120ull * 1000000000u;
    explicit CPeerWait(uint64_t timeoutNs);
    // True once the bound has run out (the first time, in lockstep, the simulated clock moves by
    // the timeout).
    bool Expired();
    // Waits ns before the next look.
    void Pause(uint64_t ns);
    // Waits ns before the next look, or less when `wake` is notified (a thread of this program
    // waits for another one, which waits on another program) or the bound runs out; `lock` is held
    // on entry and on return. Its time is Pause's, blocked on `wake`; on a clock of a test's own,
    // which has no time to block in, it is a sleep of that clock.
    void PauseOn(std::condition_variable& wake, std::unique_lock<std::mutex>& lock, uint64_t ns);

private:
    // What is left of the bound, in the time it runs on (0 once run out).
    uint64_t LeftNs() const;

    bool _host;
    bool _expired = false;
    uint64_t _timeoutNs;
    uint64_t _startNs;
};

// Replaces the process's clock (null restores the host clock). Not thread-safe against readers:
// set it before the code under test runs.
void SetClock(CClock* clock);

// A clock for tests: it stands still until advanced, and a sleep or a spin advances it by its time.
class CSteppedClock : public CClock {
public:
    explicit CSteppedClock(int64_t wallSec = 1700000000, int64_t wallUsec = 0);
    void WallNow(struct timeval* tv) override;
    uint64_t MonotonicNs() override;
    void SleepNs(uint64_t ns) override;
    void SpinNs(uint64_t ns) override;
    void Advance(uint64_t ns);
    void SetWall(int64_t sec, int64_t usec);
    uint64_t SleptNs() const { return _slept; }
    uint64_t SleepCalls() const { return _sleepCalls; }
    uint64_t SpunNs() const { return _spun; }
    uint64_t SpinCalls() const { return _spinCalls; }

private:
    int64_t _wallUs;
    uint64_t _monoNs = 1000000000u;
    uint64_t _slept = 0;
    uint64_t _sleepCalls = 0;
    uint64_t _spun = 0;
    uint64_t _spinCalls = 0;
};

}  // namespace plat
