#pragma once
// Group names and browse names are one name space for the user: both compare without regard to letter case, in
// the user's locale.
#include <windows.h>

#include <string>

namespace opcserver {

// Below zero, zero or above zero as a sorts before, with or after b.
inline int CompareNames(const std::string& a, const std::string& b) {
    return CompareStringA(LOCALE_USER_DEFAULT, NORM_IGNORECASE, a.data(), static_cast<int>(a.size()), b.data(),
                          static_cast<int>(b.size())) -
           CSTR_EQUAL;
}

}  // namespace opcserver
