#include "bridge/core/prevody.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstring>
#include <limits>
#include <random>

namespace {

using bridge::DeviceFloatToDouble;
using bridge::DoubleToDeviceFloat;
using bridge::DoubleToSingleBE;
using bridge::SingleBEToDouble;
using bridge::TFourBytes;

const double kInf = std::numeric_limits<double>::infinity();
const double kNaN = std::numeric_limits<double>::quiet_NaN();

struct TDeviceFloatCase {
    double Number;
    TFourBytes Bytes;
    double ReadBack;
};

const TDeviceFloatCase kDeviceFloatCases[] = {
    {1.0, {0x01, 0x40, 0x00, 0x00}, 1.0},
    {-1.0, {0x01, 0xC0, 0x00, 0x00}, -1.0},
    {0.5, {0x00, 0x40, 0x00, 0x00}, 0.5},
    {3.0, {0x02, 0x60, 0x00, 0x00}, 3.0},
    {-2.5, {0x02, 0xD0, 0x00, 0x00}, -2.5},
    {100.0, {0x07, 0x64, 0x00, 0x00}, 100.0},
    {1000.5, {0x0A, 0x7D, 0x10, 0x00}, 1000.5},
    {0.1, {0xFD, 0x66, 0x66, 0x66}, 0.09999999403953552},
    {12345.678, {0x0E, 0x60, 0x73, 0x5B}, 12345.677734375},
    {-0.001, {0xF7, 0xC1, 0x89, 0x37}, -0.0009999999310821295},
    {0.0, {0x80, 0x00, 0x00, 0x00}, 0.0},
    {-0.0, {0x80, 0x00, 0x00, 0x00}, 0.0},
    {0.99999997, {0x01, 0x40, 0x00, 0x00}, 1.0},  // the rounding carries into the exponent
    {std::ldexp(1.0, -128), {0x81, 0x40, 0x00, 0x00}, std::ldexp(1.0, -128)},
    {std::ldexp(1.0, -130), {0x80, 0x20, 0x00, 0x00}, std::ldexp(1.0, -130)},
    // the largest magnitude, and the last double below the midpoint to 2^127
    {0x1.fffffcp126, {0x7F, 0x7F, 0xFF, 0xFF}, 0x1.fffffcp126},
    {std::nextafter(0x1.fffffep126, 0.0), {0x7F, 0x7F, 0xFF, 0xFF}, 0x1.fffffcp126},
    // below 2^-129 the exponent stays -128: ties away from zero, anything smaller is zero
    {std::ldexp(1.0, -152), {0x80, 0x00, 0x00, 0x01}, std::ldexp(1.0, -151)},
    {-std::ldexp(1.0, -152), {0x80, 0x80, 0x00, 0x01}, -std::ldexp(1.0, -151)},
    {std::nextafter(std::ldexp(1.0, -152), 0.0), {0x80, 0x00, 0x00, 0x00}, 0.0},
    {-5e-324, {0x80, 0x00, 0x00, 0x00}, 0.0},
    // a tie in the normal range goes away from zero
    {1.0 + std::ldexp(1.0, -23), {0x01, 0x40, 0x00, 0x01}, 1.0 + std::ldexp(1.0, -22)},
    {-(1.0 + std::ldexp(1.0, -23)), {0x01, 0xC0, 0x00, 0x01}, -(1.0 + std::ldexp(1.0, -22))},
};

TEST(DeviceFloat, WritesAndReadsTheTable) {
    for (const auto& c : kDeviceFloatCases) {
        SCOPED_TRACE(testing::Message() << std::hexfloat << c.Number);
        const auto bytes = DoubleToDeviceFloat(c.Number);
        ASSERT_TRUE(bytes.has_value());
        EXPECT_EQ(*bytes, c.Bytes);
        EXPECT_EQ(DeviceFloatToDouble(c.Bytes), c.ReadBack);
    }
}

TEST(DeviceFloat, ReadsExtremePatterns) {
    EXPECT_EQ(DeviceFloatToDouble({0x7F, 0x7F, 0xFF, 0xFF}), 8388607.0 * std::ldexp(1.0, 104));
    EXPECT_NEAR(DeviceFloatToDouble({0x7F, 0x7F, 0xFF, 0xFF}), 1.7014116e38, 1e31);
    EXPECT_EQ(DeviceFloatToDouble({0x80, 0x00, 0x00, 0x01}), std::ldexp(1.0, -151));
    EXPECT_EQ(DeviceFloatToDouble({0x81, 0xC0, 0x00, 0x00}), -std::ldexp(1.0, -128));
    EXPECT_EQ(DeviceFloatToDouble({0x05, 0x00, 0x00, 0x00}), 0.0);  // a zero mantissa is zero whatever e
    EXPECT_TRUE(std::signbit(DeviceFloatToDouble({0x05, 0x80, 0x00, 0x00})));
    EXPECT_EQ(DeviceFloatToDouble({0x02, 0x20, 0x00, 0x00}), 1.0);  // bit 22 clear: not normalised, still exact
}

TEST(DeviceFloat, RefusesWhatTheFormatCannotHold) {
    const double refused[] = {
        kNaN, kInf,    -kInf,   std::ldexp(1.0, 127), 0x1.fffffep126 /* rounds to 2^127 */, -0x1.fffffep126,
        1e39, DBL_MAX, -DBL_MAX};
    for (double x : refused) EXPECT_FALSE(DoubleToDeviceFloat(x).has_value()) << std::hexfloat << x;
}

struct TSingleCase {
    double Number;
    TFourBytes Bytes;
};

TEST(SingleBE, WritesRoundedToNearestEven) {
    const TSingleCase cases[] = {
        {1.0, {0x3F, 0x80, 0x00, 0x00}},
        {-2.5, {0xC0, 0x20, 0x00, 0x00}},
        {0.1, {0x3D, 0xCC, 0xCC, 0xCD}},
        {-0.0, {0x80, 0x00, 0x00, 0x00}},
        {1.0 + std::ldexp(1.0, -24), {0x3F, 0x80, 0x00, 0x00}},      // tie to the even neighbour below
        {1.0 + 3 * std::ldexp(1.0, -24), {0x3F, 0x80, 0x00, 0x02}},  // tie to the even neighbour above
        {double(FLT_MAX), {0x7F, 0x7F, 0xFF, 0xFF}},
        {std::nextafter(0x1.ffffffp127, 0.0), {0x7F, 0x7F, 0xFF, 0xFF}},
        {std::ldexp(1.0, -149), {0x00, 0x00, 0x00, 0x01}},
        {1e-50, {0x00, 0x00, 0x00, 0x00}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hexfloat << c.Number);
        const auto bytes = DoubleToSingleBE(c.Number);
        ASSERT_TRUE(bytes.has_value());
        EXPECT_EQ(*bytes, c.Bytes);
    }
    for (double x : {kNaN, kInf, -kInf, 0x1.ffffffp127, -0x1.ffffffp127, 1e39, DBL_MAX})
        EXPECT_FALSE(DoubleToSingleBE(x).has_value()) << std::hexfloat << x;
}

TEST(SingleBE, ReadsEveryKindOfPattern) {
    EXPECT_EQ(SingleBEToDouble({0x3F, 0x80, 0x00, 0x00}), 1.0);
    EXPECT_EQ(SingleBEToDouble({0xC0, 0x20, 0x00, 0x00}), -2.5);
    EXPECT_EQ(SingleBEToDouble({0x3D, 0xCC, 0xCC, 0xCD}), 0.100000001490116119384765625);
    EXPECT_EQ(SingleBEToDouble({0x00, 0x00, 0x00, 0x01}), std::ldexp(1.0, -149));
    EXPECT_EQ(SingleBEToDouble({0x7F, 0x80, 0x00, 0x00}), kInf);
    EXPECT_EQ(SingleBEToDouble({0xFF, 0x80, 0x00, 0x00}), -kInf);
    EXPECT_TRUE(std::isnan(SingleBEToDouble({0x7F, 0xC0, 0x00, 0x00})));
    EXPECT_TRUE(std::isnan(SingleBEToDouble({0xFF, 0x80, 0x00, 0x01})));  // a signalling pattern
}

// The magnitude patterns in increasing order of value: exponent -128 with any mantissa, then normalised ones.
struct TMagnitude {
    int E;
    uint32_t M;
};

TMagnitude MagnitudeOf(const TFourBytes& b) {
    return {b[0] < 0x80 ? int(b[0]) : int(b[0]) - 256, uint32_t(b[1] & 0x7F) << 16 | uint32_t(b[2]) << 8 | b[3]};
}

double ValueOf(TMagnitude m) { return std::ldexp(double(m.M), m.E - 23); }

TMagnitude Above(TMagnitude m) {
    if (m.M + 1 < (1u << 23)) return {m.E, m.M + 1};
    return {m.E + 1, 1u << 22};  // at e = 127 this is 2^127, the first magnitude refused
}

TMagnitude Below(TMagnitude m) {
    if (m.E > -128 && m.M == (1u << 22)) return {m.E - 1, (1u << 23) - 1};
    return {m.E, m.M - 1};
}

// Checks that the pattern written for x is the one nearest to |x| among its neighbours, ties away from zero,
// and that its value reads back exactly. Neighbour midpoints are exact in a double (24-bit mantissas).
void ExpectNearest(double x) {
    const double y = std::fabs(x);
    const auto bytes = DoubleToDeviceFloat(x);
    const double refuseFrom = (ValueOf({127, (1u << 23) - 1}) + std::ldexp(1.0, 127)) / 2;
    if (y >= refuseFrom) {
        EXPECT_FALSE(bytes.has_value()) << std::hexfloat << x;
        return;
    }
    ASSERT_TRUE(bytes.has_value()) << std::hexfloat << x;
    const double back = DeviceFloatToDouble(*bytes);
    if (back == 0) {
        EXPECT_EQ(*bytes, (TFourBytes{0x80, 0, 0, 0}));
        EXPECT_LT(y, std::ldexp(1.0, -152)) << std::hexfloat << x;
        return;
    }
    EXPECT_EQ(std::signbit(back), std::signbit(x)) << std::hexfloat << x;
    const TMagnitude m = MagnitudeOf(*bytes);
    ASSERT_TRUE(m.E == -128 || m.M >= (1u << 22)) << "not normalised: " << std::hexfloat << x;
    const double v = std::fabs(back);
    const double up = ValueOf(Above(m));
    const double low = m.M == 0 ? 0 : ValueOf(Below(m));
    EXPECT_LT(y, (v + up) / 2) << std::hexfloat << x;   // a tie above would have gone up
    EXPECT_GE(y, (low + v) / 2) << std::hexfloat << x;  // a tie below stays with the larger magnitude
    // the value written reads back as itself and writes the same pattern again
    EXPECT_EQ(DoubleToDeviceFloat(back), bytes) << std::hexfloat << x;
}

TEST(DeviceFloat, WritesTheNearestPatternAcrossTheWholeRange) {
    std::mt19937_64 random(20261221);
    std::uniform_int_distribution<int> exponent(-160, 130);
    std::uniform_int_distribution<uint64_t> bits;
    for (int i = 0; i < 200000; ++i) {
        // any double at all, most of them far outside the format in either direction
        uint64_t raw = bits(random);
        double any;
        std::memcpy(&any, &raw, sizeof any);
        if (std::isfinite(any)) ExpectNearest(any);
        // a double inside or near the format's range
        const double scaled = std::ldexp(1.0 + double(bits(random) >> 12) * 0x1p-52, exponent(random));
        ExpectNearest(i % 2 ? scaled : -scaled);
        // an exact tie between two neighbouring patterns, and the doubles either side of it
        const TMagnitude m{exponent(random) % 128, uint32_t(bits(random) % (1u << 22)) | (1u << 22)};
        const double tie = (ValueOf(m) + ValueOf(Above(m))) / 2;
        ExpectNearest(tie);
        ExpectNearest(std::nextafter(tie, 0.0));
        ExpectNearest(-std::nextafter(tie, kInf));
    }
}

TEST(DeviceFloat, EveryNormalisedPatternReadsBackAndWritesItself) {
    std::mt19937_64 random(1983);
    std::uniform_int_distribution<uint32_t> bits;
    for (int i = 0; i < 200000; ++i) {
        TFourBytes b;
        const uint32_t raw = bits(random);
        b = {uint8_t(raw >> 24), uint8_t(raw >> 16), uint8_t(raw >> 8), uint8_t(raw)};
        if (b[0] != 0x80) b[1] |= 0x40;  // normalised, or exponent -128 with any mantissa
        const double value = DeviceFloatToDouble(b);
        const auto again = DoubleToDeviceFloat(value);
        ASSERT_TRUE(again.has_value());
        if (value == 0)
            EXPECT_EQ(*again, (TFourBytes{0x80, 0, 0, 0}));
        else
            EXPECT_EQ(*again, b);
    }
}

}  // namespace
