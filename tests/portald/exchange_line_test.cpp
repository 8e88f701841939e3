// The line for the exchange with frontd: the order waiting threads are handed it in, and the bounds
// of a wait on the clock of the seam (a stepped clock runs them out without real waiting).
#include "steward/portald/exchange_line.h"

#include "platform/clock.h"

#include <gtest/gtest.h>

#include <chrono>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

using Place = ExchangeLine::Place;
using Turn = ExchangeLine::Turn;

constexpr uint64_t kWaitNs = 3000000000u;

// Waits (bounded) until `count` threads wait in the line.
bool WaitForWaiting(ExchangeLine& line, size_t count)
{
    for (int i = 0; i < 10000 && line.Waiting() != count; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return line.Waiting() == count;
}

// Threads waiting in the line in a known order, each noting its name when it is handed the
// exchange and handing it on.
struct Waiters {
    explicit Waiters(ExchangeLine& l) : line(l) {}
    ExchangeLine& line;
    std::mutex lock;
    std::vector<std::string> order;
    std::vector<std::thread> threads;

    // Joins the line as a thread that serves no request, or as a web request's first or further
    // turn, and returns once it waits.
    void Join(const std::string& name, const char* how)
    {
        threads.emplace_back([this, name, how] {
            const std::string kind = how;
            if (kind == "no request")
                line.Take();
            else if (line.Take(kind == "first" ? Place::kFirst : Place::kFurther, 600 * kWaitNs,
                               [] { return false; }) != Turn::kTaken)
                return;
            {
                std::lock_guard<std::mutex> hold(lock);
                order.push_back(name);
            }
            line.Release();
        });
        ASSERT_TRUE(WaitForWaiting(line, threads.size())) << name;
    }
    void JoinAll()
    {
        for (auto& t : threads)
            t.join();
    }
};

TEST(ExchangeLine, TurnsAreServedInOrderOfArrivalWhateverTurnOfItsRequestEachOneIs)
{
    const struct {
        const char* what;
        std::vector<std::pair<std::string, const char*>> joins;  // in order: name, how
        std::vector<std::string> served;
    } cases[] = {
        {"first turns", {{"a", "first"}, {"b", "first"}, {"c", "first"}, {"d", "first"}}, {"a", "b", "c", "d"}},
        {"further turns (concurrent dumps)", {{"a", "further"}, {"b", "further"}, {"c", "further"}}, {"a", "b", "c"}},
        // Two clients polling back to back: a dump's (or a set's) next turn comes after the polls
        // that were there before it, not after every poll that comes later.
        {"a further turn before the first turns that come after it",
         {{"poll 1", "first"}, {"poll 2", "first"}, {"dump", "further"}, {"poll 1 again", "first"}},
         {"poll 1", "poll 2", "dump", "poll 1 again"}},
        {"first, further and worker turns mixed",
         {{"dump 1", "further"}, {"page", "first"}, {"dump 2", "further"}, {"worker", "no request"}},
         {"dump 1", "page", "dump 2", "worker"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ExchangeLine line;
        line.Take();  // held while the others join
        Waiters waiters(line);
        for (const auto& [name, how] : c.joins)
            waiters.Join(name, how);
        line.Release();
        waiters.JoinAll();
        EXPECT_EQ(waiters.order, c.served);
        EXPECT_EQ(line.Waiting(), 0u);
        // Free again: taken at once.
        EXPECT_EQ(line.Take(Place::kFurther, 0, [] { return false; }), Turn::kTaken);
        line.Release();
    }
}

TEST(ExchangeLine, ABoundedWaitRunsOutAtItsBoundAndAsksEveryLookWhetherToGoOn)
{
    plat::CSteppedClock clock;
    plat::SetClock(&clock);
    ExchangeLine line;
    line.Take();  // another holder, for as long as the test runs
    const struct {
        const char* what;
        int stopAtLook;  // the look that says to stop (0: none does)
        Turn turn;
        uint64_t waitedNs;
        int looks;
    } cases[] = {
        {"no look says stop", 0, Turn::kRanOut, kWaitNs, int(kWaitNs / ExchangeLine::kLookNs) - 1},
        {"the third look says stop", 3, Turn::kGaveUp, 3 * ExchangeLine::kLookNs, 3},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        int looks = 0;
        const uint64_t start = clock.MonotonicNs();
        EXPECT_EQ(line.Take(Place::kFirst, kWaitNs, [&] { return ++looks == c.stopAtLook; }), c.turn);
        EXPECT_EQ(clock.MonotonicNs() - start, c.waitedNs);
        EXPECT_EQ(looks, c.looks);
        EXPECT_EQ(line.Waiting(), 0u);
    }
    line.Release();
    plat::SetClock(nullptr);
}

// Takes the exchange on another thread as a thread serving no request (it reads no clock while it
// waits) and hands it on at once.
struct Worker {
    explicit Worker(ExchangeLine& line)
        : thread([&line] {
              line.Take();
              line.Release();
          })
    {}
    ~Worker() { thread.join(); }
    std::thread thread;
};

TEST(ExchangeLine, FurtherTurnsAreRefusedAtOnceOnlyWhileAWaitingTurnHasReallyWaitedItsBound)
{
    plat::CSteppedClock clock;
    plat::SetClock(&clock);
    {
        SCOPED_TRACE("the turn at the head of the line has waited the bound");
        ExchangeLine line;
        line.Take();
        Worker head(line);
        ASSERT_TRUE(WaitForWaiting(line, 1));
        // It has waited half the bound: a further turn waits, its whole bound (the exchange is
        // never handed on here), though the head has waited the bound meanwhile.
        clock.Advance(kWaitNs / 2);
        uint64_t start = clock.MonotonicNs();
        EXPECT_EQ(line.Take(Place::kFurther, kWaitNs, [] { return false; }), Turn::kRanOut);
        EXPECT_EQ(clock.MonotonicNs() - start, kWaitNs);
        // It has waited the whole bound: a further turn is refused at once; a first turn still
        // waits its own bound.
        start = clock.MonotonicNs();
        EXPECT_EQ(line.Take(Place::kFurther, kWaitNs, [] { return false; }), Turn::kRanOut);
        EXPECT_EQ(clock.MonotonicNs() - start, 0u);
        EXPECT_EQ(line.Take(Place::kFirst, kWaitNs / 4, [] { return false; }), Turn::kRanOut);
        EXPECT_EQ(clock.MonotonicNs() - start, kWaitNs / 4);
        line.Release();
    }
    {
        SCOPED_TRACE("a turn ran out of the bound less than a bound ago");
        ExchangeLine line;
        line.Take();
        uint64_t start = clock.MonotonicNs();
        EXPECT_EQ(line.Take(Place::kFirst, kWaitNs, [] { return false; }), Turn::kRanOut);
        EXPECT_EQ(clock.MonotonicNs() - start, kWaitNs);
        {
            // A turn waits again (just now): a further turn is refused at once.
            Worker waiting(line);
            ASSERT_TRUE(WaitForWaiting(line, 1));
            start = clock.MonotonicNs();
            EXPECT_EQ(line.Take(Place::kFurther, kWaitNs, [] { return false; }), Turn::kRanOut);
            EXPECT_EQ(clock.MonotonicNs() - start, 0u);
            line.Release();
        }
        line.Take();
        // A bound after the turn ran out, with another turn waiting (for less than the bound): a
        // further turn waits again.
        clock.Advance(kWaitNs);
        Worker waiting(line);
        ASSERT_TRUE(WaitForWaiting(line, 1));
        start = clock.MonotonicNs();
        EXPECT_EQ(line.Take(Place::kFurther, kWaitNs / 4, [] { return false; }), Turn::kRanOut);
        EXPECT_EQ(clock.MonotonicNs() - start, kWaitNs / 4);
        line.Release();
    }
    {
        SCOPED_TRACE("no turn waits: nothing is refused at once");
        ExchangeLine line;
        line.Take();
        EXPECT_EQ(line.Take(Place::kFirst, kWaitNs, [] { return false; }), Turn::kRanOut);
        const uint64_t start = clock.MonotonicNs();
        EXPECT_EQ(line.Take(Place::kFurther, kWaitNs / 4, [] { return false; }), Turn::kRanOut);
        EXPECT_EQ(clock.MonotonicNs() - start, kWaitNs / 4);
        line.Release();
        EXPECT_EQ(line.Take(Place::kFurther, kWaitNs, [] { return false; }), Turn::kTaken);
        line.Release();
    }
    plat::SetClock(nullptr);
}

}  // namespace
