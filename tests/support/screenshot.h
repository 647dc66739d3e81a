#pragma once
// A window's picture as the screen shows it, written as a 24-bit BMP file.
#include <windows.h>

#include <fstream>
#include <string>
#include <vector>

#include "tests/support/screen_pixels.h"

namespace testsupport {

// True when the file was written.
inline bool WriteScreenshot(HWND window, const std::string& path) {
    const TScreenPixels shot = ScreenPixels(window);
    if (shot.pixels.empty()) return false;
    BITMAPINFOHEADER info{};
    info.biSize = sizeof info;
    info.biWidth = shot.width;
    info.biHeight = shot.height;  // bottom row first, as BMP files keep it
    info.biPlanes = 1;
    info.biBitCount = 24;
    info.biCompression = BI_RGB;
    const size_t stride = (static_cast<size_t>(shot.width) * 3 + 3) & ~static_cast<size_t>(3);
    std::vector<char> pixels(stride * shot.height);
    info.biSizeImage = static_cast<DWORD>(pixels.size());
    for (int y = 0; y < shot.height; ++y) {
        char* row = &pixels[stride * (shot.height - 1 - y)];
        for (int x = 0; x < shot.width; ++x) {
            const uint32_t rgb = shot.At(x, y);
            row[3 * x] = static_cast<char>(rgb & 0xFF);  // blue, green, red
            row[3 * x + 1] = static_cast<char>((rgb >> 8) & 0xFF);
            row[3 * x + 2] = static_cast<char>((rgb >> 16) & 0xFF);
        }
    }
    BITMAPFILEHEADER file{};
    file.bfType = 0x4D42;
    file.bfOffBits = sizeof file + sizeof info;
    file.bfSize = static_cast<DWORD>(file.bfOffBits + pixels.size());
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(&file), sizeof file);
    out.write(reinterpret_cast<const char*>(&info), sizeof info);
    out.write(pixels.data(), static_cast<std::streamsize>(pixels.size()));
    return static_cast<bool>(out);
}

}  // namespace testsupport
