/*
 * Fixes which texts convert to a 32-bit integer and which are refused as a whole, then how a
 * boolean read builds on that conversion. A table of texts and expected results drives one
 * parameterised test, and a second test covers booleans, where a refused text yields the caller's
 * default.
 */
#include "platform/ini/core/ini_number.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace platform {
namespace {

struct TNumberCase {
    const char* text;
    // Empty means refused, which must stay distinct from a converted zero: "0" expects 0, ""
    // expects no value.
    std::optional<int32_t> value;
};

// GoogleTest finds this by argument-dependent lookup and uses it to name a failing case; the
// quotes keep "" and " " apart in the output.
void PrintTo(const TNumberCase& c, std::ostream* os) { *os << '"' << c.text << '"'; }

class IniNumberTest : public ::testing::TestWithParam<TNumberCase> {};

TEST_P(IniNumberTest, ConvertsOrRefuses) {
    const TNumberCase& c = GetParam();
    EXPECT_EQ(ParseIniInteger(c.text), c.value) << '"' << c.text << '"';
}

// Hexadecimal is limited by 32 bits, not by the signed range: 0xFFFFFFFF gives -1, while decimal
// 2147483648 is refused. Leading zeros do not count as overflow, so the nine digits of 0x000000010
// still give 16.
INSTANTIATE_TEST_SUITE_P(
    Cases, IniNumberTest,
    ::testing::Values(TNumberCase{"0", 0}, TNumberCase{"42", 42}, TNumberCase{"+42", 42}, TNumberCase{"-42", -42},
                      TNumberCase{"007", 7}, TNumberCase{"   12", 12}, TNumberCase{"2147483647", 2147483647},
                      TNumberCase{"-2147483648", INT32_MIN}, TNumberCase{"0x10", 16}, TNumberCase{"0X1f", 31},
                      TNumberCase{"0xFFFFFFFF", -1}, TNumberCase{"0x000000010", 16}, TNumberCase{"$10", 16},
                      TNumberCase{"x10", 16}, TNumberCase{"X7fffffff", 2147483647}, TNumberCase{"-$10", -16},
                      TNumberCase{"  $ff", 255}, TNumberCase{"70000", 70000},
                      // nothing converts
                      TNumberCase{"", std::nullopt}, TNumberCase{" ", std::nullopt}, TNumberCase{"True", std::nullopt},
                      TNumberCase{"12a", std::nullopt}, TNumberCase{"12 ", std::nullopt},
                      TNumberCase{"1.5", std::nullopt}, TNumberCase{"+", std::nullopt}, TNumberCase{"-", std::nullopt},
                      TNumberCase{"$", std::nullopt}, TNumberCase{"x", std::nullopt},
                      TNumberCase{"0x", std::nullopt},  // two characters only: decimal 0 followed by "x"
                      TNumberCase{"0xg", std::nullopt},
                      TNumberCase{" 0x10", std::nullopt},  // "0x" counts only at the very start
                      TNumberCase{"-0x10", std::nullopt}, TNumberCase{"2147483648", std::nullopt},
                      TNumberCase{"-2147483649", std::nullopt}, TNumberCase{"99999999999999999999", std::nullopt},
                      TNumberCase{"0x100000000", std::nullopt}, TNumberCase{"$123456789", std::nullopt},
                      TNumberCase{"\t5", std::nullopt}, TNumberCase{"--5", std::nullopt}));

TEST(IniBooleanTest, AnyIntegerButZeroIsTrue) {
    EXPECT_FALSE(IniBoolean("True", false));  // not an integer: the default
    EXPECT_TRUE(IniBoolean("True", true));
    EXPECT_TRUE(IniBoolean("2", false));
    EXPECT_TRUE(IniBoolean("-1", false));
    // "0" does convert, so the default of true must not show through.
    EXPECT_FALSE(IniBoolean("0", true));
    EXPECT_FALSE(IniBoolean("", false));
}

}  // namespace
}  // namespace platform
