/*
 * Wraps the system's button windows as a push button, a check box and a group of radio buttons.
 * Clicks come back as BN_CLICKED through Command, which brings the stored state up to date before
 * calling OnClick. State set before the window exists is kept in a field and applied in
 * HandleCreated; from then on the window itself is asked.
 */
#include "platform/forms/buttons.h"

namespace platform {

namespace {
HWND ButtonWindow(HWND parent, const std::string& caption, DWORD style, int left, int top, int width, int height,
                  WORD id = 0) {
    return CreateWindowExA(0, "BUTTON", caption.c_str(), WS_CHILD | WS_VISIBLE | WS_TABSTOP | style, left, top, width,
                           height, parent, reinterpret_cast<HMENU>(static_cast<UINT_PTR>(id)),
                           GetModuleHandleA(nullptr), nullptr);
}
}  // namespace

HWND TButton::CreateWindowFor(HWND parent, int left, int top, int width, int height) {
    return ButtonWindow(parent, caption_, BS_PUSHBUTTON, left, top, width, height);
}

void TButton::Command(WORD code, WORD) {
    if (code == BN_CLICKED && OnClick) OnClick();
}

HWND TCheckBox::CreateWindowFor(HWND parent, int left, int top, int width, int height) {
    return ButtonWindow(parent, caption_, BS_AUTOCHECKBOX, left, top, width, height);
}

void TCheckBox::HandleCreated() { SetChecked(checked_); }

bool TCheckBox::Checked() const {
    return Handle() ? SendMessageA(Handle(), BM_GETCHECK, 0, 0) == BST_CHECKED : checked_;
}

void TCheckBox::SetChecked(bool checked) {
    checked_ = checked;
    if (Handle()) SendMessageA(Handle(), BM_SETCHECK, checked ? BST_CHECKED : BST_UNCHECKED, 0);
}

void TCheckBox::Command(WORD code, WORD) {
    if (code != BN_CLICKED) return;
    // An automatic check box has already toggled itself when the click is reported, so its state
    // is read, not inverted.
    checked_ = Checked();
    if (OnClick) OnClick();
}

TRadioGroup::TRadioGroup(TParent parent, std::string caption, std::vector<std::string> items)
    : TGroupBox(parent, std::move(caption)), items_(std::move(items)) {}

void TRadioGroup::HandleCreated() {
    HFONT font = reinterpret_cast<HFONT>(SendMessageA(Handle(), WM_GETFONT, 0, 0));
    for (size_t i = 0; i < items_.size(); ++i) {
        // WS_GROUP on the first button starts the group within which the system clears the other
        // buttons when one is clicked.
        DWORD style = BS_AUTORADIOBUTTON | (i == 0 ? WS_GROUP : 0);
        HWND button = ButtonWindow(Handle(), items_[i], style, 0, 0, 10, 10, static_cast<WORD>(kFirstId + i));
        if (!button) continue;
        // The buttons report to the group's own window; this marks them so that their clicks end
        // up in this object's Command.
        RouteFrom(button);
        SendMessageA(button, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
        buttons_.push_back(button);
    }
    // Layout and selection wait until here because both work on the finished list of buttons.
    Resized();
    SetItemIndex(index_);
}

void TRadioGroup::Resized() {
    RECT area = ClientArea();
    int count = static_cast<int>(buttons_.size());
    if (count == 0) return;
    // Rows share the height evenly, but a button is at most 17 high: 4 items in 100 give rows of
    // 25 with buttons of 17, and 10 items give rows and buttons of 10.
    int row = (area.bottom - area.top) / count;
    for (int i = 0; i < count; ++i)
        MoveWindow(buttons_[i], area.left + 4, area.top + i * row, area.right - area.left - 8, row > 17 ? 17 : row,
                   TRUE);
}

int TRadioGroup::ItemIndex() const {
    for (size_t i = 0; i < buttons_.size(); ++i)
        if (SendMessageA(buttons_[i], BM_GETCHECK, 0, 0) == BST_CHECKED) return static_cast<int>(i);
    // With no buttons yet, the stored index answers; with buttons, none checked means -1.
    return buttons_.empty() ? index_ : -1;
}

void TRadioGroup::SetItemIndex(int index) {
    // An index out of range clears the choice: with 3 items, 3 becomes -1.
    index_ = index >= 0 && index < static_cast<int>(items_.size()) ? index : -1;
    for (size_t i = 0; i < buttons_.size(); ++i)
        SendMessageA(buttons_[i], BM_SETCHECK, static_cast<int>(i) == index_ ? BST_CHECKED : BST_UNCHECKED, 0);
}

void TRadioGroup::Command(WORD code, WORD id) {
    // Identifiers run from kFirstId, so 3 items use 100 to 102; others are ignored.
    if (code != BN_CLICKED || id < kFirstId || static_cast<size_t>(id - kFirstId) >= items_.size()) return;
    index_ = ItemIndex();
    if (OnClick) OnClick();
}

}  // namespace platform
