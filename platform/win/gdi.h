#pragma once
#include <windows.h>

namespace platform {

// One owner per GDI object (font, brush); deleted with DeleteObject.
template <typename Object>
class TGdiObject {
public:
    TGdiObject() = default;
    explicit TGdiObject(Object o) : o_(o) {}
    TGdiObject(const TGdiObject&) = delete;
    TGdiObject& operator=(const TGdiObject&) = delete;
    TGdiObject(TGdiObject&& o) noexcept : o_(o.release()) {}
    TGdiObject& operator=(TGdiObject&& o) noexcept { reset(o.release()); return *this; }
    ~TGdiObject() { reset(); }

    Object get() const { return o_; }
    explicit operator bool() const { return o_ != nullptr; }
    Object release() { Object o = o_; o_ = nullptr; return o; }
    void reset(Object o = nullptr) {
        if (o_) DeleteObject(o_);
        o_ = o;
    }

private:
    Object o_ = nullptr;
};

using TFontHandle = TGdiObject<HFONT>;
using TBrushHandle = TGdiObject<HBRUSH>;

// An icon loaded without LR_SHARED, so it is ours to destroy.
class TIconHandle {
public:
    TIconHandle() = default;
    explicit TIconHandle(HICON h) : h_(h) {}
    TIconHandle(const TIconHandle&) = delete;
    TIconHandle& operator=(const TIconHandle&) = delete;
    TIconHandle(TIconHandle&& o) noexcept : h_(o.release()) {}
    TIconHandle& operator=(TIconHandle&& o) noexcept { reset(o.release()); return *this; }
    ~TIconHandle() { reset(); }

    HICON get() const { return h_; }
    explicit operator bool() const { return h_ != nullptr; }
    HICON release() { HICON h = h_; h_ = nullptr; return h; }
    void reset(HICON h = nullptr) {
        if (h_) DestroyIcon(h_);
        h_ = h;
    }

private:
    HICON h_ = nullptr;
};

}  // namespace platform
