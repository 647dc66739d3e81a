#pragma once
// Which nodes of a tree view the screen shows in the selection's colour: read from the pixels, since a node can be
// drawn selected while the tree's state says otherwise.
#include <windows.h>

#include <string>
#include <vector>

#include "platform/forms/tree_view.h"
#include "tests/support/screen_pixels.h"

namespace testsupport {

// The texts of the displayed nodes whose text's place is mostly the colour of a focused selection.
inline std::vector<std::string> DrawnSelected(const platform::TTreeView& view) {
    const TScreenPixels shot = ScreenPixels(view.Handle());
    const RECT& area = shot.area;
    const int width = shot.width, height = shot.height;

    // the rows hold 0x00RRGGBB, a COLORREF 0x00BBGGRR
    const COLORREF wanted = GetSysColor(COLOR_HIGHLIGHT);
    const COLORREF selection = RGB(GetBValue(wanted), GetGValue(wanted), GetRValue(wanted));
    std::vector<std::string> drawn;
    for (platform::TTreeView::TNode node = view.First(); node; node = view.Next(node)) {
        if (!view.IsDisplayed(node)) continue;
        RECT text = view.NodeRect(node);
        OffsetRect(&text, -area.left, -area.top);
        if (text.top < 0 || text.bottom > height || text.left < 0 || text.right > width) continue;  // scrolled away
        long coloured = 0;
        for (int y = text.top; y < text.bottom; ++y)
            for (int x = text.left; x < text.right; ++x) coloured += (shot.At(x, y) & 0xFFFFFF) == selection;
        if (coloured * 2 > static_cast<long>(text.right - text.left) * (text.bottom - text.top))
            drawn.push_back(view.Text(node));
    }
    return drawn;
}

}  // namespace testsupport
