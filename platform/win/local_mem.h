#pragma once
#include <windows.h>

#include "platform/win/unique_resource.h"

namespace platform {

// A block the system allocated with LocalAlloc for its caller to free (CommandLineToArgvW, FormatMessage).
template <class Pointer>
struct TLocalMemTraits {
    using Type = Pointer;
    static Pointer Invalid() { return nullptr; }
    static void Close(Pointer p) { LocalFree(reinterpret_cast<HLOCAL>(p)); }
};

template <class Pointer>
using TLocalMem = TUniqueResource<TLocalMemTraits<Pointer>>;

}  // namespace platform
