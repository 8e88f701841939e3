// The line of portald's threads for the exchange with frontd: one thread holds the exchange at a
// time and hands it to the next when it is done. The waiting threads stand in two lines, each
// served first come, first served: the first turns of web requests (and the turns of threads that
// serve no request) before the further turns of requests already under way, so a short request
// never waits behind the many turns of a long one, and long ones (a configuration dump is 112
// exchanges) take their turns one after the other.
// When first turns have waited without a break for a whole bound, the exchange is overloaded: a
// further turn would not come within its bound, and is refused at once (waiting ones included).
//
// A waiting thread blocks. It wakes when it is handed the exchange, when its wait's bound runs out
// and every kLookNs to ask whether to go on waiting. The bound runs on the clock of the seam as
// every wait on another program does (plat::CPeerWait): the holder waits on frontd.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>

class ExchangeLine {
public:
    // How often a bounded wait asks whether to go on.
    static constexpr uint64_t kLookNs = 100000000;

    enum class Place {
        kFirst,    // a request's first turn
        kFurther,  // a further turn of a request under way
    };
    enum class Turn {
        kTaken,   // the exchange is the caller's until Release()
        kRanOut,  // the turn did not come within the bound (or would not: overloaded)
        kGaveUp,  // the caller's look said to stop waiting
    };

    ExchangeLine() = default;
    ExchangeLine(const ExchangeLine&) = delete;
    ExchangeLine& operator=(const ExchangeLine&) = delete;

    // Takes the exchange, waiting in the first line for as long as the turns ahead take (each of
    // them is bounded by its holder's waits).
    void Take();
    // Takes the exchange when the turn comes within waitNs. While waiting, `stop` is asked every
    // kLookNs, outside the line's lock; true ends the wait.
    Turn Take(Place place, uint64_t waitNs, const std::function<bool()>& stop);
    // Hands the exchange to the first thread of the first line, else of the further line, or
    // leaves it free when none waits.
    void Release();
    // The threads waiting now.
    size_t Waiting();

private:
    struct Waiter {
        std::condition_variable wake;
        bool handed = false;  // the exchange is this waiter's
    };
    // True when first turns have waited without a break for waitNs: a further turn would not
    // come within that bound.
    bool Overloaded(uint64_t waitNs) const;
    // Puts the waiter at the end of its line.
    void Join(Waiter* waiter, Place place);
    void Leave(Waiter* waiter);

    std::mutex _mutex;   // everything below
    bool _held = false;  // false only while no one waits: each holder hands the exchange on
    std::deque<Waiter*> _first;
    std::deque<Waiter*> _further;
    uint64_t _firstSinceNs = 0;  // since when the first line has had a waiter (while it has one)
};
