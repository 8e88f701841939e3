// The unit's one cross-process lock around every erase, program, blank check and command sequence
// of the NOR flash: an flock on UnitDir()/flash.lock. It is recursive within a process (an erase
// that programs, a block that programs words), and threads of one process wait for each other.
// Waiting is bounded; a lock that cannot be had is reported on standard output and the flash
// operation is not done.
#pragma once

#include <cstdint>

class S29GLLock {
public:
    static constexpr uint64_t kTimeoutMs = 60000;

    // Takes the lock; Held() tells whether it was had. `what` names the operation in the report.
    explicit S29GLLock(const char* what);
    ~S29GLLock();
    S29GLLock(const S29GLLock&) = delete;
    S29GLLock& operator=(const S29GLLock&) = delete;

    bool Held() const { return _held; }

    // The wait bound of the next acquisitions (tests shorten it); 0 restores kTimeoutMs.
    static void SetTimeoutForTest(uint64_t ms);

private:
    bool _held = false;
};
