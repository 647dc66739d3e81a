/*
 * Paints small pictures with GDI calls into screen-compatible bitmaps and hands them to image
 * lists, with one colour standing for transparent. The tool icons go side by side into one strip
 * that is added in a single call; the check images are added cell by cell. In both, the image size
 * is set first, and the canvas is closed before the bitmap is handed over, since GDI lets a bitmap
 * be selected into only one device context at a time.
 */
#include "configurator/images.h"

#include <windows.h>

#include "platform/win/gdi.h"

namespace configurator {

namespace {

constexpr int kOemCheckBoxes = 32759;  // OBM_CHECKBOXES
const COLORREF kSilver = RGB(192, 192, 192);
// No visible part of an icon may use this colour, because AddMasked turns it transparent.
const COLORREF kClear = RGB(255, 0, 255);

using TBitmapHandle = platform::TUniqueResource<platform::TGdiObjectTraits<HBITMAP>>;

struct TScreenDc {
    HDC dc = GetDC(nullptr);
    ~TScreenDc() { ReleaseDC(nullptr, dc); }
};

// A memory device context with a bitmap selected into it, put back at the end.
class TCanvas {
public:
    TCanvas(HDC screen, HBITMAP bitmap) : dc_(CreateCompatibleDC(screen)), old_(SelectObject(dc_, bitmap)) {}
    // The old bitmap goes back first, which frees the caller's bitmap from the context before the
    // context is deleted.
    ~TCanvas() {
        SelectObject(dc_, old_);
        DeleteDC(dc_);
    }
    HDC Dc() const { return dc_; }
    // Rectangle leaves out the right and bottom edges: left 3 and right 13 paint columns 3 to 12,
    // outline included.
    void Box(int left, int top, int right, int bottom, COLORREF fill, COLORREF line) {
        platform::TBrushHandle brush(CreateSolidBrush(fill));
        TUniquePen pen(CreatePen(PS_SOLID, 1, line));
        HGDIOBJ old_brush = SelectObject(dc_, brush.get());
        HGDIOBJ old_pen = SelectObject(dc_, pen.get());
        Rectangle(dc_, left, top, right, bottom);
        // Both go back before the handles are destroyed at the end of the scope; GDI objects must
        // not be deleted while selected.
        SelectObject(dc_, old_brush);
        SelectObject(dc_, old_pen);
    }
    void Fill(int left, int top, int right, int bottom, COLORREF colour) {
        platform::TBrushHandle brush(CreateSolidBrush(colour));
        RECT rect{left, top, right, bottom};
        FillRect(dc_, &rect, brush.get());
    }

private:
    using TUniquePen = platform::TUniqueResource<platform::TGdiObjectTraits<HPEN>>;
    HDC dc_;
    HGDIOBJ old_;
};

void DrawIcon(TCanvas& c, int icon) {
    int x = icon * 16;
    const COLORREF black = RGB(0, 0, 0), white = RGB(255, 255, 255);
    switch (icon) {
    case kNewIcon:  // a sheet with a folded corner
        c.Box(x + 3, 1, x + 13, 15, white, black);
        c.Fill(x + 10, 1, x + 13, 4, kClear);
        c.Box(x + 9, 1, x + 13, 5, white, black);
        break;
    case kOpenIcon:  // a folder
        c.Box(x + 1, 3, x + 7, 6, RGB(255, 255, 0), black);
        c.Box(x + 1, 5, x + 15, 14, RGB(255, 255, 0), black);
        break;
    case kSaveIcon:  // a diskette
        c.Box(x + 1, 1, x + 15, 15, RGB(0, 0, 128), black);
        c.Box(x + 4, 1, x + 12, 7, white, black);
        c.Box(x + 5, 10, x + 11, 15, RGB(192, 192, 192), black);
        break;
    case kImportIcon:  // a funnel
        c.Box(x + 1, 2, x + 15, 5, RGB(0, 128, 0), black);
        c.Box(x + 6, 5, x + 10, 14, RGB(0, 128, 0), black);
        break;
    default:  // a list with an arrow into it
        c.Box(x + 6, 1, x + 15, 15, white, black);
        // Three one-pixel lines, at y 4, 7 and 10.
        for (int y = 4; y < 13; y += 3) c.Fill(x + 8, y, x + 13, y + 1, black);
        c.Fill(x + 1, 7, x + 6, 9, RGB(255, 0, 0));
        break;
    }
}

}  // namespace

void DrawToolIcons(platform::TImageList& images) {
    images.SetSize(16, 16);
    TScreenDc screen;
    TBitmapHandle strip(CreateCompatibleBitmap(screen.dc, 16 * 5, 16));
    {
        TCanvas canvas(screen.dc, strip.get());
        canvas.Fill(0, 0, 16 * 5, 16, kClear);
        for (int icon = kNewIcon; icon <= kMakeIcon; ++icon) DrawIcon(canvas, icon);
    }
    images.AddMasked(strip.get(), kClear);
}

void DrawCheckImages(platform::TImageList& images) {
    TBitmapHandle boxes(LoadBitmapA(nullptr, MAKEINTRESOURCEA(kOemCheckBoxes)));
    TScreenDc screen;
    int cell_width = 14, cell_height = 13;
    BITMAP info{};
    if (boxes && GetObjectA(boxes.get(), sizeof info, &info)) {
        // Four columns and three rows: a 52 x 39 bitmap gives cells of 13 x 13.
        cell_width = info.bmWidth / 4;
        cell_height = info.bmHeight / 3;
    }
    images.SetSize(cell_width, cell_height);
    // Column 0 comes twice, so that image n shows column n - 1 for n from 1 to 4.
    const int cells[] = {0, 0, 1, 2, 3};
    for (int column : cells) {
        TBitmapHandle cell(CreateCompatibleBitmap(screen.dc, cell_width, cell_height));
        {
            TCanvas target(screen.dc, cell.get());
            if (boxes) {
                TCanvas source(screen.dc, boxes.get());
                BitBlt(target.Dc(), 0, 0, cell_width, cell_height, source.Dc(), column * cell_width, 0, SRCCOPY);
            } else {
                // without the system's bitmap: a plain box, ticked from the second cell on
                target.Box(0, 0, cell_width, cell_height, RGB(255, 255, 255), RGB(0, 0, 0));
                // Columns 1 and 3 get the mark, inset by 3: 8 x 7 pixels in a 14 x 13 cell.
                if (column % 2 == 1) target.Fill(3, 3, cell_width - 3, cell_height - 3, RGB(0, 0, 0));
            }
        }
        images.AddMasked(cell.get(), kSilver);
    }
}

}  // namespace configurator
