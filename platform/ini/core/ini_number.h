#pragma once
// Integer and boolean values of the configuration files, read as text and converted.
#include <cstdint>
#include <optional>
#include <string_view>

namespace platform {

// "0x1F" (longer than two characters), or leading blanks, an optional sign and decimal digits or hex digits after
// "$", "x" or "X". Nothing may follow the digits, and the value must fit 32 bits; otherwise there is no value.
std::optional<int32_t> ParseIniInteger(std::string_view text);

// Hex digits up to the end of the text, all 32 bits usable ("FFFFFFFF"); nothing else may stand in it.
std::optional<uint32_t> ParseHexDigits(std::string_view digits);
// Decimal digits up to the end of the text, as a magnitude of at most 2^31 (the most a negative value needs).
std::optional<uint32_t> ParseDecimalDigits(std::string_view digits);

inline int32_t IniInteger(std::string_view text, int32_t fallback) { return ParseIniInteger(text).value_or(fallback); }

// A boolean is an integer with the default 0 or 1; every integer but 0 is true.
inline bool IniBoolean(std::string_view text, bool fallback) { return IniInteger(text, fallback ? 1 : 0) != 0; }

}  // namespace platform
