#pragma once
#include <windows.h>

#include "platform/win/unique_resource.h"

namespace platform {

struct TRegKeyTraits {
    using Type = HKEY;
    static HKEY Invalid() { return nullptr; }
    static void Close(HKEY k) { RegCloseKey(k); }
};

// Owns one open registry key.
using TRegKey = TUniqueResource<TRegKeyTraits>;

}  // namespace platform
