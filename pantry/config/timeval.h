// Wall-clock time values (struct timeval, from the clock seam): a stopwatch with millisecond
// readings and free functions that subtract, add and compare second-and-microsecond pairs.
// The functions accept microsecond fields outside 0..999,999 and, in two documented cases,
// produce them (a difference or sum of exactly 1,000,000 µs stays in the microsecond field).
#pragma once

#include <sys/time.h>
#include <cstdint>

class CTimeVal {
public:
    // With start true the stopwatch starts at once; otherwise its readings are defined only
    // after Start.
    explicit CTimeVal(bool start = true);
    virtual ~CTimeVal() = default;

    void Start();  // start = now, stop = {0, 0}
    void Stop();   // stop = now
    // now - start, in milliseconds.
    int32_t GetElapsedMs();
    // stop - start, in milliseconds; stops the watch first when it has not been stopped, so
    // later calls give the same reading.
    int32_t GetRunningTimeMs();

private:
    struct timeval _start {};
    struct timeval _stop {};
};

// result = x - y; answers 1 when x's seconds are less than y's (after y is normalised), else 0.
// y is normalised in place: it keeps its instant but may get a negative microsecond field.
int TimevalSubtract(struct timeval* result, const struct timeval* x, struct timeval* y);
// t += us, carrying whole seconds while the microseconds exceed 1,000,000.
void TimevalAddMicroseconds(struct timeval* t, long us);
// a += b.
void TimevalAddTo(struct timeval* a, const struct timeval* b);
// result = a + b.
void TimevalAdd(struct timeval* result, const struct timeval* a, const struct timeval* b);
// True when a is at or after b.
bool TimevalIsAtOrAfter(const struct timeval* a, const struct timeval* b);
// The millisecond reading of a difference, computed in 64 bits and then narrowed to 32 bits
// (saturating), truncated toward zero.
int32_t TimevalToMs(const struct timeval* d);
