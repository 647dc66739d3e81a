#pragma once
// The controllers' 4-byte number formats: the device float of the "Virlo80" family and the big-endian IEEE single
// of the "Dacto" family.
#include <array>
#include <cstdint>
#include <optional>

namespace bridge {

using TFourBytes = std::array<uint8_t, 4>;  // as on the wire, most significant byte first

// Exact for every pattern; infinities and not-a-numbers come out as themselves.
double SingleBEToDouble(const TFourBytes& bytes);

// Exact for every pattern (the format has no infinities or not-a-numbers).
double DeviceFloatToDouble(const TFourBytes& bytes);

// The pattern nearest to x (ties away from zero); both zeros give 80 00 00 00. None for a not-a-number, an
// infinity or a magnitude that rounds to 2^127 or more, which the format cannot hold.
std::optional<TFourBytes> DoubleToDeviceFloat(double x);

// Rounded to nearest, ties to even. None for a not-a-number, an infinity or a value that rounds beyond the
// largest binary32 magnitude.
std::optional<TFourBytes> DoubleToSingleBE(double x);

}  // namespace bridge
