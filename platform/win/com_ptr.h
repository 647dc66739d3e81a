#pragma once
#include <windows.h>
#include <unknwn.h>
#include <utility>

namespace platform {

// Owns one reference to a COM interface. Taking a raw pointer adds a reference, Attach does not;
// Out() releases the old interface before it is handed to an out-parameter.
template <class T>
class TComPtr {
public:
    TComPtr() = default;
    explicit TComPtr(T* p) : p_(p) {
        if (p_) p_->AddRef();
    }
    TComPtr(const TComPtr& o) : TComPtr(o.p_) {}
    TComPtr(TComPtr&& o) noexcept : p_(o.Detach()) {}
    TComPtr& operator=(const TComPtr& o) {
        TComPtr copy(o);
        swap(copy);
        return *this;
    }
    TComPtr& operator=(TComPtr&& o) noexcept {
        TComPtr moved(std::move(o));
        swap(moved);
        return *this;
    }
    ~TComPtr() { Reset(); }

    static TComPtr Attach(T* p) {
        TComPtr r;
        r.p_ = p;
        return r;
    }
    [[nodiscard]] T* Detach() {
        T* p = p_;
        p_ = nullptr;
        return p;
    }
    void Reset() {
        if (p_) {
            T* p = p_;
            p_ = nullptr;
            p->Release();
        }
    }
    void swap(TComPtr& o) noexcept { std::swap(p_, o.p_); }

    T* get() const { return p_; }
    T* operator->() const { return p_; }
    explicit operator bool() const { return p_ != nullptr; }
    T** Out() {
        Reset();
        return &p_;
    }
    void** OutVoid() { return reinterpret_cast<void**>(Out()); }

    // QueryInterface into another owner; the result of the call is returned unchanged.
    template <class U>
    HRESULT As(TComPtr<U>& target) const {
        if (!p_) return E_POINTER;
        return p_->QueryInterface(__uuidof(U), target.OutVoid());
    }

    // Hands a new reference to a COM out-parameter.
    template <class U>
    void CopyTo(U** out) const {
        *out = p_;
        if (p_) p_->AddRef();
    }

private:
    T* p_ = nullptr;
};

}  // namespace platform
