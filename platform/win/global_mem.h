#pragma once
#include <windows.h>

#include "platform/win/unique_resource.h"

namespace platform {

// A GlobalAlloc block, as OLE hands data in an HGLOBAL storage medium.
struct TGlobalMemTraits {
    using Type = HGLOBAL;
    static HGLOBAL Invalid() { return nullptr; }
    static void Close(HGLOBAL h) { GlobalFree(h); }
};

using TGlobalMem = TUniqueResource<TGlobalMemTraits>;

}  // namespace platform
