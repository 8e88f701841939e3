/*
 * Tests the timeval helpers against a table of cases, and the CTimeVal stopwatch against a stepped
 * clock that the fixture installs. TimevalSubtract returns whether its result is negative and may
 * rewrite its second operand while carrying microseconds, so the table also checks y afterwards.
 * The stopwatch tests advance the clock in nanoseconds and read whole milliseconds.
 */
#include "pantry/config/timeval.h"
#include "platform/clock.h"

#include <gtest/gtest.h>

namespace {

struct TV {
    long sec, usec;
};

struct timeval Make(TV t)
{
    struct timeval v {};
    v.tv_sec = t.sec;
    v.tv_usec = t.usec;
    return v;
}

void ExpectTV(const struct timeval& v, TV t, const char* what)
{
    EXPECT_EQ(v.tv_sec, t.sec) << what;
    EXPECT_EQ(v.tv_usec, t.usec) << what;
}

class SteppedClock : public testing::Test {
protected:
    // The clock is installed for the test's lifetime and cleared in the destructor, before the
    // member clock itself is destroyed.
    SteppedClock() { plat::SetClock(&clock); }
    ~SteppedClock() override { plat::SetClock(nullptr); }
    plat::CSteppedClock clock{1000, 500};
};

}  // namespace

TEST(TimeValues, Vectors)
{
    // Trace of "borrow": x.usec 200 is below y.usec 900, so one second is carried into y, making
    // it {4, -999100}; then r is {5-4, 200+999100} = {1, 999300}. A microsecond count of exactly
    // 1000000 is left unnormalised, as "exact million stays" and "add 1" expect.
    struct Case {
        const char* what;
        char op;  // '-' subtract, '+' add microseconds, 'a' add, 't' add to, '>' at or after
        TV x, y;
        TV result;
        int answer;  // subtract: its answer; at-or-after: the bool
        TV yAfter;   // subtract: y as it is left
    } cases[] = {
        {"borrow", '-', {5, 200}, {3, 900}, {1, 999300}, 0, {4, -999100}},
        {"negative", '-', {3, 0}, {5, 0}, {-2, 0}, 1, {5, 0}},
        {"exact million stays", '-', {2, 1000000}, {1, 0}, {1, 1000000}, 0, {1, 0}},
        {"large borrow", '-', {10, 0}, {1, 2500000}, {6, 500000}, 0, {4, -500000}},
        {"add 1", '+', {1, 999999}, {0, 1}, {1, 1000000}, 0, {}},
        {"add 2", '+', {1, 999999}, {0, 2}, {2, 1}, 0, {}},
        {"add many seconds", '+', {0, 0}, {0, 5000001}, {5, 1}, 0, {}},
        {"add", 'a', {1, 600000}, {2, 600000}, {4, 200000}, 0, {}},
        {"add to", 't', {1, 600000}, {2, 600000}, {4, 200000}, 0, {}},
        {"equal", '>', {2, 5}, {2, 5}, {}, 1, {}},
        {"just before", '>', {2, 4}, {2, 5}, {}, 0, {}},
        {"later second", '>', {3, 0}, {2, 999999}, {}, 1, {}},
        {"earlier second", '>', {1, 999999}, {2, 0}, {}, 0, {}},
    };
    for (const auto& k : cases) {
        struct timeval x = Make(k.x), y = Make(k.y), r{};
        switch (k.op) {
            case '-':
                EXPECT_EQ(TimevalSubtract(&r, &x, &y), k.answer) << k.what;
                ExpectTV(r, k.result, k.what);
                ExpectTV(y, k.yAfter, k.what);
                break;
            case '+':
                // Only y's microseconds are used for '+'; 5000001 µs adds 5 whole seconds and
                // leaves 1.
                TimevalAddMicroseconds(&x, k.y.usec);
                ExpectTV(x, k.result, k.what);
                break;
            case 'a':
                TimevalAdd(&r, &x, &y);
                ExpectTV(r, k.result, k.what);
                break;
            case 't':
                TimevalAddTo(&x, &y);
                ExpectTV(x, k.result, k.what);
                break;
            // The answer column holds 1 for true.
            case '>': EXPECT_EQ(TimevalIsAtOrAfter(&x, &y), k.answer == 1) << k.what; break;
        }
    }
}

TEST_F(SteppedClock, StopwatchReadsMilliseconds)
{
    CTimeVal watch(true);
    EXPECT_EQ(watch.GetElapsedMs(), 0);
    // Elapsed time truncates to whole milliseconds: 1.234567 s reads 1234.
    clock.Advance(1234567000);  // 1.234567 s
    EXPECT_EQ(watch.GetElapsedMs(), 1234);
    EXPECT_EQ(watch.GetRunningTimeMs(), 1234);
    clock.Advance(5000000000);
    EXPECT_EQ(watch.GetRunningTimeMs(), 1234);  // stopped by the first reading
    // Start restarts the watch from the current clock time.
    watch.Start();
    EXPECT_EQ(watch.GetRunningTimeMs(), 0);
}

TEST_F(SteppedClock, LongIntervalsAreComputedIn64Bits)
{
    CTimeVal watch(true);
    clock.Advance(3000ull * 1000000000);  // 3000 s: the product no longer fits 32 bits
    // 3000 s is 3,000,000 ms, computed through a nanosecond count of 3e12.
    EXPECT_EQ(watch.GetElapsedMs(), 3000000);
    clock.Advance(30ull * 24 * 3600 * 1000000000);  // 30 days: past what 32 bits hold in ms
    // 30 days is 2,592,000,000 ms, above INT32_MAX, so the reading is clamped to INT32_MAX.
    EXPECT_EQ(watch.GetElapsedMs(), INT32_MAX);
}

TEST_F(SteppedClock, ClockChangeShowsInTheReading)
{
    CTimeVal watch(true);
    clock.SetWall(1002, 500);
    // A wall-clock change made after the start shows up in the reading, here as 2000 ms.
    EXPECT_EQ(watch.GetElapsedMs(), 2000);
}
