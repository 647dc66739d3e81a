/*
 * Puts the system's combo box and list box behind two form controls. The combo box keeps its
 * strings and choice in members, so it can be filled and set before a window exists. HandleCreated
 * copies both into the new window, which is then asked for the current choice. The list box keeps
 * no copy: its entries live in the window alone, so without a handle it reads as empty and changes
 * to it are dropped.
 */
#include "platform/forms/lists.h"

#include <stdexcept>

namespace platform {

TComboBox::TComboBox(TParent parent, std::vector<std::string> items, int index)
    : TControl(parent), items_(std::move(items)), index_(index) {}

HWND TComboBox::CreateWindowFor(HWND parent, int left, int top, int width, int height) {
    // the height is that of the opened list; the closed box takes the font's height
    return CreateWindowExA(0, "COMBOBOX", "", WS_CHILD | WS_VISIBLE | WS_TABSTOP | WS_VSCROLL | CBS_DROPDOWNLIST, left,
                           top, width, height < 200 ? 200 : height, parent, nullptr, GetModuleHandleA(nullptr),
                           nullptr);
}

// The items go in before the choice, since CB_SETCURSEL can only select an entry that is already
// there. The window is made without CBS_SORT, so its indexes match those of items_.
void TComboBox::HandleCreated() {
    for (const std::string& item : items_)
        SendMessageA(Handle(), CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(item.c_str()));
    SetItemIndex(index_);
}

int TComboBox::ItemIndex() const {
    return Handle() ? static_cast<int>(SendMessageA(Handle(), CB_GETCURSEL, 0, 0)) : index_;
}

void TComboBox::SetItemIndex(int index) {
    // Any index out of range becomes -1, which CB_SETCURSEL takes as no selection: with three
    // items 2 stays 2, while 3 becomes -1.
    index_ = index >= 0 && index < static_cast<int>(items_.size()) ? index : -1;
    if (Handle()) SendMessageA(Handle(), CB_SETCURSEL, static_cast<WPARAM>(index_), 0);
}

std::string TComboBox::Text() const {
    int index = ItemIndex();
    return index >= 0 && index < static_cast<int>(items_.size()) ? items_[index] : std::string();
}

void TComboBox::SelectText(const std::string& text) {
    for (size_t i = 0; i < items_.size(); ++i) {
        if (items_[i] == text) {
            SetItemIndex(static_cast<int>(i));
            return;
        }
    }
    SetItemIndex(-1);
}

// Windows sends CBN_SELCHANGE for the user's choice but not for CB_SETCURSEL, so SetItemIndex and
// SelectText do not run OnChange.
void TComboBox::Command(WORD code, WORD) {
    if (code == CBN_SELCHANGE && OnChange) OnChange();
}

HWND TListBox::CreateWindowFor(HWND parent, int left, int top, int width, int height) {
    return CreateWindowExA(
        WS_EX_CLIENTEDGE, "LISTBOX", "",
        WS_CHILD | WS_VISIBLE | WS_TABSTOP | WS_VSCROLL | WS_HSCROLL | LBS_NOINTEGRALHEIGHT | LBS_NOTIFY, left, top,
        width, height, parent, nullptr, GetModuleHandleA(nullptr), nullptr);
}

std::vector<std::string> TListBox::Items() const {
    std::vector<std::string> items;
    size_t n = Count();
    for (size_t i = 0; i < n; ++i) {
        LRESULT length = SendMessageA(Handle(), LB_GETTEXTLEN, i, 0);
        // LB_GETTEXT also writes a terminating null, so "abc" needs a buffer of 4; the resize
        // below cuts it back to the 3 characters copied.
        std::string text(length > 0 ? static_cast<size_t>(length) + 1 : 1, '\0');
        LRESULT got = SendMessageA(Handle(), LB_GETTEXT, i, reinterpret_cast<LPARAM>(&text[0]));
        text.resize(got > 0 ? static_cast<size_t>(got) : 0);
        items.push_back(std::move(text));
    }
    return items;
}

size_t TListBox::Count() const {
    if (!Handle()) return 0;
    LRESULT n = SendMessageA(Handle(), LB_GETCOUNT, 0, 0);
    return n > 0 ? static_cast<size_t>(n) : 0;
}

void TListBox::Clear() {
    if (Handle()) SendMessageA(Handle(), LB_RESETCONTENT, 0, 0);
}

void TListBox::Add(const std::string& item) {
    if (!Handle()) return;
    LRESULT at = SendMessageA(Handle(), LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(item.c_str()));
    if (at == LB_ERR || at == LB_ERRSPACE) throw std::runtime_error("The list is full");
    // a wide entry needs the horizontal scroll bar to be reachable
    HDC dc = GetDC(Handle());
    // A fresh device context carries the system font, so the list's own font is selected to
    // measure the width as drawn. The old font goes back before the context is released.
    HGDIOBJ old = SelectObject(dc, reinterpret_cast<HFONT>(SendMessageA(Handle(), WM_GETFONT, 0, 0)));
    SIZE extent{};
    GetTextExtentPoint32A(dc, item.c_str(), static_cast<int>(item.size()), &extent);
    SelectObject(dc, old);
    ReleaseDC(Handle(), dc);
    // The scroll width only grows here: an entry 292 pixels wide sets it to 300, and a later one
    // of 100 leaves it there.
    if (extent.cx + 8 > SendMessageA(Handle(), LB_GETHORIZONTALEXTENT, 0, 0))
        SendMessageA(Handle(), LB_SETHORIZONTALEXTENT, extent.cx + 8, 0);
}

void TListBox::Delete(int index) {
    if (Handle() && index >= 0) SendMessageA(Handle(), LB_DELETESTRING, index, 0);
}

int TListBox::ItemIndex() const { return Handle() ? static_cast<int>(SendMessageA(Handle(), LB_GETCURSEL, 0, 0)) : -1; }

void TListBox::SetItemIndex(int index) {
    if (Handle()) SendMessageA(Handle(), LB_SETCURSEL, static_cast<WPARAM>(index), 0);
}

RECT TListBox::ItemRect(int index) const {
    RECT rect{};
    if (!Handle() || SendMessageA(Handle(), LB_GETITEMRECT, index, reinterpret_cast<LPARAM>(&rect)) == LB_ERR)
        return RECT{};
    // A null target window means the screen; the rectangle is converted as two points, its top
    // left and bottom right corners.
    MapWindowPoints(Handle(), nullptr, reinterpret_cast<POINT*>(&rect), 2);
    return rect;
}

}  // namespace platform
