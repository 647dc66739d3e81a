/*
 * Parses an address given as decimal or hexadecimal text into an int32_t, choosing the base from
 * the first characters after leading blanks. A sign settles on decimal, so hexadecimal marks are
 * looked for only in unsigned text.
 */
#include "configurator/core/address_text.h"

#include "platform/ini/core/ini_number.h"

namespace configurator {
namespace {

std::optional<int32_t> Hex(std::string_view digits) {
    std::optional<uint32_t> bits = platform::ParseHexDigits(digits);
    if (!bits) return std::nullopt;
    // The 32 bits are reinterpreted as signed: "$FFFFFFFF" gives -1, which the range test of the
    // device file then refuses.
    return static_cast<int32_t>(*bits);
}

std::optional<int32_t> Decimal(std::string_view digits, bool negative) {
    std::optional<uint32_t> magnitude = platform::ParseDecimalDigits(digits);
    if (!magnitude || (!negative && *magnitude > 0x7FFFFFFFu)) return std::nullopt;
    return static_cast<int32_t>(negative ? 0u - *magnitude : *magnitude);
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
