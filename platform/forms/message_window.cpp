/*
 * Creates a window in one of three styles and passes its messages to a handler function. The
 * object's address travels through the creation parameters into the window's user data, where the
 * static procedure finds it for each later message. Messages the handler declines get the system's
 * default treatment.
 */
#include "platform/forms/message_window.h"

#include "platform/forms/event_error.h"
#include "platform/win/win_error.h"

namespace platform {

TMessageWindow::TMessageWindow(const char* class_name, TKind kind, THandler handler) : handler_(std::move(handler)) {
    RegisterWindowClass(class_name, Procedure);
    HWND parent = kind == TKind::MessageOnly ? HWND_MESSAGE : nullptr;
    DWORD ex_style = kind == TKind::MessageOnly ? 0 : WS_EX_TOOLWINDOW;
    DWORD style = WS_POPUP;
    if (kind == TKind::TaskBarButton) {
        ex_style = WS_EX_APPWINDOW;
        style = WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX;
    }
    HWND hwnd =
        CreateWindowExA(ex_style, class_name, "", style, 0, 0, 0, 0, parent, nullptr, GetModuleHandleA(nullptr), this);
    if (!hwnd) ThrowLastError("CreateWindowEx");
    // The handler already runs for messages sent during creation, when Handle does not yet give
    // the new window.
    window_.reset(hwnd);
}

LRESULT CALLBACK TMessageWindow::Procedure(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
    if (message == WM_NCCREATE) {
        auto* create = reinterpret_cast<CREATESTRUCTA*>(lparam);
        SetWindowLongPtrA(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(create->lpCreateParams));
    }
    // Still null for a message that comes before WM_NCCREATE; such a message goes to the default
    // procedure.
    auto* self = reinterpret_cast<TMessageWindow*>(GetWindowLongPtrA(hwnd, GWLP_USERDATA));
    if (message == WM_NCDESTROY && self) {
        SetWindowLongPtrA(hwnd, GWLP_USERDATA, 0);
        self->window_.forget();
    } else if (self && self->handler_) {
        // An exception must not leave a window procedure and unwind through the system code that
        // called it.
        try {
            LRESULT result = 0;
            if (self->handler_(message, wparam, lparam, result)) return result;
        } catch (...) {
            ShowEventException();
            return 0;
        }
    }
    return DefWindowProcA(hwnd, message, wparam, lparam);
}

}  // namespace platform
