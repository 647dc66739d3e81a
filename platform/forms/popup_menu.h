#pragma once
// A context menu of actions, each item with a caption of its own and its action's shortcut.
#include <windows.h>

#include <string>
#include <vector>

#include "platform/forms/action.h"

namespace platform {

class TPopupMenu {
public:
    TPopupMenu() = default;
    TPopupMenu(const TPopupMenu&) = delete;
    TPopupMenu& operator=(const TPopupMenu&) = delete;

    void AddItem(TAction& action, std::string caption);
    void AddSeparator();

    struct TItem {
        TAction* action;  // null for a separator
        std::string caption;
    };
    const std::vector<TItem>& Items() const { return items_; }
    // What an item shows: its caption and, after a tab, the shortcut.
    static std::string ItemText(const TItem& item);

    // Shows the menu at a screen point, owned by the window, and runs the chosen item's action.
    void Popup(HWND owner, POINT screen);

private:
    std::vector<TItem> items_;
};

}  // namespace platform
