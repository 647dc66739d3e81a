#include "platform/forms/control.h"

#include <commctrl.h>

#include "platform/forms/event_error.h"
#include "platform/forms/form.h"
#include "platform/win/win_error.h"

namespace platform {

namespace {
constexpr const char* kOwnerProperty = "PlatformControl";
constexpr UINT_PTR kSubclassId = 1;
}  // namespace

TParent::TParent(TControl& c) : form(c.Form()), container(&c) {}

TControl::TControl(TParent parent) : form_(parent.form), container_(parent.container) { form_.AddControl(this); }

TControl::~TControl() {
    form_.RemoveControl(this);
    // The window goes while the base object's fields still exist; overrides of derived classes no
    // longer run for messages sent now.
    window_.reset();
}

TControl* TControl::FromHandle(HWND hwnd) {
    return hwnd ? static_cast<TControl*>(GetPropA(hwnd, kOwnerProperty)) : nullptr;
}

TControl::TRoutingOff::TRoutingOff(TControl* control) : control_(control && control->Handle() ? control : nullptr) {
    if (control_) RemoveWindowSubclass(control_->Handle(), Subclass, kSubclassId);
}

TControl::TRoutingOff::~TRoutingOff() {
    if (control_) SetWindowSubclass(control_->Handle(), Subclass, kSubclassId, reinterpret_cast<DWORD_PTR>(control_));
}

void TControl::LeaveToProcessEnd() {
    if (!Handle()) return;
    RemoveWindowSubclass(Handle(), Subclass, kSubclassId);
    ShowWindow(Handle(), SW_HIDE);
    SetParent(Handle(), HWND_MESSAGE);
    window_.forget();
}

void TControl::SetAlign(TAlign align) {
    align_ = align;
    // A null container stands for the form itself.
    if (window_) form_.Realign(container_);
}

void TControl::SetBounds(int left, int top, int width, int height) {
    bool resized = width != width_ || height != height_;
    left_ = left;
    top_ = top;
    width_ = width < 0 ? 0 : width;
    height_ = height < 0 ? 0 : height;
    if (!window_) return;
    MoveWindow(window_.get(), left_, top_, width_, height_, TRUE);
    if (!resized) return;
    Resized();
    form_.Realign(this);
    if (OnResize) OnResize();
}

void TControl::SetVisible(bool visible) {
    if (visible == visible_) return;
    visible_ = visible;
    if (!window_) return;
    ShowWindow(window_.get(), visible ? SW_SHOW : SW_HIDE);
    // An unaligned control takes no space from others, so hiding or showing it needs no new
    // layout.
    if (align_ != TAlign::None) form_.Realign(container_);
}

void TControl::SetRedraw(bool on) {
    if (!window_) return;
    SendMessageA(window_.get(), WM_SETREDRAW, on ? TRUE : FALSE, 0);
    // Turning drawing on again does not repaint what changed meanwhile, so the window and its
    // children are invalidated.
    if (on) RedrawWindow(window_.get(), nullptr, nullptr, RDW_ERASE | RDW_FRAME | RDW_INVALIDATE | RDW_ALLCHILDREN);
}

void TControl::Validate() {
    if (window_) ValidateRect(window_.get(), nullptr);
}

void TControl::Invalidate() {
    if (window_) InvalidateRect(window_.get(), nullptr, TRUE);
}

void TControl::SetFocus() {
    if (window_) ::SetFocus(window_.get());
}

void TControl::SetEnabled(bool enabled) {
    if (window_) EnableWindow(window_.get(), enabled ? TRUE : FALSE);
}

RECT TControl::ClientArea() const {
    RECT area{0, 0, width_, height_};
    if (window_) GetClientRect(window_.get(), &area);
    return area;
}

void TControl::RegisterControlClass() {
    RegisterWindowClass(kControlClass, DefWindowProcA, GetSysColorBrush(COLOR_BTNFACE));
}

void TControl::CreateHandle(HWND parent, HFONT font) {
    // A second call does nothing.
    if (window_) return;
    HWND hwnd = CreateWindowFor(parent, left_, top_, width_, height_);
    if (!hwnd) ThrowLastError("CreateWindowEx");
    window_.reset(hwnd);
    // The property and the subclass must be in place before WM_SETFONT, or a class that keeps its
    // font in WindowMessage, such as TGroupBox, would miss it.
    SetPropA(hwnd, kOwnerProperty, this);
    SetWindowSubclass(hwnd, Subclass, kSubclassId, reinterpret_cast<DWORD_PTR>(this));
    SendMessageA(hwnd, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
    bool shown = (GetWindowLongA(hwnd, GWL_STYLE) & WS_VISIBLE) != 0;
    // Shows without activating, so creating a control does not take the focus.
    if (shown != visible_) ShowWindow(hwnd, visible_ ? SW_SHOWNA : SW_HIDE);
    // Last, so that overrides find the handle, the routing and the font ready.
    HandleCreated();
}

void TControl::RouteFrom(HWND part) { SetPropA(part, kOwnerProperty, this); }

LRESULT TControl::DefaultMessage(UINT message, WPARAM wparam, LPARAM lparam) {
    return DefSubclassProc(window_.get(), message, wparam, lparam);
}

bool TControl::WindowMessage(UINT message, WPARAM wparam, LPARAM lparam, LRESULT& result) {
    return RouteToControl(message, wparam, lparam, result);
}

LRESULT CALLBACK TControl::Subclass(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam, UINT_PTR, DWORD_PTR data) {
    auto* self = reinterpret_cast<TControl*>(data);
    if (message == WM_NCDESTROY) {
        // The last message a window gets: subclass and property are removed here, and the object
        // is not called.
        RemoveWindowSubclass(hwnd, Subclass, kSubclassId);
        RemovePropA(hwnd, kOwnerProperty);
        return DefSubclassProc(hwnd, message, wparam, lparam);
    }
    try {
        LRESULT result = 0;
        if (self->WindowMessage(message, wparam, lparam, result)) return result;
    } catch (...) {
        // An exception must not unwind through the system's window procedure calls; it is reported
        // here and the message ends with 0.
        ShowEventException();
        return 0;
    }
    return DefSubclassProc(hwnd, message, wparam, lparam);
}

bool RouteToControl(UINT message, WPARAM wparam, LPARAM lparam, LRESULT& result) {
    // A zero lparam marks a command from a menu or accelerator, which belongs to no control and
    // stays with the caller.
    if (message == WM_COMMAND && lparam != 0) {
        TControl* control = TControl::FromHandle(reinterpret_cast<HWND>(lparam));
        if (!control) return false;
        control->Command(HIWORD(wparam), LOWORD(wparam));
        result = 0;
        return true;
    }
    if (message == WM_NOTIFY) {
        auto* header = reinterpret_cast<NMHDR*>(lparam);
        // The sender is looked up, not the receiving window; without an owner, or when Notify
        // declines, the message continues to the default handling.
        TControl* control = TControl::FromHandle(header->hwndFrom);
        return control && control->Notify(*header, result);
    }
    return false;
}

}  // namespace platform
