/*
 * Gets the running program's path in UTF-16 and derives its name and folder from it. Nothing is
 * cached, and when Windows gives no path all three functions return an empty string.
 */
#include "platform/win/program_path.h"

#include <windows.h>

#include "platform/win/text.h"

namespace platform {

std::wstring ProgramPath() {
    std::wstring path(MAX_PATH, L'\0');
    for (;;) {
        const DWORD n = GetModuleFileNameW(nullptr, &path[0], static_cast<DWORD>(path.size()));
        if (n == 0) return std::wstring();
        if (n < path.size()) {
            path.resize(n);
            return path;
        }
        if (path.size() >= 32768) return std::wstring();  // longer than any Windows path
        path.resize(path.size() * 2);
    }
}

std::wstring ProgramName() {
    const std::wstring path = ProgramPath();
    const size_t slash = path.find_last_of(L"\\/");
    const std::wstring name = slash == std::wstring::npos ? path : path.substr(slash + 1);
    // Only the last dot counts: tool.v2.exe gives tool.v2.
    const size_t dot = name.find_last_of(L'.');
    return dot == std::wstring::npos ? name : name.substr(0, dot);
}

std::string ProgramFolder() {
    const std::wstring path = ProgramPath();
    // Cut while still wide: in a double-byte ANSI code page the second byte of a character can
    // equal a backslash.
    const size_t slash = path.find_last_of(L"\\/");
    return slash == std::wstring::npos ? std::string() : AnsiFromWide(path.substr(0, slash + 1));
}

}  // namespace platform
