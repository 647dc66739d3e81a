#pragma once
// The address text of a record turned into the integer that the device file receives.
#include <cstdint>
#include <optional>
#include <string_view>

namespace configurator {

// Leading blanks, then either a sign and decimal digits within the 32-bit signed range, or, without a sign, "$",
// "x", "X", "0x" or "0X" and hexadecimal digits that fit 32 bits. Nothing may follow the digits.
std::optional<int32_t> ConvertAddress(std::string_view text);

// Controller addresses are 16 bits wide; the server would cut any other value to another address.
constexpr int32_t kHighestAddress = 65535;

}  // namespace configurator
