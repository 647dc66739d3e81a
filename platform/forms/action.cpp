/*
 * Matches a pressed key with its modifiers against the shortcuts of a form's actions and runs the
 * action found. An action enters its list when constructed, and the list registers with its form
 * until destroyed. Lists keep plain pointers, so an action must live as long as its list is
 * searched.
 */
#include "platform/forms/action.h"

#include "platform/forms/form.h"

namespace platform {

TShortCut TShortCut::Pressed(UINT key) {
    // The high bit means held down; the low bit is only the toggle state.
    auto down = [](int vk) { return (GetKeyState(vk) & 0x8000) != 0; };
    return TShortCut{key, down(VK_CONTROL), down(VK_SHIFT), down(VK_MENU)};
}

std::string TShortCut::Text() const {
    if (key == 0) return std::string();
    std::string text;
    if (ctrl) text += "Ctrl+";
    if (shift) text += "Shift+";
    if (alt) text += "Alt+";
    // Virtual key codes of letters and digits equal their ASCII codes.
    if ((key >= 'A' && key <= 'Z') || (key >= '0' && key <= '9')) {
        text += static_cast<char>(key);
    } else {
        char name[32] = {};
        UINT scan = MapVirtualKeyA(key, MAPVK_VK_TO_VSC);
        // The scan code is expected in bits 16 to 23, as in a key message's lParam.
        if (GetKeyNameTextA(static_cast<LONG>(scan << 16), name, sizeof name) > 0) text += name;
    }
    return text;
}

TAction::TAction(TActionList& list, std::string caption, TShortCut shortcut, std::string hint)
    : caption_(std::move(caption)), shortcut_(shortcut), hint_(std::move(hint)) {
    list.actions_.push_back(this);
}

void TAction::Execute() {
    if (OnExecute) OnExecute();
}

TActionList::TActionList(TForm& form) : form_(form) { form_.AddActionList(this); }

TActionList::~TActionList() { form_.RemoveActionList(this); }

bool TActionList::ExecuteShortCut(const TShortCut& pressed) {
    if (pressed.key == 0) return false;
    for (TAction* action : actions_) {
        // The first match in construction order wins.
        if (action->ShortCut().key != 0 && action->ShortCut() == pressed) {
            action->Execute();
            return true;
        }
    }
    return false;
}

}  // namespace platform
