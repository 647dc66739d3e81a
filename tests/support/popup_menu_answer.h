#pragma once
// Answers the next popup menu of this process from another thread, as a user does: clicks one of its items, or
// closes it with Escape. The menu's own loop runs on the window's thread meanwhile.
#include <windows.h>

#include <atomic>
#include <thread>

#include "tests/support/desktop_input.h"

namespace testsupport {

class TPopupMenuAnswer {
public:
    static constexpr int kClose = -1;

    // item: the index of the item to click (separators count), or kClose.
    explicit TPopupMenuAnswer(int item) : thread_([this, item] { Run(item); }) {}
    ~TPopupMenuAnswer() { thread_.join(); }
    TPopupMenuAnswer(const TPopupMenuAnswer&) = delete;
    TPopupMenuAnswer& operator=(const TPopupMenuAnswer&) = delete;

    // The menu was shown and has gone.
    bool Answered() const { return answered_; }

private:
    void Run(int item) {
        HWND menu = nullptr;
        for (int i = 0; i < 500 && !menu; ++i) {
            menu = ShownWindowOf(GetCurrentProcessId(), "#32768", "");
            if (!menu) Sleep(20);
        }
        if (!menu) return;
        Sleep(200);  // a menu just shown may not take the first input
        if (item == kClose) {
            PressKeys({VK_ESCAPE});
        } else {
            auto handle = reinterpret_cast<HMENU>(SendMessageA(menu, MN_GETHMENU, 0, 0));
            RECT rect{};
            if (!GetMenuItemRect(nullptr, handle, static_cast<UINT>(item), &rect)) {
                PressKeys({VK_ESCAPE});  // no test hangs on the menu
                return;
            }
            Click(Centre(rect));
        }
        for (int i = 0; i < 250 && IsWindowVisible(menu); ++i) Sleep(20);
        answered_ = !IsWindowVisible(menu);
    }

    std::atomic<bool> answered_{false};
    std::thread thread_;
};

}  // namespace testsupport
