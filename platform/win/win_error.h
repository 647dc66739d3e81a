#pragma once
// One family of checks for system calls: each throws EWinError with what was attempted and the system's code.
#include <windows.h>

#include <cstdint>
#include <stdexcept>
#include <string>

namespace platform {

// A failed system call: a last error, a Winsock error or an HRESULT, shown in hex after what was attempted.
class EWinError : public std::runtime_error {
public:
    explicit EWinError(const std::string& attempted, uint32_t code = 0);

    std::string Attempted;
    uint32_t Code;  // 0 when the failure has no system code
};

std::string HexCode(uint32_t code);  // "0x0000274D"

[[noreturn]] void ThrowLastError(const char* attempted);

// FALSE (or false) reads the last error.
inline void CheckBool(BOOL ok, const char* attempted) {
    if (!ok) ThrowLastError(attempted);
}

// Handles, windows and blocks that say failure with null; the value is handed through.
template <class T>
T* CheckNotNull(T* p, const char* attempted) {
    if (!p) ThrowLastError(attempted);
    return p;
}

// Files and COM ports say failure with INVALID_HANDLE_VALUE.
inline HANDLE CheckFileHandle(HANDLE h, const char* attempted) {
    if (h == INVALID_HANDLE_VALUE) ThrowLastError(attempted);
    return h;
}

inline HRESULT CheckHr(HRESULT hr, const char* attempted) {
    if (FAILED(hr)) throw EWinError(attempted, static_cast<uint32_t>(hr));
    return hr;
}

}  // namespace platform
