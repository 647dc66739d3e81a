/*
 * Checks the conversions between numbers and text: strict parsing of whole and real numbers, and
 * formatting of reals to 15 significant digits. Fixed tables pin the accepted, refused and
 * formatted texts. A randomised test then joins the two directions, feeding the output of
 * FormatReal to ParseReal with the same separator.
 */
#include "bridge/core/number_text.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <random>

namespace {

using bridge::FormatReal;
using bridge::ParseReal;
using bridge::ParseWholeNumber;

TEST(ParseWholeNumber, TakesSignedDecimalDigitsOnly) {
    EXPECT_EQ(ParseWholeNumber("0"), 0);
    EXPECT_EQ(ParseWholeNumber("-20"), -20);
    EXPECT_EQ(ParseWholeNumber("+7"), 7);
    EXPECT_EQ(ParseWholeNumber("  65535"), 65535);
    EXPECT_EQ(ParseWholeNumber("2147483647"), 2147483647);
    EXPECT_EQ(ParseWholeNumber("-2147483648"), INT32_MIN);
    EXPECT_EQ(ParseWholeNumber("007"), 7);
    // Leading spaces are accepted above, but a trailing one is refused, as is a value one past
    // either end of the int32 range.
    for (const char* bad : {"", " ", "-", "+", "abc", "12 ", "1.5", "1e3", "2147483648", "-2147483649",
                            "99999999999999999999", "--1", "0x10", "8:00"})
        EXPECT_FALSE(ParseWholeNumber(bad).has_value()) << "[" << bad << "]";
}

TEST(ParseReal, TakesTheGivenSeparatorOnly) {
    struct {
        const char* Text;
        char Separator;
        double Value;
    } good[] = {
        {"12.5", '.', 12.5},
        {"12,5", ',', 12.5},
        {"1E3", '.', 1000},
        {"1e3", ',', 1000},
        {"-0.5", '.', -0.5},
        {"+2", ',', 2},
        {" 3.25 ", '.', 3.25},
        {".5", '.', 0.5},
        {"5.", '.', 5},
        {"2,5e-3", ',', 0.0025},
        {"1E+2", '.', 100},
        {"0.1", '.', 0.1},
        {"123456789012345678901234567890", '.', 1.2345678901234568e29},
    };
    for (const auto& c : good) {
        const auto got = ParseReal(c.Text, c.Separator);
        ASSERT_TRUE(got.has_value()) << c.Text;
        // Exact comparison on purpose: the parsed value must be the same double that the compiler
        // makes of the literal.
        EXPECT_EQ(*got, c.Value) << c.Text;
    }
    // Overflow (1e400) and underflow (1e-400) are both refused; neither becomes infinity or zero.
    struct {
        const char* Text;
        char Separator;
    } bad[] = {{"12,5", '.'}, {"12.5", ','},  {"", '.'},     {".", '.'},     {"1E", '.'},
               {"E3", '.'},   {"1.2.3", '.'}, {"abc", '.'},  {"1 000", '.'}, {"NAN", '.'},
               {"INF", '.'},  {"1e400", '.'}, {"0x10", '.'}, {"1e-400", '.'}};
    for (const auto& c : bad) EXPECT_FALSE(ParseReal(c.Text, c.Separator).has_value()) << c.Text;
}

// Rounding to 15 digits comes before the choice of notation: 999999999999999.9 rounds up to a
// 16-digit number and so prints as 1E15. Small values stay in fixed notation at 0.00001 but not at
// 0.0000015. Negative zero loses its sign.
TEST(FormatReal, GivesTheGeneralFormWithFifteenDigits) {
    struct {
        double Value;
        char Separator;
        const char* Text;
    } cases[] = {
        {101, '.', "101"},
        {12.5, ',', "12,5"},
        {-0.001, '.', "-0.001"},
        {0.1, '.', "0.1"},
        {0.09999999403953552, '.', "0.0999999940395355"},
        {12345.677734375, ',', "12345,677734375"},
        {1.0 / 3, '.', "0.333333333333333"},
        {2.0 / 3, ',', "0,666666666666667"},
        {123456789012345.0, '.', "123456789012345"},
        {1234567890123456.0, '.', "1.23456789012346E15"},
        {1e20, '.', "1E20"},
        {-1.5e20, ',', "-1,5E20"},
        {0.00001, '.', "0.00001"},
        {0.0000015, '.', "1.5E-6"},
        {1.7014116317805963e38, '.', "1.7014116317806E38"},
        {std::ldexp(1.0, -151), '.', "3.50324616081204E-46"},
        {0.0, '.', "0"},
        {-0.0, '.', "0"},
        {999999999999999.9, '.', "1E15"},
        {std::numeric_limits<double>::quiet_NaN(), '.', "NAN"},
        {HUGE_VAL, '.', "INF"},
        {-HUGE_VAL, '.', "-INF"},
    };
    for (const auto& c : cases) EXPECT_EQ(FormatReal(c.Value, c.Separator), c.Text) << c.Text;
}

// The value text of a limit line reads back as the value to 15 significant digits, with either separator;
// arbitrary doubles, most of them far outside any controller's range.
TEST(FormatReal, ReadsBackToFifteenDigits) {
    // A fixed seed makes a failure repeatable.
    std::mt19937_64 random(42);
    for (int i = 0; i < 100000; ++i) {
        // Random bits reinterpreted as a double spread the samples over all exponents; NaN and
        // infinity can come up too and are skipped below.
        const uint64_t raw = random();
        double x;
        std::memcpy(&x, &raw, sizeof x);
        if (!std::isfinite(x) || std::fabs(x) < 1e-300) continue;  // keep the 15th digit a normal double
        const char separator = i % 2 ? ',' : '.';
        const std::string text = FormatReal(x, separator);
        const auto back = ParseReal(text, separator);
        ASSERT_TRUE(back.has_value()) << text;
        const double y = std::fabs(x);
        // For 12.5 the floor of log10 is 1, so the 15th digit is worth 1e-13 and half of it is
        // 5e-14.
        const double halfUnit = 0.5 * std::pow(10.0, std::floor(std::log10(y)) - 14);  // of the 15th digit
        const double ulp = std::nextafter(y, HUGE_VAL) - y;
        // Formatting may lose half a unit of the 15th digit; the two ulps and the small factor
        // leave room for rounding in the conversions and in this bound itself.
        EXPECT_LE(std::fabs(*back - x), (halfUnit + 2 * ulp) * (1 + 1e-9)) << text;
    }
}

}  // namespace
