#pragma once
#include <windows.h>

namespace platform {

// Owns one open registry key.
class TRegKey {
public:
    TRegKey() = default;
    explicit TRegKey(HKEY k) : k_(k) {}
    TRegKey(const TRegKey&) = delete;
    TRegKey& operator=(const TRegKey&) = delete;
    TRegKey(TRegKey&& o) noexcept : k_(o.k_) { o.k_ = nullptr; }
    TRegKey& operator=(TRegKey&& o) noexcept { if (this != &o) { Reset(); k_ = o.k_; o.k_ = nullptr; } return *this; }
    ~TRegKey() { Reset(); }

    HKEY get() const { return k_; }
    explicit operator bool() const { return k_ != nullptr; }
    void Reset() { if (k_) RegCloseKey(k_); k_ = nullptr; }
    HKEY* Out() { Reset(); return &k_; }

private:
    HKEY k_ = nullptr;
};

}  // namespace platform
