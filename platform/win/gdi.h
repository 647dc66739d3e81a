#pragma once
#include <windows.h>

#include "platform/win/unique_resource.h"

namespace platform {

// GDI objects (font, brush) are deleted with DeleteObject.
template <typename Object>
struct TGdiObjectTraits {
    using Type = Object;
    static Object Invalid() { return nullptr; }
    static void Close(Object o) { DeleteObject(o); }
};

// An icon loaded without LR_SHARED, so it is ours to destroy.
struct TIconTraits {
    using Type = HICON;
    static HICON Invalid() { return nullptr; }
    static void Close(HICON h) { DestroyIcon(h); }
};

using TFontHandle = TUniqueResource<TGdiObjectTraits<HFONT>>;
using TBrushHandle = TUniqueResource<TGdiObjectTraits<HBRUSH>>;
using TIconHandle = TUniqueResource<TIconTraits>;

}  // namespace platform
