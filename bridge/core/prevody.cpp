#include "bridge/core/prevody.h"

#include <cmath>
#include <cstring>

namespace bridge {
namespace {

constexpr int kMinExponent = -128;
constexpr int kMaxExponent = 127;
constexpr uint32_t kMantissaEnd = 1u << 23;  // a rounded mantissa reaching this carries into the exponent
constexpr uint32_t kTopMantissaBit = 1u << 22;
constexpr uint32_t kSignBit = 1u << 23;  // in the 24-bit sign-and-mantissa word
constexpr TFourBytes kDeviceZero = {0x80, 0x00, 0x00, 0x00};

// Halfway between the largest binary32 magnitude and 2^128; ties to even round it up to infinity.
constexpr double kSingleOverflow = 0x1.ffffffp127;

uint32_t BigEndian(const TFourBytes& b) {
    return uint32_t(b[0]) << 24 | uint32_t(b[1]) << 16 | uint32_t(b[2]) << 8 | uint32_t(b[3]);
}

TFourBytes ToBigEndian(uint32_t w) { return {uint8_t(w >> 24), uint8_t(w >> 16), uint8_t(w >> 8), uint8_t(w)}; }

}  // namespace

double SingleBEToDouble(const TFourBytes& bytes) {
    const uint32_t bits = BigEndian(bytes);
    float f;
    std::memcpy(&f, &bits, sizeof f);
    return f;
}

double DeviceFloatToDouble(const TFourBytes& bytes) {
    const int e = bytes[0] < 0x80 ? int(bytes[0]) : int(bytes[0]) - 256;
    const uint32_t m = uint32_t(bytes[1] & 0x7F) << 16 | uint32_t(bytes[2]) << 8 | uint32_t(bytes[3]);
    const double magnitude = std::ldexp(double(m), e - 23);  // at most 24 bits at 2^-151 .. 2^104: exact
    return (bytes[1] & 0x80) ? -magnitude : magnitude;
}

std::optional<TFourBytes> DoubleToDeviceFloat(double x) {
    if (!std::isfinite(x)) return std::nullopt;
    const double y = std::fabs(x);
    if (y == 0) return kDeviceZero;
    int e = 0;
    std::frexp(y, &e);  // 2^(e-1) <= y < 2^e
    if (e > kMaxExponent) return std::nullopt;
    if (e < kMinExponent) e = kMinExponent;
    // Scaling by a power of two and splitting off the fraction are exact, so the tie test is exact too.
    const double scaled = std::ldexp(y, 23 - e);
    const double whole = std::floor(scaled);
    uint32_t m = uint32_t(whole);
    if (scaled - whole >= 0.5) ++m;
    if (m == kMantissaEnd) {
        m = kTopMantissaBit;
        ++e;
        if (e > kMaxExponent) return std::nullopt;
    }
    if (m == 0) return kDeviceZero;  // a magnitude below half the smallest step is written as zero
    if (std::signbit(x)) m |= kSignBit;
    return TFourBytes{uint8_t(e & 0xFF), uint8_t(m >> 16), uint8_t(m >> 8), uint8_t(m)};
}

std::optional<TFourBytes> DoubleToSingleBE(double x) {
    if (!std::isfinite(x) || std::fabs(x) >= kSingleOverflow) return std::nullopt;
    const float f = static_cast<float>(x);
    uint32_t bits;
    std::memcpy(&bits, &f, sizeof bits);
    return ToBigEndian(bits);
}

}  // namespace bridge
