/*
 * Keeps a first-come line for the single process-wide exchange. A taker finds it free and holds it
 * at once, or queues a stack Waiter and sleeps. Release hands the exchange straight to the head
 * waiter, so it never falls free while anyone waits. A timed take may end early when its bound
 * runs out or stop() answers true, and a run-out is recorded for Overloaded.
 */
#include "steward/portald/exchange_line.h"

#include "platform/clock.h"

#include <algorithm>

void ExchangeLine::Take()
{
    std::unique_lock<std::mutex> lock(_mutex);
    if (!_held) {
        _held = true;
        return;
    }
    Waiter me;
    Join(&me);
    me.wake.wait(lock, [&me] { return me.handed; });
}

ExchangeLine::Turn ExchangeLine::Take(Place place, uint64_t waitNs, const std::function<bool()>& stop)
{
    std::unique_lock<std::mutex> lock(_mutex);
    if (!_held) {
        _held = true;
        return Turn::kTaken;
    }
    // A further turn is refused without queueing when the head has waited waitNs, or a wait of at
    // least waitNs ran out under waitNs ago.
    if (place == Place::kFurther && Overloaded(waitNs))
        return Turn::kRanOut;
    Waiter me;
    Join(&me);
    plat::CPeerWait bound(waitNs);
    for (;;) {
        bound.PauseOn(me.wake, lock, kLookNs);
        if (me.handed)
            return Turn::kTaken;
        if (bound.Expired()) {
            Leave(&me);
            _ranOutAtNs = plat::MonotonicNs();
            _ranOutWaitNs = waitNs;
            return Turn::kRanOut;
        }
        // stop() runs unlocked so a slow check cannot hold up Release; handed is tested again
        // after relocking.
        lock.unlock();
        const bool stopping = stop();
        lock.lock();
        if (stopping) {
            if (!me.handed) {
                Leave(&me);
                return Turn::kGaveUp;
            }
            lock.unlock();
            // This waiter was already handed the exchange, so it passes it on instead of keeping
            // it.
            Release();  // handed over while looking: on to the next
            return Turn::kGaveUp;
        }
        if (me.handed)
            return Turn::kTaken;
    }
}

void ExchangeLine::Release()
{
    std::lock_guard<std::mutex> lock(_mutex);
    if (_line.empty()) {
        _held = false;
        return;
    }
    Waiter* next = _line.front();
    _line.pop_front();
    next->handed = true;
    next->wake.notify_one();  // under the lock: the waiter cannot have gone yet
}

size_t ExchangeLine::Waiting()
{
    std::lock_guard<std::mutex> lock(_mutex);
    return _line.size();
}

bool ExchangeLine::Overloaded(uint64_t waitNs) const
{
    if (_line.empty())
        return false;
    const uint64_t now = plat::MonotonicNs();
    // The head of the line is the turn that has waited longest.
    if (now - _line.front()->sinceNs >= waitNs)
        return true;
    return _ranOutWaitNs >= waitNs && now - _ranOutAtNs < waitNs;
}

void ExchangeLine::Join(Waiter* waiter)
{
    waiter->sinceNs = plat::MonotonicNs();
    _line.push_back(waiter);
}

void ExchangeLine::Leave(Waiter* waiter)
{
    auto it = std::find(_line.begin(), _line.end(), waiter);
    if (it != _line.end())
        _line.erase(it);
}
