#pragma once
// The calling thread's messages for tests: its windows, timers and, in a single-threaded apartment, the calls that
// other processes make into it arrive only while it pumps.
#include <windows.h>

#include <functional>

namespace testsupport {

// Delivers what is queued for the thread now.
inline void PumpMessages() {
    MSG msg;
    while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
        TranslateMessage(&msg);
        DispatchMessageA(&msg);
    }
}

// Pumps until done() or the deadline; false when the deadline came first.
inline bool PumpMessagesUntil(const std::function<bool()>& done, DWORD deadline_ms) {
    DWORD start = GetTickCount();
    while (!done()) {
        if (GetTickCount() - start > deadline_ms) return false;
        PumpMessages();
        MsgWaitForMultipleObjects(0, nullptr, FALSE, 10, QS_ALLINPUT);
    }
    return true;
}

// The loop of a test server's main thread, until WM_QUIT.
inline void RunMessageLoop() {
    MSG msg;
    while (GetMessageW(&msg, nullptr, 0, 0) > 0) {
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
    }
}

}  // namespace testsupport
