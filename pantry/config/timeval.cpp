/*
 * A stopwatch reads wall-clock time through plat::GetTimeOfDay, and free functions do arithmetic
 * on timevals. Start records the start and zeroes the stop time; a zero stop time means the watch
 * has not been stopped. Both readings subtract with TimevalSubtract and convert with TimevalToMs.
 */
#include "pantry/config/timeval.h"

#include "platform/clock.h"

#include <limits>

CTimeVal::CTimeVal(bool start)
{
    if (start)
        Start();
}

void CTimeVal::Start()
{
    plat::GetTimeOfDay(&_start);
    _stop = {};
}

void CTimeVal::Stop() { plat::GetTimeOfDay(&_stop); }

int32_t CTimeVal::GetElapsedMs()
{
    struct timeval now {};
    plat::GetTimeOfDay(&now);
    struct timeval d {};
    TimevalSubtract(&d, &now, &_start);
    return TimevalToMs(&d);
}

int32_t CTimeVal::GetRunningTimeMs()
{
    // A stop time of {0, 0} means the watch is still running; stopping it here makes every later
    // call give the same reading.
    if (_stop.tv_sec == 0 && _stop.tv_usec == 0)
        Stop();
    struct timeval d {};
    TimevalSubtract(&d, &_stop, &_start);
    return TimevalToMs(&d);
}

int32_t TimevalToMs(const struct timeval* d)
{
    // Truncates toward zero: {1, 500999} gives 1500999 / 1000 = 1500 ms.
    const int64_t ms = (int64_t(d->tv_sec) * 1000000 + int64_t(d->tv_usec)) / 1000;
    if (ms > std::numeric_limits<int32_t>::max())
        return std::numeric_limits<int32_t>::max();
    if (ms < std::numeric_limits<int32_t>::min())
        return std::numeric_limits<int32_t>::min();
    return int32_t(ms);
}

int TimevalSubtract(struct timeval* result, const struct timeval* x, struct timeval* y)
{
    // Borrow into y: with x.usec 200 and y.usec 700, n = 1 and y becomes {sec + 1, -999300}, so
    // x.usec - y.usec = 999500.
    if (x->tv_usec < y->tv_usec) {
        const long n = (y->tv_usec - x->tv_usec) / 1000000 + 1;
        y->tv_usec -= 1000000 * n;
        y->tv_sec += n;
    }
    if (x->tv_usec - y->tv_usec > 1000000) {
        const long n = (x->tv_usec - y->tv_usec) / 1000000;
        y->tv_usec += 1000000 * n;
        y->tv_sec -= n;
    }
    result->tv_sec = x->tv_sec - y->tv_sec;
    result->tv_usec = x->tv_usec - y->tv_usec;
    // The result is negative when x's seconds fall below y's normalised seconds.
    return x->tv_sec < y->tv_sec ? 1 : 0;
}

void TimevalAddMicroseconds(struct timeval* t, long us)
{
    t->tv_usec += us;
    if (t->tv_usec > 1000000) {
        // Carry every whole second at once (the same result as one at a time, without a long
        // loop for a large addend); a field of exactly 1,000,000 stays.
        const long n = (t->tv_usec - 1) / 1000000;
        t->tv_usec -= 1000000 * n;
        t->tv_sec += n;
    }
}

void TimevalAddTo(struct timeval* a, const struct timeval* b)
{
    a->tv_sec += b->tv_sec;
    TimevalAddMicroseconds(a, b->tv_usec);
}

void TimevalAdd(struct timeval* result, const struct timeval* a, const struct timeval* b)
{
    result->tv_sec = a->tv_sec + b->tv_sec;
    result->tv_usec = 0;
    // The two microsecond fields are summed first and then carried in a single pass.
    TimevalAddMicroseconds(result, a->tv_usec + b->tv_usec);
}

bool TimevalIsAtOrAfter(const struct timeval* a, const struct timeval* b)
{
    if (a->tv_sec != b->tv_sec)
        return a->tv_sec > b->tv_sec;
    return a->tv_usec >= b->tv_usec;
}
