#pragma once
// A window nobody sees, for components that need one to receive messages (timers, the tray icon, the task bar).
#include <windows.h>

#include <functional>

#include "platform/forms/window_handle.h"

namespace platform {

class TMessageWindow {
public:
    // Returns true when it handled the message and has set the result.
    using THandler = std::function<bool(UINT message, WPARAM wparam, LPARAM lparam, LRESULT& result)>;
    enum class TKind {
        MessageOnly,     // gets only messages sent or posted to it
        HiddenTopLevel,  // also gets broadcasts, and other programs can find it
        TaskBarButton,   // a top-level window without size, whose caption the task bar shows once it is shown
    };

    TMessageWindow(const char* class_name, TKind kind, THandler handler);
    TMessageWindow(const TMessageWindow&) = delete;
    TMessageWindow& operator=(const TMessageWindow&) = delete;

    HWND Handle() const { return window_.get(); }

private:
    static LRESULT CALLBACK Procedure(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam);

    THandler handler_;
    TWindowHandle window_;
};

}  // namespace platform
