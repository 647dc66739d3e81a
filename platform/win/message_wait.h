#pragma once
// Waiting on the main thread for other threads while one window's messages go on being dispatched, so that the
// events those threads wait for still arrive. Messages of other windows stay queued for the message loop.
#include <windows.h>

namespace platform {

namespace message_wait_detail {

// Dispatches what is queued for window; true when there was anything.
inline bool DispatchQueued(HWND window) {
    // PeekMessage takes -1 as "messages posted to the thread itself", never the whole queue
    HWND only = window ? window : reinterpret_cast<HWND>(-1);
    bool any = false;
    MSG msg;
    while (PeekMessageA(&msg, only, 0, 0, PM_REMOVE)) {
        any = true;
        if (msg.message == WM_QUIT) {
            PostQuitMessage(static_cast<int>(msg.wParam));  // the loop that ends on it must still see it
            return any;
        }
        TranslateMessage(&msg);
        DispatchMessageA(&msg);
    }
    return any;
}

// One wait of at most pollMs for handle (may be null) or new input; true when handle is signalled.
inline bool WaitOnce(HANDLE handle, HWND window, DWORD pollMs, bool& lastWakeWasEmpty) {
    const DWORD count = handle ? 1 : 0;
    DWORD r;
    if (lastWakeWasEmpty) {
        // messages for other windows wake a message wait at once and stay: wait on the handle alone this time
        r = handle ? WaitForSingleObject(handle, pollMs) : (Sleep(pollMs), WAIT_TIMEOUT);
        lastWakeWasEmpty = false;
    } else {
        r = MsgWaitForMultipleObjects(count, handle ? &handle : nullptr, FALSE, pollMs, QS_ALLINPUT);
    }
    if (handle && r == WAIT_OBJECT_0) return true;
    const bool input = r == WAIT_OBJECT_0 + count;
    if (!DispatchQueued(window) && input) lastWakeWasEmpty = true;
    return false;
}

}  // namespace message_wait_detail

// Until handle is signalled.
inline void WaitForHandle(HANDLE handle, HWND window) {
    bool emptyWake = false;
    while (WaitForSingleObject(handle, 0) != WAIT_OBJECT_0)
        if (message_wait_detail::WaitOnce(handle, window, 50, emptyWake)) return;
}

// Until done() is true, looking at it at least every pollMs.
template <class Done>
void WaitUntil(Done done, HWND window, DWORD pollMs = 10) {
    bool emptyWake = false;
    while (!done()) message_wait_detail::WaitOnce(nullptr, window, pollMs, emptyWake);
}

}  // namespace platform
