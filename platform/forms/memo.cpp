/*
 * Edits a multi-line text as lines parted by CR LF, on a string member before the window exists
 * and on the edit control afterwards. Text picks the current source, and the line methods work out
 * character offsets from a fresh copy of it. AddLine and DeleteLine then make their change through
 * Replace, while SetLines swaps the whole text. Once the window is there, text_ is no longer read
 * or updated.
 */
#include "platform/forms/memo.h"

#include <windows.h>

namespace platform {

namespace {

const std::string kBreak = "\r\n";

// Start of line index in text, or npos when the text has fewer lines.
size_t LineStart(const std::string& text, size_t index) {
    size_t at = 0;
    for (size_t i = 0; i < index; ++i) {
        size_t brk = text.find(kBreak, at);
        if (brk == std::string::npos) return std::string::npos;
        at = brk + kBreak.size();
    }
    return at;
}

}  // namespace

TMemo::TMemo(TForm& form, std::string initial_text) : TControl(form), text_(std::move(initial_text)) {}

HWND TMemo::CreateWindowFor(HWND parent, int left, int top, int width, int height) {
    HWND hwnd = CreateWindowExA(WS_EX_CLIENTEDGE, "EDIT", text_.c_str(),
                                WS_CHILD | WS_VISIBLE | WS_TABSTOP | ES_MULTILINE | ES_AUTOVSCROLL | ES_WANTRETURN,
                                left, top, width, height, parent, nullptr, GetModuleHandleA(nullptr), nullptr);
    // the default limit of about 32 K characters would silently cut off added lines
    if (hwnd) SendMessageA(hwnd, EM_SETLIMITTEXT, 0, 0);
    return hwnd;
}

std::string TMemo::Text() const {
    if (!Handle()) return text_;
    int length = GetWindowTextLengthA(Handle());
    std::string text(static_cast<size_t>(length) + 1, '\0');
    int got = GetWindowTextA(Handle(), &text[0], length + 1);
    text.resize(got > 0 ? static_cast<size_t>(got) : 0);
    return text;
}

std::vector<std::string> TMemo::Lines() const {
    std::vector<std::string> lines;
    std::string text = Text();
    // An empty text has no lines rather than one empty line; LineCount keeps to the same rule.
    if (text.empty()) return lines;
    size_t at = 0;
    for (;;) {
        size_t brk = text.find(kBreak, at);
        if (brk == std::string::npos) {
            lines.push_back(text.substr(at));
            return lines;
        }
        lines.push_back(text.substr(at, brk - at));
        at = brk + kBreak.size();
    }
}

size_t TMemo::LineCount() const {
    std::string text = Text();
    if (text.empty()) return 0;
    size_t count = 1;
    for (size_t at = text.find(kBreak); at != std::string::npos; at = text.find(kBreak, at + kBreak.size())) ++count;
    return count;
}

void TMemo::AddLine(const std::string& line) {
    std::string text = Text();
    size_t end = text.size();
    // The break goes before the new line, not after it, so the text does not end in a break that
    // would count as another line.
    Replace(end, end, text.empty() ? line : kBreak + line);
    if (Handle()) SendMessageA(Handle(), EM_SCROLLCARET, 0, 0);
}

void TMemo::DeleteLine(size_t index) {
    std::string text = Text();
    size_t start = LineStart(text, index);
    if (start == std::string::npos) return;
    size_t brk = text.find(kBreak, start);
    if (brk != std::string::npos) {
        Replace(start, brk + kBreak.size(), std::string());
    } else if (start > 0) {
        Replace(start - kBreak.size(), text.size(), std::string());  // the last line takes its break with it
    } else {
        Replace(0, text.size(), std::string());
    }
}

void TMemo::SetLines(const std::vector<std::string>& lines) {
    std::string text;
    for (size_t i = 0; i < lines.size(); ++i) {
        if (i) text += kBreak;
        text += lines[i];
    }
    if (!Handle()) {
        text_ = std::move(text);
        return;
    }
    SetWindowTextA(Handle(), text.c_str());
    // Setting the text puts the caret at the start, so it is moved to the end for EM_SCROLLCARET
    // to bring the end into view.
    SendMessageA(Handle(), EM_SETSEL, text.size(), text.size());
    SendMessageA(Handle(), EM_SCROLLCARET, 0, 0);
}

// Replaces the characters from start up to but not including end; equal offsets insert. In the
// window this goes through the selection, which leaves the caret behind the new text, where
// AddLine needs it for scrolling. FALSE keeps the change out of the control's undo.
void TMemo::Replace(size_t start, size_t end, const std::string& text) {
    if (!Handle()) {
        text_.replace(start, end - start, text);
        return;
    }
    SendMessageA(Handle(), EM_SETSEL, static_cast<WPARAM>(start), static_cast<LPARAM>(end));
    SendMessageA(Handle(), EM_REPLACESEL, FALSE, reinterpret_cast<LPARAM>(text.c_str()));
}

}  // namespace platform
