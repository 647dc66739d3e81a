/*
 * Wraps the system's single-line edit, static text and up-down controls. Text set before the
 * window exists waits in a member and becomes the window's first text; afterwards Text and Caption
 * read the window itself, since typing does not update the member. The spin edit adds arrows once
 * its edit window is there, and keeps the number as text in the edit.
 */
#include "platform/forms/edits.h"

#include <commctrl.h>

#include <cerrno>
#include <cstdlib>

namespace platform {

namespace {
std::string WindowText(HWND hwnd) {
    int length = GetWindowTextLengthA(hwnd);
    // One byte more than the length, for the terminating zero that GetWindowTextA writes but does
    // not count: "42" needs 3 bytes, returns 2 and is cut to 2.
    std::string text(static_cast<size_t>(length) + 1, '\0');
    int got = GetWindowTextA(hwnd, &text[0], length + 1);
    text.resize(got > 0 ? static_cast<size_t>(got) : 0);
    return text;
}
}  // namespace

HWND TEdit::CreateWindowFor(HWND parent, int left, int top, int width, int height) {
    return CreateWindowExA(WS_EX_CLIENTEDGE, "EDIT", text_.c_str(), WS_CHILD | WS_VISIBLE | WS_TABSTOP | ES_AUTOHSCROLL,
                           left, top, width, height, parent, nullptr, GetModuleHandleA(nullptr), nullptr);
}

std::string TEdit::Text() const { return Handle() ? WindowText(Handle()) : text_; }

void TEdit::SetText(const std::string& text) {
    text_ = text;
    if (Handle()) SetWindowTextA(Handle(), text.c_str());
}

bool TEdit::WindowMessage(UINT message, WPARAM wparam, LPARAM lparam, LRESULT& result) {
    if (message == WM_CHAR && OnKeyPress) {
        char key = static_cast<char>(wparam);
        OnKeyPress(key);
        if (key == 0) {
            result = 0;
            return true;
        }
        // The cast keeps a character above 127 from being sign-extended: 0xE9 must arrive as 0xE9,
        // not as a huge WPARAM.
        result = DefaultMessage(message, static_cast<unsigned char>(key), lparam);
        return true;
    }
    return TControl::WindowMessage(message, wparam, lparam, result);
}

void TEdit::Command(WORD code, WORD) {
    if (code == EN_CHANGE && OnChange) OnChange();
    if (code == EN_KILLFOCUS && OnExit) OnExit();
}

HWND TLabel::CreateWindowFor(HWND parent, int left, int top, int width, int height) {
    return CreateWindowExA(0, "STATIC", caption_.c_str(), WS_CHILD | WS_VISIBLE | SS_LEFTNOWORDWRAP | SS_NOPREFIX, left,
                           top, width, height, parent, nullptr, GetModuleHandleA(nullptr), nullptr);
}

std::string TLabel::Caption() const { return Handle() ? WindowText(Handle()) : caption_; }

void TLabel::SetCaption(const std::string& caption) {
    caption_ = caption;
    if (Handle()) SetWindowTextA(Handle(), caption.c_str());
}

int TLabel::TextWidth() const {
    if (!Handle()) return 0;
    std::string text = Caption();
    HDC dc = GetDC(Handle());
    // A fresh device context holds the system font, so the label's own must be selected before
    // measuring.
    HGDIOBJ old = SelectObject(dc, reinterpret_cast<HGDIOBJ>(SendMessageA(Handle(), WM_GETFONT, 0, 0)));
    SIZE extent{};
    GetTextExtentPoint32A(dc, text.c_str(), static_cast<int>(text.size()), &extent);
    SelectObject(dc, old);
    ReleaseDC(Handle(), dc);
    return extent.cx;
}

TSpinEdit::TSpinEdit(TParent parent, int32_t minimum, int32_t maximum, int32_t value)
    : TEdit(parent, std::to_string(value)), minimum_(minimum), maximum_(maximum) {}

void TSpinEdit::HandleCreated() {
    arrows_ =
        CreateWindowExA(0, UPDOWN_CLASSA, "",
                        WS_CHILD | WS_VISIBLE | UDS_ALIGNRIGHT | UDS_ARROWKEYS | UDS_SETBUDDYINT | UDS_NOTHOUSANDS, 0,
                        0, 0, 0, GetParent(Handle()), nullptr, GetModuleHandleA(nullptr), nullptr);
    if (!arrows_) return;
    // Read before the arrows are attached, because UDS_SETBUDDYINT lets them write their position
    // into the edit. The range goes in before the position, which is clamped to the range in
    // force.
    int32_t value = Value();
    SendMessageA(arrows_, UDM_SETBUDDY, reinterpret_cast<WPARAM>(Handle()), 0);
    SendMessageA(arrows_, UDM_SETRANGE32, static_cast<WPARAM>(minimum_), static_cast<LPARAM>(maximum_));
    SendMessageA(arrows_, UDM_SETPOS32, 0, value);
}

void TSpinEdit::Resized() {
    // the arrows sit inside the edit's right edge and must follow it
    if (arrows_) SendMessageA(arrows_, UDM_SETBUDDY, reinterpret_cast<WPARAM>(Handle()), 0);
}

// The whole text must be a number: "12a" gives 0, "-7" gives -7. The result is not clamped, so
// with a range of 1 to 10 a typed "50" comes back as 50.
int32_t TSpinEdit::Value() const {
    std::string text = Text();
    if (text.empty()) return 0;
    errno = 0;
    char* end = nullptr;
    long long value = std::strtoll(text.c_str(), &end, 10);
    if (errno != 0 || end == text.c_str() || *end != '\0' || value < INT32_MIN || value > INT32_MAX) return 0;
    return static_cast<int32_t>(value);
}

void TSpinEdit::SetValue(int32_t value) {
    if (value < minimum_) value = minimum_;
    if (value > maximum_) value = maximum_;
    SetText(std::to_string(value));
    if (arrows_) SendMessageA(arrows_, UDM_SETPOS32, 0, value);
}

}  // namespace platform
