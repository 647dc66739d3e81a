#pragma once
// A window's place on the screen, or any place of it, as the screen shows it, pixel by pixel.
#include <windows.h>

#include <cstdint>
#include <utility>
#include <vector>

namespace testsupport {

struct TScreenPixels {
    RECT area{};  // the place on the screen
    int width = 0, height = 0;
    std::vector<uint32_t> pixels;  // 0x00RRGGBB, top row first; empty when nothing could be read

    uint32_t At(int x, int y) const { return pixels[static_cast<size_t>(y) * width + x]; }
};

// A place of the screen, in screen coordinates.
inline TScreenPixels ScreenPixels(const RECT& area) {
    TScreenPixels shot;
    shot.area = area;
    const int width = area.right - area.left, height = area.bottom - area.top;
    if (width <= 0 || height <= 0) return shot;
    std::vector<uint32_t> pixels(static_cast<size_t>(width) * height);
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
    int rows =
        GetDIBits(memory, bitmap, 0, height, pixels.data(), reinterpret_cast<BITMAPINFO*>(&info), DIB_RGB_COLORS);
    DeleteObject(bitmap);
    DeleteDC(memory);
    ReleaseDC(nullptr, screen);
    if (rows != height) return shot;
    shot.width = width;
    shot.height = height;
    shot.pixels = std::move(pixels);
    return shot;
}

inline TScreenPixels ScreenPixels(HWND window) {
    RECT area{};
    if (!GetWindowRect(window, &area)) return TScreenPixels{};
    return ScreenPixels(area);
}

}  // namespace testsupport
