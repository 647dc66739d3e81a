#pragma once
#include <utility>

namespace platform {

// One owner per resource: Traits gives its Type, its Invalid() value and how to Close it. Moves, never copies.
template <typename Traits>
class TUniqueResource {
public:
    using Type = typename Traits::Type;

    TUniqueResource() = default;
    explicit TUniqueResource(Type r) : r_(r) {}
    TUniqueResource(const TUniqueResource&) = delete;
    TUniqueResource& operator=(const TUniqueResource&) = delete;
    TUniqueResource(TUniqueResource&& o) noexcept : r_(o.release()) {}
    TUniqueResource& operator=(TUniqueResource&& o) noexcept {
        reset(o.release());
        return *this;
    }
    ~TUniqueResource() { reset(); }

    Type get() const { return r_; }
    explicit operator bool() const { return r_ != Traits::Invalid(); }
    Type release() {
        Type r = r_;
        r_ = Traits::Invalid();
        return r;
    }
    void reset(Type r = Traits::Invalid()) {
        if (r_ != Traits::Invalid()) Traits::Close(r_);
        r_ = r;
    }
    Type* Out() {
        reset();
        return &r_;
    }  // for out-parameters: the old resource is closed first

private:
    Type r_ = Traits::Invalid();
};

}  // namespace platform
