/*
 * Converts text between UTF-16 and the system's ANSI code page. Each conversion calls the API
 * twice, first for the size and then to fill a string of that size. Lengths are passed explicitly,
 * so the result counts no terminator.
 */
#include "platform/win/text.h"

#include <windows.h>
#include <climits>
#include <cwchar>
#include <new>

namespace platform {

std::wstring WideFromAnsi(const std::string& s) {
    if (s.empty()) return std::wstring();
    // The API takes an int length, and a larger size would not survive the cast.
    if (s.size() > INT_MAX) throw std::bad_alloc();
    int n = MultiByteToWideChar(CP_ACP, 0, s.data(), static_cast<int>(s.size()), nullptr, 0);
    std::wstring r(static_cast<size_t>(n), L'\0');
    MultiByteToWideChar(CP_ACP, 0, s.data(), static_cast<int>(s.size()), &r[0], n);
    return r;
}

static std::string AnsiFromWide(const wchar_t* s, size_t length) {
    if (!length) return std::string();
    if (length > INT_MAX) throw std::bad_alloc();
    int n = WideCharToMultiByte(CP_ACP, 0, s, static_cast<int>(length), nullptr, 0, nullptr, nullptr);
    std::string r(static_cast<size_t>(n), '\0');
    WideCharToMultiByte(CP_ACP, 0, s, static_cast<int>(length), &r[0], n, nullptr, nullptr);
    return r;
}

std::string AnsiFromWide(const wchar_t* s) { return s ? AnsiFromWide(s, std::wcslen(s)) : std::string(); }
std::string AnsiFromWide(const std::wstring& s) { return AnsiFromWide(s.data(), s.size()); }

std::optional<std::string> StrictAnsiFromWide(const wchar_t* s) {
    // Handled first because the API fails on a zero length, which below would read as text without
    // an ANSI form.
    if (!s || !*s) return std::string();
    size_t length = std::wcslen(s);
    if (length > INT_MAX) throw std::bad_alloc();
    BOOL usedDefault = FALSE;
    // Without the flag a character could become a mere lookalike with usedDefault still FALSE;
    // with it such a character takes the default one and is reported.
    int n = WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, s, static_cast<int>(length), nullptr, 0, nullptr,
                                &usedDefault);
    if (n <= 0 || usedDefault) return std::nullopt;
    std::string r(static_cast<size_t>(n), '\0');
    WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, s, static_cast<int>(length), &r[0], n, nullptr, &usedDefault);
    if (usedDefault) return std::nullopt;
    return r;
}

}  // namespace platform
