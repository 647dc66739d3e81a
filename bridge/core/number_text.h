#pragma once
// Numbers as the user's texts hold them. Independent of the C library's locale: the decimal separator is handed in.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace bridge {

// Leading blanks, an optional sign and decimal digits, within the 32-bit range; nothing may follow.
std::optional<int32_t> ParseWholeNumber(std::string_view text);

// Blanks around, an optional sign, digits with at most one decimal separator, an optional exponent (E or e,
// optional sign, digits). None for anything else, also for a magnitude a double cannot hold.
std::optional<double> ParseReal(std::string_view text, char decimalSeparator);

// General form: at most 15 significant digits, no trailing zeros, fixed-point from 1E-5 up to 15 integer
// digits and scientific (1.5E20, 2E-7) beyond; "NAN", "INF" and "-INF" for the special values.
std::string FormatReal(double x, char decimalSeparator);

}  // namespace bridge
