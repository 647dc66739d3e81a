#pragma once
// Bytes as "10 02 B2" and back: the simulator's record and command lines, and the tests' tables of frames.
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace platform::core {

inline std::string HexText(const std::vector<uint8_t>& bytes) {
    std::string out;
    char buf[4];
    for (size_t i = 0; i < bytes.size(); ++i) {
        std::snprintf(buf, sizeof buf, i ? " %02X" : "%02X", bytes[i]);
        out += buf;
    }
    return out;
}

inline int HexDigit(char ch) {
    if (ch >= '0' && ch <= '9') return ch - '0';
    if (ch >= 'A' && ch <= 'F') return ch - 'A' + 10;
    if (ch >= 'a' && ch <= 'f') return ch - 'a' + 10;
    return -1;
}

// Pairs of hex digits with blanks anywhere between them; anything else, or an odd digit, is no value.
inline bool ParseHexText(const std::string& text, std::vector<uint8_t>& out) {
    out.clear();
    int high = -1;
    for (char ch : text) {
        if (ch == ' ') continue;
        int d = HexDigit(ch);
        if (d < 0) return false;
        if (high < 0) {
            high = d;
        } else {
            out.push_back(static_cast<uint8_t>(high * 16 + d));
            high = -1;
        }
    }
    return high < 0;
}

}  // namespace platform::core
