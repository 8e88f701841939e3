#include "platform/clock.h"

#include <cerrno>
#include <ctime>

namespace plat {

namespace {

class CHostClock : public CClock {
public:
    void WallNow(struct timeval* tv) override { gettimeofday(tv, nullptr); }
    uint64_t MonotonicNs() override
    {
        struct timespec ts;
        clock_gettime(CLOCK_MONOTONIC, &ts);
        return uint64_t(ts.tv_sec) * 1000000000u + uint64_t(ts.tv_nsec);
    }
    void SleepNs(uint64_t ns) override
    {
        struct timespec ts{time_t(ns / 1000000000u), long(ns % 1000000000u)};
        while (nanosleep(&ts, &ts) != 0 && errno == EINTR) {
        }
    }
    void SpinNs(uint64_t ns) override
    {
        const uint64_t start = MonotonicNs();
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
void SetClock(CClock* clock) { g_clock = clock ? clock : &g_hostClock; }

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
    _wallUs += int64_t(ns / 1000u);
}

void CSteppedClock::SetWall(int64_t sec, int64_t usec) { _wallUs = sec * 1000000 + usec; }

}  // namespace plat
