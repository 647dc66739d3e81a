/*
 * Wraps a Win32 critical section and ties entering and leaving it to a scope. The owning thread
 * may enter again, as long as each Enter gets its own Leave.
 */
#pragma once
#include <windows.h>

namespace platform {

class TCriticalSection {
public:
    TCriticalSection() { InitializeCriticalSection(&cs_); }
    ~TCriticalSection() { DeleteCriticalSection(&cs_); }
    TCriticalSection(const TCriticalSection&) = delete;
    TCriticalSection& operator=(const TCriticalSection&) = delete;
    void Enter() { EnterCriticalSection(&cs_); }
    void Leave() { LeaveCriticalSection(&cs_); }

private:
    CRITICAL_SECTION cs_;
};

// Left at the closing brace, even on throw.
class TCsGuard {
public:
    explicit TCsGuard(TCriticalSection& cs) : cs_(cs) { cs_.Enter(); }
    ~TCsGuard() { cs_.Leave(); }
    TCsGuard(const TCsGuard&) = delete;
    TCsGuard& operator=(const TCsGuard&) = delete;

private:
    // Only a reference: the section must outlive the guard.
    TCriticalSection& cs_;
};

}  // namespace platform
