/*
 * Provides container windows that share one window class and differ in how they handle messages.
 * The group box paints its own frame and caption and reports a smaller client area, so that its
 * children stay clear of them. The splitter turns mouse movement into a new size for the control
 * set by SetControl, then has the form lay out that control's container again.
 */
#include "platform/forms/containers.h"

#include <windowsx.h>

#include "platform/forms/form.h"

namespace platform {

namespace {

// WS_EX_CONTROLPARENT lets Tab navigation descend into the children. The class must have been
// registered by RegisterControlClass before the first call.
HWND OwnWindow(HWND parent, DWORD style, int left, int top, int width, int height) {
    return CreateWindowExA(WS_EX_CONTROLPARENT, TControl::kControlClass, "",
                           WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS | WS_CLIPCHILDREN | style, left, top, width, height,
                           parent, nullptr, GetModuleHandleA(nullptr), nullptr);
}

}  // namespace

HWND TPanel::CreateWindowFor(HWND parent, int left, int top, int width, int height) {
    return OwnWindow(parent, 0, left, top, width, height);
}

HWND TGroupBox::CreateWindowFor(HWND parent, int left, int top, int width, int height) {
    return OwnWindow(parent, 0, left, top, width, height);
}

RECT TGroupBox::ClientArea() const {
    // Leaves room for the caption and frame: a client area of 200 by 100 becomes 4, 16, 196, 96.
    RECT area = TControl::ClientArea();
    area.left += 4;
    area.right -= 4;
    area.top += 16;
    area.bottom -= 4;
    return area;
}

bool TGroupBox::WindowMessage(UINT message, WPARAM wparam, LPARAM lparam, LRESULT& result) {
    switch (message) {
    case WM_SETFONT:
        // The default window procedure does not keep a font, so it is stored here for painting and
        // for WM_GETFONT, which TRadioGroup sends to give its buttons the same font.
        font_ = reinterpret_cast<HFONT>(wparam);
        result = 0;
        return true;
    case WM_GETFONT: result = reinterpret_cast<LRESULT>(font_); return true;
    case WM_PAINT:
        Paint();
        result = 0;
        return true;
    case WM_SIZE:
        InvalidateRect(Handle(), nullptr, TRUE);  // the frame runs along the whole edge
        // Returning false lets the default handling of the size change go on.
        return false;
    default: return TControl::WindowMessage(message, wparam, lparam, result);
    }
}

void TGroupBox::Paint() {
    PAINTSTRUCT paint;
    HDC dc = BeginPaint(Handle(), &paint);
    HGDIOBJ old_font = SelectObject(dc, font_ ? font_ : GetStockObject(DEFAULT_GUI_FONT));
    TEXTMETRICA metrics{};
    GetTextMetricsA(dc, &metrics);
    RECT client{};
    GetClientRect(Handle(), &client);
    RECT frame = client;
    // The top edge runs through the middle of the caption: with text 13 high it starts at 6.
    frame.top += metrics.tmHeight / 2;
    DrawEdge(dc, &frame, EDGE_ETCHED, BF_RECT);
    if (!caption_.empty()) {
        SIZE extent{};
        GetTextExtentPoint32A(dc, caption_.c_str(), static_cast<int>(caption_.size()), &extent);
        // Blanks the frame behind the caption with 2 pixels to spare on both sides: text 50 wide
        // covers 10 to 60, the blank 8 to 62.
        RECT text{8, 0, 8 + extent.cx + 4, metrics.tmHeight};
        FillRect(dc, &text, GetSysColorBrush(COLOR_BTNFACE));
        SetBkMode(dc, TRANSPARENT);
        SetTextColor(dc, GetSysColor(COLOR_BTNTEXT));
        TextOutA(dc, 10, 0, caption_.c_str(), static_cast<int>(caption_.size()));
    }
    SelectObject(dc, old_font);
    EndPaint(Handle(), &paint);
}

HWND TSplitter::CreateWindowFor(HWND parent, int left, int top, int width, int height) {
    return OwnWindow(parent, 0, left, top, width, height);
}

bool TSplitter::WindowMessage(UINT message, WPARAM wparam, LPARAM lparam, LRESULT& result) {
    switch (message) {
    case WM_SETCURSOR:
        SetCursor(LoadCursorA(nullptr, reinterpret_cast<LPCSTR>(Vertical() ? IDC_SIZEWE : IDC_SIZENS)));
        // TRUE ends the cursor handling, so the arrow of the window class is not put back.
        result = TRUE;
        return true;
    case WM_LBUTTONDOWN:
        if (!resized_) return false;
        dragging_ = true;
        // Screen coordinates, because the splitter itself moves during the drag and its client
        // coordinates would move along.
        GetCursorPos(&start_);
        start_size_ = Vertical() ? resized_->Width() : resized_->Height();
        SetCapture(Handle());
        result = 0;
        return true;
    case WM_MOUSEMOVE: {
        if (!dragging_) return false;
        POINT now{};
        GetCursorPos(&now);
        int delta = Vertical() ? now.x - start_.x : now.y - start_.y;
        // A control on the right or bottom grows when the mouse moves left or up: from 200, a move
        // of 30 to the left gives 230.
        if (Align() == TAlign::Right || Align() == TAlign::Bottom) delta = -delta;
        int size = start_size_ + delta;
        if (size < kMinimum) size = kMinimum;
        if (Vertical())
            resized_->SetWidth(size);
        else
            resized_->SetHeight(size);
        // SetWidth and SetHeight lay out only what is inside the control; its neighbours and the
        // splitter follow through this call.
        Form().Realign(resized_->Container());
        result = 0;
        return true;
    }
    case WM_LBUTTONUP:
    case WM_CAPTURECHANGED:
        if (dragging_) {
            // Cleared first, since ReleaseCapture sends WM_CAPTURECHANGED back into this handler.
            // Losing the capture in another way ends the drag too.
            dragging_ = false;
            if (message == WM_LBUTTONUP) ReleaseCapture();
        }
        return false;
    default: return TControl::WindowMessage(message, wparam, lparam, result);
    }
}

}  // namespace platform
