/*
 * Converts integer text to 32-bit values; missing digits, foreign characters or too large a number
 * give no value instead of a partial one. ParseIniInteger reads the prefix and sign, hands the
 * rest to the hexadecimal or decimal digit parser and turns the unsigned result into a signed one.
 */
#include "platform/ini/core/ini_number.h"

namespace platform {
namespace {

int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

}  // namespace

std::optional<uint32_t> ParseHexDigits(std::string_view digits) {
    if (digits.empty()) return std::nullopt;
    uint32_t value = 0;
    for (char c : digits) {
        int d = HexDigit(c);
        // Above 0x0FFFFFFF the top four bits are in use and the shift would lose them; leading
        // zeros don't count towards this.
        if (d < 0 || value > 0x0FFFFFFFu) return std::nullopt;
        value = value << 4 | static_cast<uint32_t>(d);
    }
    return value;
}

std::optional<uint32_t> ParseDecimalDigits(std::string_view digits) {
    if (digits.empty()) return std::nullopt;
    uint32_t value = 0;
    for (char c : digits) {
        if (c < '0' || c > '9') return std::nullopt;
        uint32_t d = static_cast<uint32_t>(c - '0');
        // Tested before multiplying, so nothing overflows: at 214748364 a digit 8 passes, as
        // (2147483648 - 8) / 10 is 214748364, but a 9 gives 214748363 and fails.
        if (value > (0x80000000u - d) / 10) return std::nullopt;
        value = value * 10 + d;
    }
    return value;
}

namespace {

int32_t FromBits(uint32_t bits) { return static_cast<int32_t>(bits); }

}  // namespace

std::optional<int32_t> ParseIniInteger(std::string_view text) {
    // A bare "0x" falls through to the decimal parser, which rejects the x.
    if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
        auto hex = ParseHexDigits(text.substr(2));
        if (!hex) return std::nullopt;
        return FromBits(*hex);
    }
    size_t pos = 0;
    while (pos < text.size() && text[pos] == ' ') ++pos;
    bool negative = false;
    if (pos < text.size() && (text[pos] == '+' || text[pos] == '-')) {
        negative = text[pos] == '-';
        ++pos;
    }
    if (pos < text.size() && (text[pos] == '$' || text[pos] == 'x' || text[pos] == 'X')) {
        auto hex = ParseHexDigits(text.substr(pos + 1));
        if (!hex) return std::nullopt;
        // Hex digits are taken as bits, so "$FFFFFFFF" is -1 and "-$FFFFFFFF" is 1.
        return FromBits(negative ? 0u - *hex : *hex);
    }
    auto magnitude = ParseDecimalDigits(text.substr(pos));
    if (!magnitude) return std::nullopt;
    // 2147483648 passes only with a minus sign, where it gives the smallest int32_t.
    if (!negative && *magnitude > 0x7FFFFFFFu) return std::nullopt;
    return FromBits(negative ? 0u - *magnitude : *magnitude);
}

}  // namespace platform
