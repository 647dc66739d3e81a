#pragma once
// Waiting on the main thread for other threads while one window's messages go on being dispatched, so that the
// events those threads wait for still arrive. Messages of other windows stay queued for the message loop.
#include <windows.h>

namespace platform {

namespace message_wait_detail {

class TDispatchingWait {
public:
    explicit TDispatchingWait(HWND window) : only_(window ? window : reinterpret_cast<HWND>(-1)) {}
    // the loop that ends on a quit request taken meanwhile must still see it
    ~TDispatchingWait() {
        if (quit_) PostQuitMessage(quitCode_);
    }
    TDispatchingWait(const TDispatchingWait&) = delete;
    TDispatchingWait& operator=(const TDispatchingWait&) = delete;

    // One wait of at most pollMs for handle (may be null) or new input, then what is queued for the window is
    // dispatched; true when handle is signalled.
    bool Once(HANDLE handle, DWORD pollMs) {
        const DWORD count = handle ? 1 : 0;
        DWORD r;
        if (lastWakeWasEmpty_) {
            // messages for other windows wake a message wait at once and stay: wait on the handle alone this time
            r = handle ? WaitForSingleObject(handle, pollMs) : (Sleep(pollMs), WAIT_TIMEOUT);
            lastWakeWasEmpty_ = false;
        } else {
            r = MsgWaitForMultipleObjects(count, handle ? &handle : nullptr, FALSE, pollMs, QS_ALLINPUT);
        }
        if (handle && r == WAIT_OBJECT_0) return true;
        const bool input = r == WAIT_OBJECT_0 + count;
        if (!DispatchQueued() && input) lastWakeWasEmpty_ = true;
        return false;
    }

private:
    bool DispatchQueued() {
        bool any = false;
        MSG msg;
        // PeekMessage takes -1 as "messages posted to the thread itself", never the whole queue
        while (PeekMessageA(&msg, only_, 0, 0, PM_REMOVE)) {
            any = true;
            if (msg.message == WM_QUIT) {  // kept for later, or it would come back at every look
                quit_ = true;
                quitCode_ = static_cast<int>(msg.wParam);
                continue;
            }
            TranslateMessage(&msg);
            DispatchMessageA(&msg);
        }
        return any;
    }

    HWND only_;
    bool lastWakeWasEmpty_ = false;
    bool quit_ = false;
    int quitCode_ = 0;
};

}  // namespace message_wait_detail

// Until handle is signalled.
inline void WaitForHandle(HANDLE handle, HWND window) {
    message_wait_detail::TDispatchingWait wait(window);
    while (WaitForSingleObject(handle, 0) != WAIT_OBJECT_0)
        if (wait.Once(handle, 50)) return;
}

// Until done() is true, looking at it at least every pollMs.
template <class Done>
void WaitUntil(Done done, HWND window, DWORD pollMs = 10) {
    message_wait_detail::TDispatchingWait wait(window);
    while (!done()) wait.Once(nullptr, pollMs);
}

}  // namespace platform
