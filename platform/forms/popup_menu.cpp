/*
 * Builds a system menu from the stored items each time it is shown, waits for the user's choice
 * and executes the matching action. The menu handle lives only as long as that one call.
 */
#include "platform/forms/popup_menu.h"

#include "platform/win/unique_resource.h"

namespace platform {

namespace {
struct TMenuTraits {
    using Type = HMENU;
    static HMENU Invalid() { return nullptr; }
    static void Close(HMENU h) { DestroyMenu(h); }
};
}  // namespace

void TPopupMenu::AddItem(TAction& action, std::string caption) { items_.push_back(TItem{&action, std::move(caption)}); }

void TPopupMenu::AddSeparator() { items_.push_back(TItem{nullptr, std::string()}); }

std::string TPopupMenu::ItemText(const TItem& item) {
    std::string shortcut = item.action ? item.action->ShortCut().Text() : std::string();
    // The tab character makes the menu set the shortcut in a column of its own.
    return shortcut.empty() ? item.caption : item.caption + "\t" + shortcut;
}

void TPopupMenu::Popup(HWND owner, POINT screen) {
    TUniqueResource<TMenuTraits> menu(CreatePopupMenu());
    if (!menu) return;
    for (size_t i = 0; i < items_.size(); ++i) {
        if (!items_[i].action) {
            AppendMenuA(menu.get(), MF_SEPARATOR, 0, nullptr);
            continue;
        }
        std::string text = ItemText(items_[i]);
        // Ids start at 1 because TrackPopupMenu returns 0 when nothing is chosen. Separators use
        // up a number too, so id 3 is items_[2].
        AppendMenuA(menu.get(), MF_STRING, i + 1, text.c_str());
    }
    // the menu needs its owner in the foreground to close when the user clicks elsewhere
    SetForegroundWindow(owner);
    UINT chosen = TrackPopupMenu(menu.get(), TPM_RETURNCMD | TPM_RIGHTBUTTON | TPM_NONOTIFY, screen.x, screen.y, 0,
                                 owner, nullptr);
    // An empty message makes the owner's queue turn once more, which a menu shown from a tray icon
    // needs to close properly.
    PostMessageA(owner, WM_NULL, 0, 0);
    if (chosen >= 1 && chosen <= items_.size() && items_[chosen - 1].action) items_[chosen - 1].action->Execute();
}

}  // namespace platform
