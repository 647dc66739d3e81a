#include "platform/forms/form.h"

#include <algorithm>

#include "platform/forms/control.h"
#include "platform/forms/event_error.h"
#include "platform/win/win_error.h"

namespace platform {

TForm::~TForm() { Destroy(); }

void TForm::SetCaption(const std::string& caption) {
    caption_ = caption;
    if (window_) SetWindowTextA(window_.get(), caption_.c_str());
}

void TForm::SetBorder(TBorderStyle style, TBorderIcons icons) {
    border_style_ = style;
    border_icons_ = icons;
}

void TForm::SetPosition(int left, int top) {
    left_ = left;
    top_ = top;
}

void TForm::SetClientSize(int width, int height) {
    client_width_ = width;
    client_height_ = height;
}

void TForm::SetColor(COLORREF color) { color_ = color; }

void TForm::SetFont(const std::string& name, int height) {
    font_name_ = name;
    font_height_ = height;
}

void TForm::SetIconResource(const char* name) { icon_resource_ = name; }

void TForm::Create() {
    if (window_) return;
    RegisterWindowClass(kWindowClass, Procedure);
    background_.reset(CreateSolidBrush(color_));
    font_.reset(CreateFontA(font_height_, 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE, DEFAULT_CHARSET,
                            OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, DEFAULT_PITCH | FF_DONTCARE,
                            font_name_.c_str()));
    HINSTANCE instance = GetModuleHandleA(nullptr);
    if (icon_resource_)
        icon_.reset(static_cast<HICON>(LoadImageA(instance, icon_resource_, IMAGE_ICON, 16, 16, 0)));

    DWORD style = WS_OVERLAPPED | WS_CAPTION | WS_CLIPCHILDREN;
    if (border_style_ == TBorderStyle::Sizeable) style |= WS_THICKFRAME;
    if (border_icons_.SystemMenu) {
        style |= WS_SYSMENU;
        if (border_icons_.Minimise) style |= WS_MINIMIZEBOX;
        if (border_icons_.Maximise) style |= WS_MAXIMIZEBOX;
    }
    RECT frame{0, 0, client_width_, client_height_};
    AdjustWindowRectEx(&frame, style, FALSE, 0);
    HWND hwnd = CreateWindowExA(0, kWindowClass, caption_.c_str(), style, left_, top_, frame.right - frame.left,
                                frame.bottom - frame.top, nullptr, nullptr, instance, this);
    // the window procedure took the handle at WM_NCCREATE
    if (!hwnd) ThrowLastError("CreateWindowEx");
    if (icon_) {
        SendMessageA(hwnd, WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(icon_.get()));
        SendMessageA(hwnd, WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(icon_.get()));
    }
    SendMessageA(hwnd, WM_SETFONT, reinterpret_cast<WPARAM>(font_.get()), FALSE);
    for (TControl* control : controls_) control->CreateHandle(hwnd, font_.get());
    LayOut();
    try {
        FormCreate();
    } catch (...) {
        ShowEventException();
    }
}

void TForm::Show() {
    if (window_) ShowWindow(window_.get(), SW_SHOWNORMAL);
}

void TForm::Destroy() { window_.reset(); }

void TForm::AddControl(TControl* control) { controls_.push_back(control); }

void TForm::RemoveControl(TControl* control) {
    controls_.erase(std::remove(controls_.begin(), controls_.end(), control), controls_.end());
}

void TForm::LayOut() {
    RECT client{};
    GetClientRect(window_.get(), &client);
    for (TControl* control : controls_)
        if (control->AlignClient()) control->SetBounds(0, 0, client.right, client.bottom);
}

LRESULT TForm::Dispatch(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
    LRESULT result = 0;
    if (HandleMessage(message, wparam, lparam, result)) return result;
    switch (message) {
    case WM_ERASEBKGND: {
        RECT client{};
        GetClientRect(hwnd, &client);
        FillRect(reinterpret_cast<HDC>(wparam), &client, background_.get());
        return 1;
    }
    case WM_SIZE:
        LayOut();
        break;
    case WM_SHOWWINDOW:
        if (wparam) FormShow();
        break;
    case WM_DESTROY:
        FormDestroy();
        if (ends_message_loop_) PostQuitMessage(0);
        break;
    default:
        break;
    }
    return DefWindowProcA(hwnd, message, wparam, lparam);
}

LRESULT CALLBACK TForm::Procedure(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
    if (message == WM_NCCREATE) {
        auto* create = reinterpret_cast<CREATESTRUCTA*>(lparam);
        auto* form = static_cast<TForm*>(create->lpCreateParams);
        form->window_.reset(hwnd);
        SetWindowLongPtrA(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(form));
    }
    auto* self = reinterpret_cast<TForm*>(GetWindowLongPtrA(hwnd, GWLP_USERDATA));
    if (!self) return DefWindowProcA(hwnd, message, wparam, lparam);
    if (message == WM_NCDESTROY) {
        SetWindowLongPtrA(hwnd, GWLP_USERDATA, 0);
        self->window_.forget();
        // the children went with the window; their handles may be reused from now on
        for (TControl* control : self->controls_) control->window_.forget();
        return DefWindowProcA(hwnd, message, wparam, lparam);
    }
    try {
        return self->Dispatch(hwnd, message, wparam, lparam);
    } catch (...) {
        ShowEventException();
        if (message == WM_DESTROY && self->ends_message_loop_) PostQuitMessage(0);
        return DefWindowProcA(hwnd, message, wparam, lparam);
    }
}

}  // namespace platform
