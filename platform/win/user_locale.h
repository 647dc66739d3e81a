#pragma once
// The user's number and date settings, read at every call so that a changed setting counts at once.
#include <windows.h>
#include <stdexcept>
#include <string>

namespace platform {

// The first character of the user's decimal separator; "." when the setting is empty or cannot be read.
inline char UserDecimalSeparator() {
    char buf[8] = {};
    if (GetLocaleInfoA(LOCALE_USER_DEFAULT, LOCALE_SDECIMAL, buf, sizeof buf) == 0 || buf[0] == '\0') return '.';
    return buf[0];
}

// A date in the user's short date format (ANSI).
inline std::string UserShortDate(const SYSTEMTIME& date) {
    const int n = GetDateFormatA(LOCALE_USER_DEFAULT, DATE_SHORTDATE, &date, nullptr, nullptr, 0);
    if (n > 0) {
        std::string text(size_t(n), '\0');
        if (GetDateFormatA(LOCALE_USER_DEFAULT, DATE_SHORTDATE, &date, nullptr, &text[0], n) > 0) {
            text.resize(text.find('\0'));
            return text;
        }
    }
    throw std::runtime_error("GetDateFormatA failed");
}

}  // namespace platform
