/*
 * Routes the platform's time calls for wall time, monotonic time, sleeping and spinning through a
 * replaceable clock object. The default host clock reads the host's clocks, except when a shared
 * simulated clock has been followed and its lockstep flag is set; then reads come from the shared
 * counters, and sleeps and spins advance those counters instead of waiting. SetClock can swap in
 * another clock such as CSteppedClock, which moves only through its own sleep and spin calls and
 * counts them. CPeerWait times a wait on host time while the unit is in lockstep, and moves the
 * simulated clock by the timeout once it expires.
 */
#include "platform/clock.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <ctime>

namespace plat {

namespace {

// Set by FollowSimClock; the acquire loads in Lockstep pair with its release store.
std::atomic<SimClockShared*> g_sim{nullptr};

// The simulated clock while the unit is in lockstep, else null.
SimClockShared* Lockstep()
{
    SimClockShared* sim = g_sim.load(std::memory_order_acquire);
    // Both the pointer and its lockstep flag must be set; a followed clock without lockstep leaves
    // host time in use.
    return sim && sim->lockstep.load(std::memory_order_acquire) ? sim : nullptr;
}

void AdvanceSim(SimClockShared* sim, uint64_t ns)
{
    // Both counters move by the same amount, so a 1500000 ns sleep moves each by 1.5 ms; the two
    // adds are separate, so a reader can catch one moved before the other.
    sim->monoNs.fetch_add(ns);
    sim->wallNs.fetch_add(int64_t(ns));
}

uint64_t HostMonotonicNs()
{
    struct timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return uint64_t(ts.tv_sec) * 1000000000u + uint64_t(ts.tv_nsec);
}

void HostSleepNs(uint64_t ns)
{
    struct timespec ts {
        time_t(ns / 1000000000u), long(ns % 1000000000u)
    };
    // nanosleep writes what is left back into ts, so after a signal the loop resumes with only the
    // remainder; any other error ends the sleep.
    while (nanosleep(&ts, &ts) != 0 && errno == EINTR) {
    }
}

class CHostClock : public CClock {
public:
    void WallNow(struct timeval* tv) override
    {
        if (SimClockShared* sim = Lockstep()) {
            const int64_t ns = sim->wallNs.load();
            tv->tv_sec = time_t(ns / 1000000000);
            // For example, 1500000123 ns gives tv_sec 1 and tv_usec 500000.
            tv->tv_usec = suseconds_t(ns % 1000000000 / 1000);
            return;
        }
        gettimeofday(tv, nullptr);
    }
    uint64_t MonotonicNs() override
    {
        if (SimClockShared* sim = Lockstep())
            return sim->monoNs.load();
        return HostMonotonicNs();
    }
    void SleepNs(uint64_t ns) override
    {
        if (SimClockShared* sim = Lockstep())
            return AdvanceSim(sim, ns);
        HostSleepNs(ns);
    }
    void SpinNs(uint64_t ns) override
    {
        if (SimClockShared* sim = Lockstep())
            return AdvanceSim(sim, ns);
        const uint64_t start = MonotonicNs();
        // The lockstep case has already returned, so this busy-waits on host time.
        while (MonotonicNs() - start < ns) {
        }
    }
};

CHostClock g_hostClock;
CClock* g_clock = &g_hostClock;

}  // namespace

void GetTimeOfDay(struct timeval* tv) { g_clock->WallNow(tv); }
uint64_t MonotonicNs() { return g_clock->MonotonicNs(); }
void SleepNs(uint64_t ns) { g_clock->SleepNs(ns); }
void SpinNs(uint64_t ns) { g_clock->SpinNs(ns); }
void FollowSimClock(SimClockShared* sim) { g_sim.store(sim, std::memory_order_release); }
void SetClock(CClock* clock) { g_clock = clock ? clock : &g_hostClock; }
// True only when the default host clock is active and follows a lockstep clock; a clock installed
// with SetClock never counts as lockstep.
bool InLockstep() { return g_clock == &g_hostClock && Lockstep() != nullptr; }

// Lockstep is sampled once, here. LeftNs and Pause keep using the same time source for the whole
// wait.
CPeerWait::CPeerWait(uint64_t timeoutNs)
    : _host(InLockstep()), _timeoutNs(timeoutNs), _startNs(_host ? HostMonotonicNs() : MonotonicNs())
{}

uint64_t CPeerWait::LeftNs() const
{
    // In lockstep, the host-time bound is at least kLockstepHostBoundNs.
    const uint64_t bound = _host ? std::max(_timeoutNs, kLockstepHostBoundNs) : _timeoutNs;
    const uint64_t elapsed = (_host ? HostMonotonicNs() : MonotonicNs()) - _startNs;
    // Saturates at 0 instead of wrapping once the bound has passed.
    return elapsed >= bound ? 0 : bound - elapsed;
}

bool CPeerWait::Expired()
{
    if (_expired)
        return true;
    if (LeftNs() > 0)
        return false;
    // Latched, so the simulated clock advances at most once per wait, however often Expired is
    // called.
    _expired = true;
    // Lockstep is checked again here, and the advance is _timeoutNs, not the possibly larger host
    // bound.
    if (SimClockShared* sim = _host ? Lockstep() : nullptr)
        AdvanceSim(sim, _timeoutNs);  // the simulated clock moves by the time that ran out
    return true;
}

void CPeerWait::Pause(uint64_t ns)
{
    if (_host)
        HostSleepNs(ns);
    else
        SleepNs(ns);
}

void CPeerWait::PauseOn(std::condition_variable& wake, std::unique_lock<std::mutex>& lock, uint64_t ns)
{
    // Clamped so the pause never outlasts the wait's bound.
    ns = std::min(ns, LeftNs());
    // The condition variable waits on the host's monotonic clock: the clock of the bound unless a
    // test has put a clock of its own in place, whose time only its sleeps move.
    if (_host || g_clock == &g_hostClock) {
        wake.wait_for(lock, std::chrono::nanoseconds(ns));
        return;
    }
    // Test clocks move only through SleepNs, so the lock is dropped around that call; no
    // notification can cut this pause short.
    lock.unlock();
    SleepNs(ns);
    lock.lock();
}

// Wall time is held in microseconds: (5, 250) gives 5000250.
CSteppedClock::CSteppedClock(int64_t wallSec, int64_t wallUsec) : _wallUs(wallSec * 1000000 + wallUsec) {}

void CSteppedClock::WallNow(struct timeval* tv)
{
    tv->tv_sec = time_t(_wallUs / 1000000);
    tv->tv_usec = suseconds_t(_wallUs % 1000000);
}

uint64_t CSteppedClock::MonotonicNs() { return _monoNs; }

void CSteppedClock::SleepNs(uint64_t ns)
{
    _slept += ns;
    ++_sleepCalls;
    Advance(ns);
}

void CSteppedClock::SpinNs(uint64_t ns)
{
    _spun += ns;
    ++_spinCalls;
    Advance(ns);
}

void CSteppedClock::Advance(uint64_t ns)
{
    _monoNs += ns;
    // Wall time moves only by whole microseconds: 1500 ns adds 1 µs, and two 500 ns sleeps add
    // none.
    _wallUs += int64_t(ns / 1000u);
}

void CSteppedClock::SetWall(int64_t sec, int64_t usec) { _wallUs = sec * 1000000 + usec; }

}  // namespace plat
