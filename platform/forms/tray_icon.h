#pragma once
// An icon in the notification area with a tip; reports a left double click. Removed when hidden or destroyed.
#include <windows.h>

#include <functional>
#include <memory>
#include <string>

#include "platform/forms/message_window.h"

namespace platform {

class TTrayIcon {
public:
    // The icon's window: a hidden top-level window of this class, so that other programs can find it.
    static constexpr const char* kWindowClass = "PlatformTrayIconWindow";
    static constexpr UINT kIconId = 1;
    static constexpr UINT kCallbackMessage = WM_APP + 1;

    TTrayIcon() = default;
    TTrayIcon(const TTrayIcon&) = delete;
    TTrayIcon& operator=(const TTrayIcon&) = delete;
    ~TTrayIcon();

    void SetTip(const std::string& tip);  // at most 63 characters are shown
    void SetIcon(HICON icon);             // not owned; must live while the tray icon is shown
    bool Visible() const { return visible_; }
    bool Show();  // false when the shell refused the icon
    void Hide();

    std::function<void()> OnDblClick;

private:
    bool Handle(UINT message, WPARAM wparam, LPARAM lparam, LRESULT& result);
    bool Notify(DWORD action);

    std::string tip_;
    HICON icon_ = nullptr;
    bool visible_ = false;
    UINT taskbar_created_ = 0;
    std::unique_ptr<TMessageWindow> window_;  // made at the first Show, on the owning thread
};

}  // namespace platform
