/*
 * Keeps the grid's texts in cells_ and shows them through a virtual list view that holds only a
 * row count. Grid rows count from the header at 0 while view items count from the first data row,
 * so each crossing adds or takes 1. When the view draws, it asks through Notify, which answers
 * from cells_; changing data therefore needs only a repaint. Header texts are the exception, as
 * the view keeps its own copy of them.
 */
#include "platform/forms/grid.h"

#include <commctrl.h>

#include <cstring>

namespace platform {

void TGrid::SetColumns(std::vector<int> widths) {
    widths_ = std::move(widths);
    // Each row holds exactly one text per column; Cell and SetCell check only against the column
    // count and rely on this.
    for (auto& row : cells_) row.resize(widths_.size());
}

int TGrid::ColWidth(int col) const {
    if (col < 0 || col >= ColCount()) return 0;
    // The user can drag columns wider or narrower, so once the view exists its width counts and
    // not widths_.
    if (!Handle()) return widths_[col];
    return static_cast<int>(SendMessageA(Handle(), LVM_GETCOLUMNWIDTH, col, 0));
}

void TGrid::SetRowCount(int rows) {
    if (rows < 2) rows = 2;
    // Rows that remain keep their texts, and new rows get an empty text per column.
    cells_.resize(static_cast<size_t>(rows), std::vector<std::string>(widths_.size()));
    // The header is no item of the view: 10 rows make 9 items. The flag keeps the scroll position.
    if (Handle()) SendMessageA(Handle(), LVM_SETITEMCOUNT, rows - 1, LVSICF_NOSCROLL);
    Refresh();
}

std::string TGrid::Cell(int col, int row) const {
    if (row < 0 || row >= RowCount() || col < 0 || col >= ColCount()) return std::string();
    return cells_[row][col];
}

void TGrid::SetCell(int col, int row, const std::string& text) {
    if (row < 0 || row >= RowCount() || col < 0 || col >= ColCount()) return;
    cells_[row][col] = text;
    if (!Handle()) return;
    // A header text must be sent to the view's column; a data text is fetched at the next repaint.
    if (row == 0) {
        LVCOLUMNA column{};
        column.mask = LVCF_TEXT;
        column.pszText = const_cast<char*>(cells_[0][col].c_str());
        SendMessageA(Handle(), LVM_SETCOLUMNA, col, reinterpret_cast<LPARAM>(&column));
    } else {
        Refresh();
    }
}

int TGrid::Row() const {
    if (!Handle()) return -1;
    // Searching from -1 includes the first item; item 0 is grid row 1.
    int item = static_cast<int>(SendMessageA(Handle(), LVM_GETNEXTITEM, static_cast<WPARAM>(-1), LVNI_SELECTED));
    return item < 0 ? -1 : item + 1;
}

void TGrid::SetRow(int row) {
    if (!Handle() || row < 1 || row >= RowCount()) return;
    LVITEMA item{};
    // The mask names the bits to change and the state gives their values. Moving the focus along
    // makes the arrow keys go on from this row.
    item.stateMask = LVIS_SELECTED | LVIS_FOCUSED;
    item.state = LVIS_SELECTED | LVIS_FOCUSED;
    SendMessageA(Handle(), LVM_SETITEMSTATE, row - 1, reinterpret_cast<LPARAM>(&item));
    SendMessageA(Handle(), LVM_ENSUREVISIBLE, row - 1, FALSE);
}

RECT TGrid::CellRect(int col, int row) const {
    RECT rect{};
    if (!Handle() || row < 1 || row >= RowCount()) return rect;
    // The message takes its input in the same rectangle it fills: the column in top, the wanted
    // part in left.
    rect.top = col;
    rect.left = LVIR_BOUNDS;
    SendMessageA(Handle(), LVM_GETSUBITEMRECT, row - 1, reinterpret_cast<LPARAM>(&rect));
    if (col == 0 && ColCount() > 1) rect.right = rect.left + ColWidth(0);  // column 0 reports the whole row
    // A null target window means screen coordinates, and the rectangle is converted as its 2
    // corner points.
    MapWindowPoints(Handle(), nullptr, reinterpret_cast<POINT*>(&rect), 2);
    return rect;
}

HWND TGrid::CreateWindowFor(HWND parent, int left, int top, int width, int height) {
    // LVS_OWNERDATA makes the view ask for texts instead of storing them.
    DWORD style = WS_CHILD | WS_VISIBLE | WS_TABSTOP | WS_CLIPSIBLINGS | LVS_REPORT | LVS_OWNERDATA | LVS_SINGLESEL |
                  LVS_SHOWSELALWAYS;
    return CreateWindowExA(WS_EX_CLIENTEDGE, WC_LISTVIEWA, "", style, left, top, width, height, parent, nullptr,
                           GetModuleHandleA(nullptr), nullptr);
}

void TGrid::HandleCreated() {
    HWND view = Handle();
    SendMessageA(view, LVM_SETEXTENDEDLISTVIEWSTYLE, LVS_EX_FULLROWSELECT | LVS_EX_GRIDLINES,
                 LVS_EX_FULLROWSELECT | LVS_EX_GRIDLINES);
    // In report mode a line is at least as high as the small images, so a list 1 pixel wide sets
    // the height without any picture.
    row_height_images_.SetSize(1, row_height_);
    SendMessageA(view, LVM_SETIMAGELIST, LVSIL_SMALL, reinterpret_cast<LPARAM>(row_height_images_.Handle()));
    for (int col = 0; col < ColCount(); ++col) {
        LVCOLUMNA column{};
        column.mask = LVCF_TEXT | LVCF_WIDTH | LVCF_SUBITEM;
        column.cx = widths_[col];
        column.iSubItem = col;
        column.pszText = const_cast<char*>(cells_[0][col].c_str());
        SendMessageA(view, LVM_INSERTCOLUMNA, col, reinterpret_cast<LPARAM>(&column));
    }
    SendMessageA(view, LVM_SETITEMCOUNT, RowCount() - 1, LVSICF_NOSCROLL);
}

void TGrid::Refresh() {
    // a hidden grid is drawn whole when it shows again
    if (Handle() && IsWindowVisible(Handle())) InvalidateRect(Handle(), nullptr, FALSE);
}

bool TGrid::Notify(NMHDR& header, LRESULT& result) {
    switch (header.code) {
    case LVN_GETDISPINFOA: {
        auto& info = reinterpret_cast<NMLVDISPINFOA&>(header);
        int row = info.item.iItem + 1;
        if ((info.item.mask & LVIF_TEXT) && info.item.pszText && info.item.cchTextMax > 0) {
            std::string text = Cell(info.item.iSubItem, row);
            // Cuts the text to the view's buffer and leaves room for the closing zero: a buffer of
            // 260 takes at most 259 characters.
            size_t n =
                text.size() < static_cast<size_t>(info.item.cchTextMax - 1) ? text.size() : info.item.cchTextMax - 1;
            std::memcpy(info.item.pszText, text.data(), n);
            info.item.pszText[n] = '\0';
        }
        if (info.item.mask & LVIF_IMAGE) info.item.iImage = -1;
        result = 0;
        return true;
    }
    case LVN_ITEMCHANGED: {
        auto& change = reinterpret_cast<NMLISTVIEW&>(header);
        // Moving the selection reports both the row left and the row entered; only the change to
        // selected counts, so the callback runs once. An item of -1 stands for all items and is
        // skipped.
        if (change.iItem >= 0 && (change.uNewState & LVIS_SELECTED) && !(change.uOldState & LVIS_SELECTED) &&
            OnSelectCell)
            OnSelectCell(change.iSubItem, change.iItem + 1);
        result = 0;
        return true;
    }
    case NM_DBLCLK:
        if (OnDblClick) OnDblClick();
        result = 0;
        return true;
    default: return false;
    }
}

}  // namespace platform
