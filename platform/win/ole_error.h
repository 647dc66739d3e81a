/*
 * Turns a failed HRESULT into an exception that carries the code both as a field and as hex text.
 * Success codes, S_FALSE included, pass OleCheck without effect.
 */
#pragma once
#include <windows.h>
#include <stdexcept>
#include <string>

namespace platform {

// A failed COM or OLE call, with its HRESULT.
class EOleSysError : public std::runtime_error {
public:
    EOleSysError(const std::string& what, HRESULT code)
        : std::runtime_error(what + " (error 0x" + Hex(code) + ")"), ErrorCode(code) {}

    HRESULT ErrorCode;

private:
    static std::string Hex(HRESULT code) {
        char text[9];
        static const char digits[] = "0123456789ABCDEF";
        unsigned long v = static_cast<unsigned long>(code);
        // Filled from the last digit back, four bits a step, so leading zeros stay: 0x1F gives
        // 0000001F.
        for (int i = 7; i >= 0; --i, v >>= 4) text[i] = digits[v & 0xF];
        text[8] = '\0';
        return text;
    }
};

inline void OleCheck(HRESULT hr, const char* what) {
    if (FAILED(hr)) throw EOleSysError(what, hr);
}

}  // namespace platform
