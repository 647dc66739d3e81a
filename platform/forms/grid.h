#pragma once
// A string grid over the system's list view in report mode: row 0 is the fixed header row, rows 1 and on are the
// data rows, shown one per line, whole rows selected, columns resizable by the user. The texts live here and the
// view asks for the rows it draws, so a grid of many rows costs no window work per row.
#include <functional>
#include <string>
#include <vector>

#include "platform/forms/control.h"
#include "platform/forms/image_list.h"

namespace platform {

class TGrid : public TControl {
public:
    using TControl::TControl;

    // Column widths in pixels; before the form is created.
    void SetColumns(std::vector<int> widths);
    void SetRowHeight(int pixels) { row_height_ = pixels; }
    int ColCount() const { return static_cast<int>(widths_.size()); }
    int ColWidth(int col) const;

    // Rows including the header row; at least 2, so there is always one data row.
    int RowCount() const { return static_cast<int>(cells_.size()); }
    void SetRowCount(int rows);
    // Empty text outside the grid; a text set outside is dropped.
    std::string Cell(int col, int row) const;
    void SetCell(int col, int row, const std::string& text);

    // The selected data row, or -1.
    int Row() const;
    void SetRow(int row);

    std::function<void(int col, int row)> OnSelectCell;
    std::function<void()> OnDblClick;

    // The screen rectangle of a data row's cell, for tests and menus.
    RECT CellRect(int col, int row) const;

protected:
    HWND CreateWindowFor(HWND parent, int left, int top, int width, int height) override;
    void HandleCreated() override;
    bool Notify(NMHDR& header, LRESULT& result) override;

private:
    void Refresh();

    std::vector<int> widths_;
    int row_height_ = 16;
    std::vector<std::vector<std::string>> cells_{2};
    TImageList row_height_images_;  // an empty small image gives the lines their height
};

}  // namespace platform
