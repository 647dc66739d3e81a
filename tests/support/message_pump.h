#pragma once
// The calling thread's messages for tests: its windows, timers and, in a single-threaded apartment, the calls that
// other processes make into it arrive only while it pumps.
#include <windows.h>

namespace testsupport {

// Delivers what is queued for the thread now.
inline void PumpMessages() {
    MSG msg;
    while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
        TranslateMessage(&msg);
        DispatchMessageA(&msg);
    }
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
