#pragma once
// Real input for window tests: mouse clicks and key presses through SendInput at screen points, as a user makes them,
// and the text and buttons of a dialog that another thread of the test shows.
#include <windows.h>

#include <string>
#include <vector>

namespace testsupport {

inline void MoveMouse(POINT screen) {
    INPUT input{};
    input.type = INPUT_MOUSE;
    input.mi.dx = static_cast<LONG>((screen.x * 65535LL + GetSystemMetrics(SM_CXSCREEN) / 2) /
                                    (GetSystemMetrics(SM_CXSCREEN) - 1));
    input.mi.dy = static_cast<LONG>((screen.y * 65535LL + GetSystemMetrics(SM_CYSCREEN) / 2) /
                                    (GetSystemMetrics(SM_CYSCREEN) - 1));
    input.mi.dwFlags = MOUSEEVENTF_MOVE | MOUSEEVENTF_ABSOLUTE;
    SendInput(1, &input, sizeof input);
}

// Moves the mouse to the point and presses and releases the button there.
inline void Click(POINT screen, bool right = false) {
    MoveMouse(screen);
    INPUT input[2] = {};
    input[0].type = input[1].type = INPUT_MOUSE;
    input[0].mi.dwFlags = right ? MOUSEEVENTF_RIGHTDOWN : MOUSEEVENTF_LEFTDOWN;
    input[1].mi.dwFlags = right ? MOUSEEVENTF_RIGHTUP : MOUSEEVENTF_LEFTUP;
    SendInput(2, input, sizeof input[0]);
}

inline POINT Centre(const RECT& rect) { return POINT{(rect.left + rect.right) / 2, (rect.top + rect.bottom) / 2}; }

// A key with modifiers held: e.g. PressKeys({VK_CONTROL, 'N'}).
inline void PressKeys(const std::vector<WORD>& keys) {
    std::vector<INPUT> inputs;
    for (WORD key : keys) {
        INPUT down{};
        down.type = INPUT_KEYBOARD;
        down.ki.wVk = key;
        inputs.push_back(down);
    }
    for (auto it = keys.rbegin(); it != keys.rend(); ++it) {
        INPUT up{};
        up.type = INPUT_KEYBOARD;
        up.ki.wVk = *it;
        up.ki.dwFlags = KEYEVENTF_KEYUP;
        inputs.push_back(up);
    }
    SendInput(static_cast<UINT>(inputs.size()), inputs.data(), sizeof(INPUT));
}

inline std::string WindowText(HWND hwnd) {
    char text[1024] = {};
    GetWindowTextA(hwnd, text, sizeof text);
    return text;
}

namespace detail {

struct TDialogSearch {
    DWORD process;
    const char* class_name;
    const std::string* caption;
    HWND found;
};

inline BOOL CALLBACK MatchDialog(HWND hwnd, LPARAM context) {
    auto* s = reinterpret_cast<TDialogSearch*>(context);
    DWORD owner = 0;
    GetWindowThreadProcessId(hwnd, &owner);
    char name[64] = {};
    GetClassNameA(hwnd, name, sizeof name);
    if (owner != s->process || std::string(name) != s->class_name || !IsWindowVisible(hwnd)) return TRUE;
    if (WindowText(hwnd) != *s->caption) return TRUE;
    s->found = hwnd;
    return FALSE;
}

}  // namespace detail

// A visible top-level window of the process with that class and caption, or null.
inline HWND ShownWindowOf(DWORD process, const char* class_name, const std::string& caption) {
    detail::TDialogSearch search{process, class_name, &caption, nullptr};
    EnumWindows(detail::MatchDialog, reinterpret_cast<LPARAM>(&search));
    return search.found;
}

// A dialog box of the process with that caption, or null.
inline HWND DialogOf(DWORD process, const std::string& caption) { return ShownWindowOf(process, "#32770", caption); }

// Waits for such a dialog; null after the deadline.
inline HWND WaitForDialog(DWORD process, const std::string& caption, DWORD deadline_ms = 30000) {
    DWORD start = GetTickCount();
    for (;;) {
        if (HWND found = DialogOf(process, caption)) return found;
        if (GetTickCount() - start > deadline_ms) return nullptr;
        Sleep(20);
    }
}

// The text of a message box (its static text control).
inline std::string MessageBoxText(HWND box) { return WindowText(GetDlgItem(box, 0xFFFF)); }

// Clicks a button of a dialog at its centre until the dialog goes (a box just shown may not take the first click);
// false when clicks did not close it, and then the button is pressed by message so that no test hangs on the box.
inline bool ClickDialogButton(HWND dialog, int id) {
    HWND button = GetDlgItem(dialog, id);
    for (int attempt = 0; attempt < 3; ++attempt) {
        Sleep(300);
        RECT rect{};
        GetWindowRect(button, &rect);
        SetForegroundWindow(dialog);
        Click(Centre(rect));
        for (int i = 0; i < 100; ++i) {
            if (!IsWindow(dialog) || !IsWindowVisible(dialog)) return true;
            Sleep(30);
        }
    }
    PostMessageA(dialog, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), reinterpret_cast<LPARAM>(button));
    return false;
}

}  // namespace testsupport
