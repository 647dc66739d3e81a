#pragma once
#include <windows.h>
#include <utility>

namespace platform {

// One owner per kernel handle; Invalid is NULL for threads, events and mutexes, INVALID_HANDLE_VALUE for files and ports.
template <HANDLE (*Invalid)()>
class TBasicHandle {
public:
    TBasicHandle() = default;
    explicit TBasicHandle(HANDLE h) : h_(h) {}
    TBasicHandle(const TBasicHandle&) = delete;
    TBasicHandle& operator=(const TBasicHandle&) = delete;
    TBasicHandle(TBasicHandle&& o) noexcept : h_(o.release()) {}
    TBasicHandle& operator=(TBasicHandle&& o) noexcept { reset(o.release()); return *this; }
    ~TBasicHandle() { reset(); }

    HANDLE get() const { return h_; }
    explicit operator bool() const { return h_ != Invalid(); }
    HANDLE release() { HANDLE h = h_; h_ = Invalid(); return h; }
    void reset(HANDLE h = Invalid()) {
        if (h_ != Invalid()) CloseHandle(h_);
        h_ = h;
    }

private:
    HANDLE h_ = Invalid();
};

inline HANDLE NullHandleValue() { return nullptr; }
inline HANDLE InvalidHandleValue() { return INVALID_HANDLE_VALUE; }

using THandle = TBasicHandle<NullHandleValue>;         // threads, events, mutexes
using TFileHandle = TBasicHandle<InvalidHandleValue>;  // files, COM ports

}  // namespace platform
