/*
 * Keeps a COM string under one owner through moves, hand-overs and out-parameters, so that it is
 * freed once. Lengths come from the BSTR's own length prefix, so embedded zeros survive the way in
 * and out.
 */
#pragma once
#include <windows.h>
#include <oleauto.h>
#include <new>
#include <string>

namespace platform {

// Owns one BSTR; Out() frees the old string before it is handed to an out-parameter.
class TBstr {
public:
    TBstr() = default;
    explicit TBstr(const std::wstring& s) : b_(SysAllocStringLen(s.data(), static_cast<UINT>(s.size()))) {
        if (!b_) throw std::bad_alloc();
    }
    TBstr(const TBstr&) = delete;
    TBstr& operator=(const TBstr&) = delete;
    TBstr(TBstr&& o) noexcept : b_(o.Detach()) {}
    TBstr& operator=(TBstr&& o) noexcept { if (this != &o) { Reset(); b_ = o.Detach(); } return *this; }
    ~TBstr() { Reset(); }

    BSTR get() const { return b_; }
    UINT Length() const { return SysStringLen(b_); }
    std::wstring str() const { return b_ ? std::wstring(b_, SysStringLen(b_)) : std::wstring(); }
    // The caller now owns the string and must free it or pass it on.
    [[nodiscard]] BSTR Detach() { BSTR b = b_; b_ = nullptr; return b; }
    // SysFreeString accepts null, so resetting an empty owner does nothing.
    void Reset() { SysFreeString(b_); b_ = nullptr; }
    BSTR* Out() { Reset(); return &b_; }

private:
    BSTR b_ = nullptr;
};

}  // namespace platform
