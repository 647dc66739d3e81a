#pragma once
// A popup menu of this process answered from another thread, while the window's thread runs the menu's loop: the
// item with that text clicked with the mouse, or the menu closed with Escape.
#include <windows.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/desktop_input.h"

namespace configuratortest {

class TPopupChoice {
public:
    // An empty item closes the menu without a choice.
    explicit TPopupChoice(std::string item) : item_(std::move(item)), thread_([this] { Run(); }) {}
    ~TPopupChoice() { thread_.join(); }
    bool Done() const { return done_; }
    // The item texts the menu showed, "-" for a separator.
    const std::vector<std::string>& Items() const { return items_; }

private:
    void Run() {
        HWND menuWindow = nullptr;
        for (int i = 0; i < 1500 && !menuWindow; ++i) {
            menuWindow = testsupport::ShownWindowOf(GetCurrentProcessId(), "#32768", "");
            if (!menuWindow) Sleep(20);
        }
        if (!menuWindow) return;
        Sleep(200);  // a menu just shown may not take the first input
        auto menu = reinterpret_cast<HMENU>(SendMessageA(menuWindow, MN_GETHMENU, 0, 0));
        int chosen = -1;
        for (int i = 0; menu && i < GetMenuItemCount(menu); ++i) {
            char text[128] = {};
            GetMenuStringA(menu, static_cast<UINT>(i), text, sizeof text, MF_BYPOSITION);
            items_.push_back(text[0] ? text : "-");
            if (!item_.empty() && item_ == text) chosen = i;
        }
        RECT rect{};
        if (chosen >= 0 && GetMenuItemRect(nullptr, menu, static_cast<UINT>(chosen), &rect)) {
            testsupport::Click(testsupport::Centre(rect));
        } else {
            testsupport::PressKeys({VK_ESCAPE});
        }
        for (int i = 0; i < 500 && IsWindow(menuWindow) && IsWindowVisible(menuWindow); ++i) Sleep(20);
        done_ = !IsWindow(menuWindow) || !IsWindowVisible(menuWindow);
    }

    std::string item_;
    std::vector<std::string> items_;
    std::atomic<bool> done_{false};
    std::thread thread_;
};

}  // namespace configuratortest
