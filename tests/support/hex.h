#pragma once
// "10 02 B2" <-> bytes, for readable tables of frames; the simulator's own form.
#include <cstdint>
#include <string>
#include <vector>

#include "platform/core/hex_text.h"

namespace testsupport {

// Lenient, for tables: everything but hex digits is skipped, so "10 02 | B2" reads as three bytes.
inline std::vector<uint8_t> Bytes(const std::string& text) {
    std::vector<uint8_t> out;
    int high = -1;
    for (char ch : text) {
        int d = platform::core::HexDigit(ch);
        if (d < 0) continue;
        if (high < 0) {
            high = d;
        } else {
            out.push_back(static_cast<uint8_t>(high * 16 + d));
            high = -1;
        }
    }
    return out;
}

inline std::string Hex(const std::vector<uint8_t>& bytes) { return platform::core::HexText(bytes); }

}  // namespace testsupport
