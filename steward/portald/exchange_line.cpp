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
    Join(&me, Place::kFirst);
    me.wake.wait(lock, [&me] { return me.handed; });
}

ExchangeLine::Turn ExchangeLine::Take(Place place, uint64_t waitNs, const std::function<bool()>& stop)
{
    std::unique_lock<std::mutex> lock(_mutex);
    if (!_held) {
        _held = true;
        return Turn::kTaken;
    }
    if (place == Place::kFurther && Overloaded(waitNs))
        return Turn::kRanOut;
    Waiter me;
    Join(&me, place);
    plat::CPeerWait bound(waitNs);
    for (;;) {
        bound.PauseOn(me.wake, lock, kLookNs);
        if (me.handed)
            return Turn::kTaken;
        if (bound.Expired() || (place == Place::kFurther && Overloaded(waitNs))) {
            Leave(&me);
            return Turn::kRanOut;
        }
        lock.unlock();
        const bool stopping = stop();
        lock.lock();
        if (stopping) {
            if (!me.handed) {
                Leave(&me);
                return Turn::kGaveUp;
            }
            lock.unlock();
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
    std::deque<Waiter*>& line = _first.empty() ? _further : _first;
    if (line.empty()) {
        _held = false;
        return;
    }
    Waiter* next = line.front();
    line.pop_front();
    next->handed = true;
    next->wake.notify_one();  // under the lock: the waiter cannot have gone yet
}

size_t ExchangeLine::Waiting()
{
    std::lock_guard<std::mutex> lock(_mutex);
    return _first.size() + _further.size();
}

bool ExchangeLine::Overloaded(uint64_t waitNs) const
{
    // Further turns come only when no first turn waits.
    return !_first.empty() && plat::MonotonicNs() - _firstSinceNs >= waitNs;
}

void ExchangeLine::Join(Waiter* waiter, Place place)
{
    if (place == Place::kFurther) {
        _further.push_back(waiter);
        return;
    }
    if (_first.empty())
        _firstSinceNs = plat::MonotonicNs();
    _first.push_back(waiter);
}

void ExchangeLine::Leave(Waiter* waiter)
{
    for (std::deque<Waiter*>* line : {&_first, &_further}) {
        auto it = std::find(line->begin(), line->end(), waiter);
        if (it != line->end()) {
            line->erase(it);
            return;
        }
    }
}
