#pragma once
#include <windows.h>
#include <objbase.h>
#include <cstring>
#include <cwchar>
#include <new>
#include <utility>

namespace platform {

// Owns one block of the COM task allocator: what a COM method hands to its caller, or receives from a callee.
template <class T>
class TTaskMem {
public:
    TTaskMem() = default;
    explicit TTaskMem(T* p) : p_(p) {}  // takes ownership of a block from a callee
    TTaskMem(const TTaskMem&) = delete;
    TTaskMem& operator=(const TTaskMem&) = delete;
    TTaskMem(TTaskMem&& o) noexcept : p_(o.Detach()) {}
    TTaskMem& operator=(TTaskMem&& o) noexcept {
        if (this != &o) {
            Reset();
            p_ = o.Detach();
        }
        return *this;
    }
    ~TTaskMem() { Reset(); }

    // A zero-filled block of count elements; bad_alloc when the allocator has none.
    static TTaskMem Alloc(size_t count) {
        if (count > SIZE_MAX / sizeof(T)) throw std::bad_alloc();
        size_t bytes = (count ? count : 1) * sizeof(T);
        void* p = CoTaskMemAlloc(bytes);
        if (!p) throw std::bad_alloc();
        std::memset(p, 0, bytes);
        return TTaskMem(static_cast<T*>(p));
    }

    T* get() const { return p_; }
    T& operator[](size_t i) const { return p_[i]; }
    T* operator->() const { return p_; }
    explicit operator bool() const { return p_ != nullptr; }
    [[nodiscard]] T* Detach() {
        T* p = p_;
        p_ = nullptr;
        return p;
    }
    void Reset() {
        CoTaskMemFree(p_);
        p_ = nullptr;
    }
    T** Out() {
        Reset();
        return &p_;
    }

private:
    T* p_ = nullptr;
};

using TTaskString = TTaskMem<wchar_t>;

// A task-memory copy of a wide string with its terminating zero (an empty string gives one zero character).
inline TTaskString TaskWideString(const wchar_t* s) {
    size_t n = s ? std::wcslen(s) : 0;
    TTaskString r = TTaskString::Alloc(n + 1);
    if (n) std::memcpy(r.get(), s, n * sizeof(wchar_t));
    return r;
}

// A task-memory array of task-memory strings, as LPWSTR** out-parameters carry: each string, then the block.
class TTaskStringArray {
public:
    TTaskStringArray() = default;
    TTaskStringArray(LPWSTR* p, size_t count) : p_(p), count_(p ? count : 0) {}
    explicit TTaskStringArray(size_t count) : p_(TTaskMem<LPWSTR>::Alloc(count).Detach()), count_(count) {}
    TTaskStringArray(const TTaskStringArray&) = delete;
    TTaskStringArray& operator=(const TTaskStringArray&) = delete;
    TTaskStringArray(TTaskStringArray&& o) noexcept : p_(o.p_), count_(o.count_) {
        o.p_ = nullptr;
        o.count_ = 0;
    }
    TTaskStringArray& operator=(TTaskStringArray&& o) noexcept {
        if (this != &o) {
            Reset();
            std::swap(p_, o.p_);
            std::swap(count_, o.count_);
        }
        return *this;
    }
    ~TTaskStringArray() { Reset(); }

    size_t size() const { return count_; }
    LPWSTR operator[](size_t i) const { return p_[i]; }
    void Set(size_t i, TTaskString s) {
        CoTaskMemFree(p_[i]);
        p_[i] = s.Detach();
    }
    [[nodiscard]] LPWSTR* Detach() {
        LPWSTR* p = p_;
        p_ = nullptr;
        count_ = 0;
        return p;
    }
    void Reset() {
        if (p_) {
            for (size_t i = 0; i < count_; ++i) CoTaskMemFree(p_[i]);
            CoTaskMemFree(p_);
        }
        p_ = nullptr;
        count_ = 0;
    }

private:
    LPWSTR* p_ = nullptr;
    size_t count_ = 0;
};

}  // namespace platform
