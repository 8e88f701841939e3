// The line of portald's threads for the exchange with frontd: one thread holds the exchange at a
// time and hands it to the next when it is done. The waiting threads stand in one line, served in
// order of arrival, whatever turn of its request each one waits for: a request's next turn waits
// behind the turns that came before it, not behind the turns that come later, so requests that
// make many exchanges (a configuration dump is 112) and requests that make one (a client polling a
// value) share the exchange turn by turn, each request with at most one turn in the line.
// The line is overloaded when a waiting turn has really waited its bound: the turn at its head has
// waited that long, or a turn ran out of that bound less than a bound ago while turns still wait.
// A request's further turn (one that would come after exchanges already made) is then refused at
// once, so that under overload a request that cannot finish in time is answered promptly rather
// than after a wasted wait; a first turn still waits its own bound.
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

    // Takes the exchange, waiting in the line for as long as the turns ahead take (each of them is
    // bounded by its holder's waits).
    void Take();
    // Takes the exchange when the turn comes within waitNs. While waiting, `stop` is asked every
    // kLookNs, outside the line's lock; true ends the wait.
    Turn Take(Place place, uint64_t waitNs, const std::function<bool()>& stop);
    // Hands the exchange to the thread at the head of the line, or leaves it free when none waits.
    void Release();
    // The threads waiting now.
    size_t Waiting();

private:
    struct Waiter {
        std::condition_variable wake;
        uint64_t sinceNs = 0;  // when it joined the line
        bool handed = false;   // the exchange is this waiter's
    };
    // True when a waiting turn has really waited waitNs (see above).
    bool Overloaded(uint64_t waitNs) const;
    // Puts the waiter at the end of the line.
    void Join(Waiter* waiter);
    void Leave(Waiter* waiter);

    std::mutex _mutex;   // everything below
    bool _held = false;  // false only while no one waits: each holder hands the exchange on
    std::deque<Waiter*> _line;
    uint64_t _ranOutAtNs = 0;    // when a turn last ran out of its bound
    uint64_t _ranOutWaitNs = 0;  // the bound it had waited
};
