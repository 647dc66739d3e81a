/*
 * Builds the text for failed system calls and shows a nonzero code as eight hex digits.
 */
#include "platform/win/win_error.h"

namespace platform {

EWinError::EWinError(const std::string& attempted, uint32_t code)
    : std::runtime_error(code ? attempted + " (error " + HexCode(code) + ")" : attempted),
      Attempted(attempted),
      Code(code) {}

std::string HexCode(uint32_t code) {
    static const char digits[] = "0123456789ABCDEF";
    std::string text = "0x00000000";
    // Digits fill from the right until code is zero: 0x274D writes D, 4, 7, 2 and leaves the
    // leading zeros.
    for (size_t i = text.size() - 1; code; --i, code >>= 4) text[i] = digits[code & 0xF];
    return text;
}

void ThrowLastError(const char* attempted) { throw EWinError(attempted, GetLastError()); }

}  // namespace platform
