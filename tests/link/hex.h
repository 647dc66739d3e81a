/*
 * Parses hex text into bytes and writes bytes back as upper-case pairs parted by single blanks, so
 * that Bytes(Hex(x)) gives x again.
 */
#pragma once
// "10 02 B2" <-> bytes, for readable tables of frames.
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace testing_hex {

inline std::vector<uint8_t> Bytes(const std::string& text) {
    std::vector<uint8_t> out;
    unsigned v = 0;
    int digits = 0;
    for (char ch : text) {
        int d = -1;
        if (ch >= '0' && ch <= '9') d = ch - '0';
        else if (ch >= 'A' && ch <= 'F') d = ch - 'A' + 10;
        else if (ch >= 'a' && ch <= 'f') d = ch - 'a' + 10;
        // Skipping leaves v and digits as they are, so "1 0" still gives 0x10.
        if (d < 0) continue;
        v = v * 16 + static_cast<unsigned>(d);
        if (++digits == 2) {
            out.push_back(static_cast<uint8_t>(v));
            v = 0;
            digits = 0;
        }
    }
    // A lone last digit is dropped.
    return out;
}

inline std::string Hex(const std::vector<uint8_t>& bytes) {
    std::string out;
    // Room for a blank, two digits and the terminator.
    char buf[4];
    for (size_t i = 0; i < bytes.size(); ++i) {
        std::snprintf(buf, sizeof buf, i ? " %02X" : "%02X", bytes[i]);
        out += buf;
    }
    return out;
}

}  // namespace testing_hex
