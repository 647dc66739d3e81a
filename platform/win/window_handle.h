#pragma once
#include <windows.h>

namespace platform {

// One owner per window; destroyed (on its own thread, which is the only one allowed to) unless already gone.
class TWindowHandle {
public:
    TWindowHandle() = default;
    explicit TWindowHandle(HWND h) : h_(h) {}
    TWindowHandle(const TWindowHandle&) = delete;
    TWindowHandle& operator=(const TWindowHandle&) = delete;
    ~TWindowHandle() { reset(); }

    HWND get() const { return h_; }
    explicit operator bool() const { return h_ != nullptr; }
    // for WM_NCDESTROY: the window is gone, nothing to destroy
    void forget() { h_ = nullptr; }
    void reset(HWND h = nullptr) {
        if (h == h_) return;
        // the handle stays readable while the window runs its destruction messages
        if (h_ && IsWindow(h_)) DestroyWindow(h_);
        h_ = h;
    }

private:
    HWND h_ = nullptr;
};

}  // namespace platform
