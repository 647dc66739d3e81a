/*
 * Lays sheets over a system tab control and keeps the selected tab and the visible sheet in step.
 * Each sheet enters itself in sheets_ when constructed, and HandleCreated makes one tab per sheet
 * in that order, so an index means the same in both. A user's click arrives through Notify and a
 * call from the program through SetActivePage; both end in ShowOnly.
 */
#include "platform/forms/page_control.h"

#include <commctrl.h>

#include "platform/forms/form.h"

namespace platform {

HWND TPageControl::CreateWindowFor(HWND parent, int left, int top, int width, int height) {
    return CreateWindowExA(WS_EX_CONTROLPARENT, kControlClass, "", WS_CHILD | WS_VISIBLE | WS_CLIPCHILDREN, left, top,
                           width, height, parent, nullptr, GetModuleHandleA(nullptr), nullptr);
}

void TPageControl::HandleCreated() {
    // The tab position is read only here, so SetTabsAtBottom has to be called before the window is
    // created.
    DWORD style = WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS | WS_TABSTOP | (bottom_ ? TCS_BOTTOM : 0);
    RECT client{};
    GetClientRect(Handle(), &client);
    tab_ = CreateWindowExA(0, WC_TABCONTROLA, "", style, 0, 0, client.right, client.bottom, Handle(), nullptr,
                           GetModuleHandleA(nullptr), nullptr);
    if (!tab_) return;
    RouteFrom(tab_);
    SendMessageA(tab_, WM_SETFONT, reinterpret_cast<WPARAM>(font_), FALSE);
    for (size_t i = 0; i < sheets_.size(); ++i) {
        TCITEMA item{};
        item.mask = TCIF_TEXT;
        item.pszText = const_cast<char*>(sheets_[i]->Caption().c_str());
        SendMessageA(tab_, TCM_INSERTITEMA, i, reinterpret_cast<LPARAM>(&item));
    }
    // A page chosen before the window existed is kept; otherwise the first sheet becomes the
    // active one.
    if (!active_ && !sheets_.empty()) active_ = sheets_.front();
    if (active_) SendMessageA(tab_, TCM_SETCURSEL, IndexOf(*active_), 0);
}

RECT TPageControl::ClientArea() const {
    RECT area = TControl::ClientArea();
    // With FALSE the message turns the control's whole rectangle into its display area, leaving
    // out the strip of tabs.
    if (tab_) SendMessageA(tab_, TCM_ADJUSTRECT, FALSE, reinterpret_cast<LPARAM>(&area));
    return area;
}

void TPageControl::Resized() {
    // the sheets lie over the tab control's display area, so it stays at the bottom of the order
    if (tab_) SetWindowPos(tab_, HWND_BOTTOM, 0, 0, Width(), Height(), SWP_NOACTIVATE);
}

bool TPageControl::WindowMessage(UINT message, WPARAM wparam, LPARAM lparam, LRESULT& result) {
    if (message == WM_SETFONT) {
        // The font is remembered as well as passed on, because it may come before the tab control
        // exists; HandleCreated then applies it.
        font_ = reinterpret_cast<HFONT>(wparam);
        if (tab_) SendMessageA(tab_, WM_SETFONT, wparam, lparam);
        result = 0;
        return true;
    }
    return TControl::WindowMessage(message, wparam, lparam, result);
}

bool TPageControl::Notify(NMHDR& header, LRESULT& result) {
    if (header.hwndFrom != tab_ || header.code != static_cast<UINT>(TCN_SELCHANGE)) return false;
    // The notification comes after the tab control has changed its selection, so this reads the
    // new tab.
    int index = static_cast<int>(SendMessageA(tab_, TCM_GETCURSEL, 0, 0));
    if (index >= 0 && index < static_cast<int>(sheets_.size())) ShowOnly(sheets_[index]);
    if (OnChange) OnChange();
    result = 0;
    return true;
}

void TPageControl::SetActivePage(TTabSheet& sheet) {
    // TCM_SETCURSEL sends no TCN_SELCHANGE, so the sheet has to be switched here, and OnChange
    // does not run.
    if (tab_) SendMessageA(tab_, TCM_SETCURSEL, IndexOf(sheet), 0);
    ShowOnly(&sheet);
}

RECT TPageControl::TabRect(const TTabSheet& sheet) const {
    RECT rect{};
    if (!tab_) return rect;
    SendMessageA(tab_, TCM_GETITEMRECT, IndexOf(sheet), reinterpret_cast<LPARAM>(&rect));
    MapWindowPoints(tab_, nullptr, reinterpret_cast<POINT*>(&rect), 2);
    return rect;
}

int TPageControl::IndexOf(const TTabSheet& sheet) const {
    for (size_t i = 0; i < sheets_.size(); ++i)
        if (sheets_[i] == &sheet) return static_cast<int>(i);
    return -1;
}

void TPageControl::ShowOnly(TTabSheet* sheet) {
    active_ = sheet;
    for (TTabSheet* s : sheets_)
        if (s != sheet) s->SetVisible(false);
    sheet->SetVisible(true);
    // The sheet and the tab control are siblings in the same window, so the sheet must be on top
    // to be seen.
    if (sheet->Handle()) SetWindowPos(sheet->Handle(), HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
}

TTabSheet::TTabSheet(TPageControl& pages, std::string caption)
    : TControl(TParent(pages)), caption_(std::move(caption)) {
    SetAlign(TAlign::Client);
    // This must come before the sheet is added: the list is empty only for the first sheet, which
    // is the one that starts visible. The list holds plain pointers and does not own the sheets.
    SetVisible(pages.sheets_.empty());
    pages.sheets_.push_back(this);
}

HWND TTabSheet::CreateWindowFor(HWND parent, int left, int top, int width, int height) {
    // WS_VISIBLE is left out, unlike for the page control, since only one sheet is to show at a
    // time.
    return CreateWindowExA(WS_EX_CONTROLPARENT, kControlClass, "", WS_CHILD | WS_CLIPSIBLINGS | WS_CLIPCHILDREN, left,
                           top, width, height, parent, nullptr, GetModuleHandleA(nullptr), nullptr);
}

}  // namespace platform
