#pragma once
#include <windows.h>

#include "platform/win/unique_resource.h"

namespace platform {

struct TKernelHandleTraits {
    using Type = HANDLE;
    static HANDLE Invalid() { return nullptr; }
    static void Close(HANDLE h) { CloseHandle(h); }
};

// Files and COM ports say "no handle" with INVALID_HANDLE_VALUE instead of NULL.
struct TFileHandleTraits : TKernelHandleTraits {
    static HANDLE Invalid() { return INVALID_HANDLE_VALUE; }
};

using THandle = TUniqueResource<TKernelHandleTraits>;    // threads, events, mutexes
using TFileHandle = TUniqueResource<TFileHandleTraits>;  // files, COM ports

}  // namespace platform
