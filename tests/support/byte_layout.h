#pragma once
// Expected binary layouts spelled out in a test field by field, little-endian, in the order a layout table lists them.
#include <cstdint>
#include <string>
#include <vector>

namespace testsupport {

struct TByteLayout {
    std::vector<std::uint8_t> b;

    TByteLayout& U16(std::uint16_t v) {
        b.push_back(static_cast<std::uint8_t>(v));
        b.push_back(static_cast<std::uint8_t>(v >> 8));
        return *this;
    }
    TByteLayout& U32(std::uint32_t v) {
        return U16(static_cast<std::uint16_t>(v)).U16(static_cast<std::uint16_t>(v >> 16));
    }
    TByteLayout& Raw(const std::vector<std::uint8_t>& raw) {
        b.insert(b.end(), raw.begin(), raw.end());
        return *this;
    }
    TByteLayout& Zeros(size_t n) { return Raw(std::vector<std::uint8_t>(n, 0)); }
    // a string record: the byte count (with or without the terminator), the characters, the terminator
    TByteLayout& Text(const std::u16string& s, bool countNull) {
        U32(static_cast<std::uint32_t>(2 * s.size() + (countNull ? 2 : 0)));
        for (char16_t c : s) U16(c);
        return U16(0);
    }
};

}  // namespace testsupport
