/*
 * Shows a row of buttons in the system's toolbar and ties each one to an action. The buttons are
 * collected first and handed to the window in one go when it is created. Each gets a command id
 * made from its index, and ActionOf turns that id back into the action, both for clicks in Command
 * and for tooltip texts in Notify.
 */
#include "platform/forms/tool_bar.h"

#include <commctrl.h>

#include <cstring>
#include <cwchar>

namespace platform {

void TToolBar::AddButton(TAction& action, std::string caption, int image) {
    buttons_.push_back(TButton{&action, std::move(caption), image});
}

HWND TToolBar::CreateWindowFor(HWND parent, int left, int top, int width, int height) {
    DWORD style = WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS | TBSTYLE_FLAT | TBSTYLE_LIST | TBSTYLE_TOOLTIPS |
                  CCS_NORESIZE | CCS_NOPARENTALIGN | CCS_NODIVIDER;
    return CreateWindowExA(0, TOOLBARCLASSNAMEA, "", style, left, top, width, height, parent, nullptr,
                           GetModuleHandleA(nullptr), nullptr);
}

void TToolBar::HandleCreated() {
    HWND bar = Handle();
    // The toolbar has to know the size of the button structure before any button is added.
    SendMessageA(bar, TB_BUTTONSTRUCTSIZE, sizeof(TBBUTTON), 0);
    SendMessageA(bar, TB_SETPADDING, 0, MAKELPARAM(4, 6));  // room for every caption in one row
    if (images_ && images_->Handle())
        SendMessageA(bar, TB_SETIMAGELIST, 0, reinterpret_cast<LPARAM>(images_->Handle()));
    HWND tips = reinterpret_cast<HWND>(SendMessageA(bar, TB_GETTOOLTIPS, 0, 0));
    if (tips) RouteFrom(tips);
    std::vector<TBBUTTON> added(buttons_.size());
    for (size_t i = 0; i < buttons_.size(); ++i) {
        TBBUTTON& b = added[i];
        b.iBitmap = buttons_[i].image;
        // The third button, index 2, gets id 102.
        b.idCommand = kFirstId + static_cast<int>(i);
        b.fsState = TBSTATE_ENABLED;
        b.fsStyle = BTNS_BUTTON | BTNS_AUTOSIZE;
        b.iString = reinterpret_cast<INT_PTR>(buttons_[i].caption.c_str());
    }
    if (!added.empty()) SendMessageA(bar, TB_ADDBUTTONSA, added.size(), reinterpret_cast<LPARAM>(added.data()));
    SendMessageA(bar, TB_AUTOSIZE, 0, 0);
}

RECT TToolBar::ButtonRect(size_t index) const {
    RECT rect{};
    if (!Handle()) return rect;
    // This message takes the button's index, not its command id.
    SendMessageA(Handle(), TB_GETITEMRECT, index, reinterpret_cast<LPARAM>(&rect));
    MapWindowPoints(Handle(), nullptr, reinterpret_cast<POINT*>(&rect), 2);
    return rect;
}

TAction* TToolBar::ActionOf(UINT_PTR id) const {
    // The lower bound is tested first, as the subtraction would wrap round for a smaller id. With
    // three buttons, 102 gives index 2 and 103 gives null.
    if (id < kFirstId || id - kFirstId >= buttons_.size()) return nullptr;
    return buttons_[id - kFirstId].action;
}

void TToolBar::Command(WORD code, WORD id) {
    if (TAction* action = ActionOf(id)) action->Execute();
}

bool TToolBar::Notify(NMHDR& header, LRESULT& result) {
    // the tooltip asks for its text either way round, depending on how the two windows were made
    switch (header.code) {
    case TTN_GETDISPINFOA: {
        auto& info = reinterpret_cast<NMTTDISPINFOA&>(header);
        TAction* action = ActionOf(header.idFrom);
        info.hinst = nullptr;
        // Only a pointer is handed over and the tooltip reads it after this returns, so it must
        // not point into a local copy.
        info.lpszText = const_cast<char*>(action ? action->Hint().c_str() : "");
        result = 0;
        return true;
    }
    case TTN_GETDISPINFOW: {
        auto& info = reinterpret_cast<NMTTDISPINFOW&>(header);
        TAction* action = ActionOf(header.idFrom);
        info.hinst = nullptr;
        info.szText[0] = L'\0';
        if (action) {
            const std::string& hint = action->Hint();
            // The length -1 converts the terminating null as well. A hint too long for the buffer
            // makes the call fail without a sure terminator, so the last place is set to null
            // below.
            MultiByteToWideChar(CP_ACP, 0, hint.c_str(), -1, info.szText, sizeof info.szText / sizeof info.szText[0]);
            info.szText[sizeof info.szText / sizeof info.szText[0] - 1] = L'\0';
        }
        info.lpszText = info.szText;
        result = 0;
        return true;
    }
    case TBN_GETINFOTIPA: {
        auto& tip = reinterpret_cast<NMTBGETINFOTIPA&>(header);
        // The item here is the button's command id, not its index, so it goes through ActionOf
        // too.
        TAction* action = ActionOf(static_cast<UINT_PTR>(tip.iItem));
        if (tip.pszText && tip.cchTextMax > 0) {
            std::string hint = action ? action->Hint() : std::string();
            // One place is kept for the null: with room for 10, a hint of 14 characters is cut to
            // 9 and the null goes to index 9.
            size_t n = hint.size() < static_cast<size_t>(tip.cchTextMax - 1) ? hint.size() : tip.cchTextMax - 1;
            std::memcpy(tip.pszText, hint.data(), n);
            tip.pszText[n] = '\0';
        }
        result = 0;
        return true;
    }
    case TBN_GETINFOTIPW: {
        auto& tip = reinterpret_cast<NMTBGETINFOTIPW&>(header);
        TAction* action = ActionOf(static_cast<UINT_PTR>(tip.iItem));
        if (tip.pszText && tip.cchTextMax > 0) {
            // Leaves an empty tooltip text when the id belongs to no button.
            tip.pszText[0] = L'\0';
            if (action) MultiByteToWideChar(CP_ACP, 0, action->Hint().c_str(), -1, tip.pszText, tip.cchTextMax);
            tip.pszText[tip.cchTextMax - 1] = L'\0';
        }
        result = 0;
        return true;
    }
    default: return false;
    }
}

}  // namespace platform
