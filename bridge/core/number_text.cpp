/*
 * Converts between numbers and the user's texts without a locale. Both parsers walk the text once
 * by index and give nullopt as soon as it leaves the expected form. ParseReal first copies the
 * text into a normalized string with '.' as separator, which std::from_chars must then read to its
 * end. FormatReal goes the other way: it takes digits and exponent from std::to_chars and lays
 * them out anew.
 */
#include "bridge/core/number_text.h"

#include <charconv>
#include <cmath>
#include <system_error>

namespace bridge {
namespace {

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// Only the space character counts as a blank; a tab stops the scan and makes the parsers refuse
// the text.
size_t SkipBlanks(std::string_view s, size_t i) {
    while (i < s.size() && s[i] == ' ') ++i;
    return i;
}

// Appends a run of digits at i to out; returns how many there were.
size_t TakeDigits(std::string_view s, size_t& i, std::string& out) {
    const size_t start = i;
    while (i < s.size() && IsDigit(s[i])) out += s[i++];
    return i - start;
}

}  // namespace

std::optional<int32_t> ParseWholeNumber(std::string_view text) {
    size_t i = SkipBlanks(text, 0);
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
    // Without this check an empty text or a lone sign would come out as 0.
    if (i == text.size()) return std::nullopt;
    int64_t value = 0;
    for (; i < text.size(); ++i) {
        if (!IsDigit(text[i])) return std::nullopt;
        value = value * 10 + (text[i] - '0');
        // 2147483648 passes here because the sign is applied later and -2147483648 is valid.
        // Stopping at once also keeps a long run of digits from overflowing the int64.
        if (value > int64_t(INT32_MAX) + 1) return std::nullopt;
    }
    if (negative) value = -value;
    if (value > INT32_MAX) return std::nullopt;
    return int32_t(value);
}

std::optional<double> ParseReal(std::string_view text, char decimalSeparator) {
    // Rebuilt in the one form the locale-free converter reads: [-]digits[.digits][e[-]digits].
    std::string plain;
    size_t i = SkipBlanks(text, 0);
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
        if (text[i] == '-') plain += '-';
        ++i;
    }
    size_t digits = TakeDigits(text, i, plain);
    // ".5" is rebuilt as "0.5"; digits stays 0, so a lone separator is still refused below.
    if (digits == 0) plain += '0';
    if (i < text.size() && text[i] == decimalSeparator) {
        ++i;
        plain += '.';
        const size_t fraction = TakeDigits(text, i, plain);
        if (fraction == 0) plain += '0';
        digits += fraction;
    }
    if (digits == 0) return std::nullopt;
    if (i < text.size() && (text[i] == 'E' || text[i] == 'e')) {
        ++i;
        plain += 'e';
        if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
            if (text[i] == '-') plain += '-';
            ++i;
        }
        if (TakeDigits(text, i, plain) == 0) return std::nullopt;
    }
    if (SkipBlanks(text, i) != text.size()) return std::nullopt;
    double value = 0;
    const auto [end, ec] = std::from_chars(plain.data(), plain.data() + plain.size(), value);
    // An exponent out of a double's range, such as 1E999, is reported through ec.
    if (ec != std::errc() || end != plain.data() + plain.size()) return std::nullopt;
    return value;
}

std::string FormatReal(double x, char decimalSeparator) {
    if (std::isnan(x)) return "NAN";
    if (std::isinf(x)) return x > 0 ? "INF" : "-INF";
    if (x == 0) return "0";
    // 15 significant digits, rounded once, as d.dddddddddddddde[+-]x
    char buf[40];
    // Rounding may carry into the exponent (a run of nines becomes 1.0...), so the layout below
    // relies on the exponent printed here.
    const auto res = std::to_chars(buf, buf + sizeof buf, x, std::chars_format::scientific, 14);
    const std::string_view sci(buf, size_t(res.ptr - buf));
    const bool negative = sci[0] == '-';
    const size_t first = negative ? 1 : 0;
    const size_t ePos = sci.find('e');
    std::string digits;
    for (size_t k = first; k < ePos; ++k)
        if (sci[k] != '.') digits += sci[k];
    while (digits.size() > 1 && digits.back() == '0') digits.pop_back();
    int exponent = 0;
    // from_chars accepts no leading plus, so it is stepped over while a minus is kept.
    std::from_chars(sci.data() + ePos + (sci[ePos + 1] == '+' ? 2 : 1), sci.data() + sci.size(), exponent);

    std::string out = negative ? "-" : "";
    if (exponent >= -5 && exponent < 15) {
        if (exponent < 0) {
            out += '0';
            out += decimalSeparator;
            // 0.00123 has digits "123" and exponent -3, so two zeros go between the separator and
            // the digits.
            out.append(size_t(-exponent - 1), '0');
            out += digits;
        } else {
            const size_t whole = size_t(exponent) + 1;
            // 1500 has digits "15" and exponent 3: four whole places, so two zeros are added back.
            // 12.5 has "125" and exponent 1, so it is split after two digits.
            if (digits.size() <= whole) {
                out += digits;
                out.append(whole - digits.size(), '0');
            } else {
                out.append(digits, 0, whole);
                out += decimalSeparator;
                out.append(digits, whole, std::string::npos);
            }
        }
    } else {
        out += digits[0];
        if (digits.size() > 1) {
            out += decimalSeparator;
            out.append(digits, 1, std::string::npos);
        }
        out += 'E';
        out += std::to_string(exponent);
    }
    return out;
}

}  // namespace bridge
