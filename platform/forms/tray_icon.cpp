/*
 * Puts one icon into the shell's notification area and keeps it there until it is hidden or the
 * object is destroyed. The first Show makes a hidden message window, which stays in use through
 * later Hide and Show calls. Requests to the shell go through Notify, which sends the full current
 * state, and messages come back to Handle, which turns a double click into OnDblClick and adds the
 * icon again when the taskbar is created anew.
 */
#include "platform/forms/tray_icon.h"

#include <shellapi.h>

#include <cstring>

namespace platform {

TTrayIcon::~TTrayIcon() { Hide(); }

void TTrayIcon::SetTip(const std::string& tip) {
    tip_ = tip;
    if (visible_) Notify(NIM_MODIFY);
}

void TTrayIcon::SetIcon(HICON icon) {
    icon_ = icon;
    if (visible_) Notify(NIM_MODIFY);
}

bool TTrayIcon::Show() {
    if (visible_) return true;
    if (!window_) {
        // Registered before the window exists, so that Handle can recognise the message from the
        // start; 0 means the registration failed and matches nothing.
        taskbar_created_ = RegisterWindowMessageA("TaskbarCreated");
        window_ = std::make_unique<TMessageWindow>(kWindowClass, TMessageWindow::TKind::HiddenTopLevel,
                                                   [this](UINT message, WPARAM wparam, LPARAM lparam, LRESULT& result) {
                                                       return Handle(message, wparam, lparam, result);
                                                   });
    }
    visible_ = Notify(NIM_ADD);
    return visible_;
}

void TTrayIcon::Hide() {
    if (!visible_) return;
    Notify(NIM_DELETE);
    visible_ = false;
}

bool TTrayIcon::Notify(DWORD action) {
    NOTIFYICONDATAA data{};
    data.cbSize = NOTIFYICONDATAA_V2_SIZE;
    data.hWnd = window_->Handle();
    data.uID = kIconId;
    data.uFlags = NIF_MESSAGE | NIF_ICON | NIF_TIP;
    data.uCallbackMessage = kCallbackMessage;
    data.hIcon = icon_;
    constexpr size_t kTipMax = 63;  // what every shell version shows
    size_t n = tip_.size() < kTipMax ? tip_.size() : kTipMax;
    // The structure was zeroed, so the terminating zero is already in place after the copy: a tip
    // of 70 bytes keeps its first 63.
    std::memcpy(data.szTip, tip_.data(), n);
    return Shell_NotifyIconA(action, &data) != FALSE;
}

bool TTrayIcon::Handle(UINT message, WPARAM wparam, LPARAM lparam, LRESULT& result) {
    if (message == kCallbackMessage && wparam == kIconId) {
        if (LOWORD(lparam) == WM_LBUTTONDBLCLK && OnDblClick) OnDblClick();
        result = 0;
        return true;
    }
    if (taskbar_created_ != 0 && message == taskbar_created_) {
        // the shell started anew and forgot its icons; a hidden window must not become unreachable
        if (visible_) Notify(NIM_ADD);
        result = 0;
        return true;
    }
    return false;
}

}  // namespace platform
