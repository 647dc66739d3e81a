#include "platform/forms/control.h"

#include "platform/forms/form.h"
#include "platform/win/win_error.h"

namespace platform {

TControl::TControl(TForm& form) : form_(form) { form_.AddControl(this); }

TControl::~TControl() {
    form_.RemoveControl(this);
    window_.reset();
}

void TControl::SetBounds(int left, int top, int width, int height) {
    left_ = left;
    top_ = top;
    width_ = width;
    height_ = height;
    if (window_) MoveWindow(window_.get(), left, top, width, height, TRUE);
}

void TControl::CreateHandle(HWND parent, HFONT font) {
    if (window_) return;
    HWND hwnd = CreateWindowFor(parent, left_, top_, width_, height_);
    if (!hwnd) ThrowLastError("CreateWindowEx");
    window_.reset(hwnd);
    SendMessageA(hwnd, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
}

}  // namespace platform
