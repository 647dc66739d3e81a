#pragma once
// Finding a process's own top-level window: other programs of the test run may have windows of the same class.
#include <windows.h>

#include <string>

namespace testsupport {

namespace detail {

struct TWindowSearch {
    DWORD process;
    const char* class_name;
    HWND found;
};

inline BOOL CALLBACK MatchWindow(HWND hwnd, LPARAM context) {
    auto* search = reinterpret_cast<TWindowSearch*>(context);
    DWORD owner = 0;
    GetWindowThreadProcessId(hwnd, &owner);
    if (owner != search->process) return TRUE;
    char name[128] = {};
    GetClassNameA(hwnd, name, sizeof name);
    if (std::string(name) != search->class_name) return TRUE;
    search->found = hwnd;
    return FALSE;
}

}  // namespace detail

// The top-level window of that class which the process owns; null when it has none.
inline HWND WindowOf(DWORD process, const char* class_name) {
    detail::TWindowSearch search{process, class_name, nullptr};
    EnumWindows(detail::MatchWindow, reinterpret_cast<LPARAM>(&search));
    return search.found;
}

}  // namespace testsupport
