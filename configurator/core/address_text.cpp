#include "configurator/core/address_text.h"

namespace configurator {
namespace {

int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

std::optional<int32_t> Hex(std::string_view digits) {
    if (digits.empty()) return std::nullopt;
    uint32_t value = 0;
    for (char c : digits) {
        int d = HexDigit(c);
        if (d < 0 || value > 0x0FFFFFFFu) return std::nullopt;
        value = value << 4 | static_cast<uint32_t>(d);
    }
    return static_cast<int32_t>(value);
}

std::optional<int32_t> Decimal(std::string_view digits, bool negative) {
    if (digits.empty()) return std::nullopt;
    const uint32_t limit = negative ? 0x80000000u : 0x7FFFFFFFu;
    uint32_t value = 0;
    for (char c : digits) {
        if (c < '0' || c > '9') return std::nullopt;
        uint32_t d = static_cast<uint32_t>(c - '0');
        if (value > (limit - d) / 10) return std::nullopt;
        value = value * 10 + d;
    }
    return static_cast<int32_t>(negative ? 0u - value : value);
}

}  // namespace

std::optional<int32_t> ConvertAddress(std::string_view text) {
    size_t pos = text.find_first_not_of(' ');
    if (pos == std::string_view::npos) return std::nullopt;
    text.remove_prefix(pos);
    if (text[0] == '+' || text[0] == '-') return Decimal(text.substr(1), text[0] == '-');
    if (text[0] == '$' || text[0] == 'x' || text[0] == 'X') return Hex(text.substr(1));
    if (text.size() > 1 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) return Hex(text.substr(2));
    return Decimal(text, false);
}

}  // namespace configurator
