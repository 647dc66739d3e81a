#pragma once
// Ownership of a Win32 mutex for one scope: taken without a time limit, released exactly once.
#include <windows.h>

#include <stdexcept>

namespace platform {

class TMutexLock {
public:
    explicit TMutexLock(HANDLE mutex) : mutex_(mutex) {
        // an abandoned mutex is owned all the same: its last owner ended without letting go
        const DWORD r = WaitForSingleObject(mutex_, INFINITE);
        if (r != WAIT_OBJECT_0 && r != WAIT_ABANDONED) throw std::runtime_error("cannot take the device lock");
    }
    ~TMutexLock() { ReleaseMutex(mutex_); }
    TMutexLock(const TMutexLock&) = delete;
    TMutexLock& operator=(const TMutexLock&) = delete;

private:
    HANDLE mutex_;
};

}  // namespace platform
