#pragma once
// A function run at the first turn of a window's message loop after a caption was set: what the window shows and
// does while it works between the turns of its own loop.
#include <windows.h>

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "tests/support/desktop_input.h"

namespace configuratortest {

// Records the form's captions as they are set; after each one that postsAt accepts, it posts itself a message, so
// that atTurn runs when the form's loop next handles messages. One watch at a time, on the form's thread.
class TCaptionTurnWatch {
public:
    TCaptionTurnWatch(HWND form, std::function<bool(const std::string&)> postsAt, std::function<void()> atTurn)
        : form_(form), postsAt_(std::move(postsAt)), atTurn_(std::move(atTurn)) {
        WNDCLASSA wc{};
        wc.lpfnWndProc = WindowProc;
        wc.hInstance = GetModuleHandleA(nullptr);
        wc.lpszClassName = "CaptionTurnWatch";
        RegisterClassA(&wc);  // fails harmlessly for every watch after the first
        window_ = CreateWindowExA(0, wc.lpszClassName, "", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, wc.hInstance, nullptr);
        current_ = this;
        hook_ = SetWindowsHookExA(WH_CALLWNDPROCRET, AfterMessage, nullptr, GetCurrentThreadId());
    }
    ~TCaptionTurnWatch() {
        UnhookWindowsHookEx(hook_);
        DestroyWindow(window_);
        current_ = nullptr;
    }
    TCaptionTurnWatch(const TCaptionTurnWatch&) = delete;
    TCaptionTurnWatch& operator=(const TCaptionTurnWatch&) = delete;

    bool Installed() const { return window_ && hook_; }
    const std::vector<std::string>& Captions() const { return captions_; }

private:
    static constexpr UINT kTurn = WM_APP + 7;

    static LRESULT CALLBACK AfterMessage(int code, WPARAM wparam, LPARAM lparam) {
        const auto* sent = reinterpret_cast<const CWPRETSTRUCT*>(lparam);
        TCaptionTurnWatch* self = current_;
        if (code == HC_ACTION && self && sent->message == WM_SETTEXT && sent->hwnd == self->form_) {
            self->captions_.push_back(testsupport::WindowText(self->form_));
            if (self->postsAt_(self->captions_.back())) PostMessageA(self->window_, kTurn, 0, 0);
        }
        return CallNextHookEx(nullptr, code, wparam, lparam);
    }

    static LRESULT CALLBACK WindowProc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
        if (message != kTurn || !current_) return DefWindowProcA(hwnd, message, wparam, lparam);
        current_->atTurn_();
        return 0;
    }

    static inline TCaptionTurnWatch* current_ = nullptr;
    HWND form_;
    std::function<bool(const std::string&)> postsAt_;
    std::function<void()> atTurn_;
    HWND window_ = nullptr;
    HHOOK hook_ = nullptr;
    std::vector<std::string> captions_;
};

}  // namespace configuratortest
