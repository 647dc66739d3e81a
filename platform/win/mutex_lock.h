#pragma once
// Ownership of a Win32 mutex for one scope, released exactly once.
#include <windows.h>

#include "platform/win/win_error.h"

namespace platform {

class TMutexLock {
public:
    // Waits at most waitMs; Owned() tells whether the mutex was taken in that time. A failed wait throws EWinError.
    explicit TMutexLock(HANDLE mutex, DWORD waitMs = INFINITE) : mutex_(mutex) {
        // an abandoned mutex is owned all the same: its last owner ended without letting go
        const DWORD r = WaitForSingleObject(mutex_, waitMs);
        CheckBool(r != WAIT_FAILED, "WaitForSingleObject on a mutex");
        owned_ = r == WAIT_OBJECT_0 || r == WAIT_ABANDONED;
    }
    ~TMutexLock() {
        if (owned_) ReleaseMutex(mutex_);
    }
    TMutexLock(const TMutexLock&) = delete;
    TMutexLock& operator=(const TMutexLock&) = delete;
    bool Owned() const { return owned_; }

private:
    HANDLE mutex_;
    bool owned_ = false;
};

}  // namespace platform
