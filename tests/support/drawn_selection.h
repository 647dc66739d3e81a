#pragma once
// Which nodes of a tree view the screen shows in the selection's colour: read from the pixels, since a node can be
// drawn selected while the tree's state says otherwise.
#include <windows.h>

#include <string>
#include <vector>

#include "platform/forms/tree_view.h"

namespace testsupport {

// The texts of the displayed nodes whose text's place is mostly the colour of a focused selection.
inline std::vector<std::string> DrawnSelected(const platform::TTreeView& view) {
    RECT area{};
    GetWindowRect(view.Handle(), &area);
    const int width = area.right - area.left, height = area.bottom - area.top;
    std::vector<COLORREF> pixels(static_cast<size_t>(width) * height);
    HDC screen = GetDC(nullptr);
    HDC memory = CreateCompatibleDC(screen);
    HBITMAP bitmap = CreateCompatibleBitmap(screen, width, height);
    HGDIOBJ old = SelectObject(memory, bitmap);
    BitBlt(memory, 0, 0, width, height, screen, area.left, area.top, SRCCOPY);
    SelectObject(memory, old);
    BITMAPINFOHEADER info{};
    info.biSize = sizeof info;
    info.biWidth = width;
    info.biHeight = -height;  // top row first
    info.biPlanes = 1;
    info.biBitCount = 32;
    info.biCompression = BI_RGB;
    GetDIBits(memory, bitmap, 0, height, pixels.data(), reinterpret_cast<BITMAPINFO*>(&info), DIB_RGB_COLORS);
    DeleteObject(bitmap);
    DeleteDC(memory);
    ReleaseDC(nullptr, screen);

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
            for (int x = text.left; x < text.right; ++x)
                coloured += (pixels[static_cast<size_t>(y) * width + x] & 0xFFFFFF) == selection;
        if (coloured * 2 > static_cast<long>(text.right - text.left) * (text.bottom - text.top))
            drawn.push_back(view.Text(node));
    }
    return drawn;
}

}  // namespace testsupport
