/*
 * Runs ConvertAddress over a table of texts, each paired with the 32-bit number it stands for or
 * with no value when the text must be refused.
 */
#include "configurator/core/address_text.h"

#include <gtest/gtest.h>

namespace configurator {
namespace {

// Leading blanks are skipped, but a TAB or a trailing blank is refused. A sign goes with decimal
// digits only. Hexadecimal fills all 32 bits, so $FFFFFFFF is -1, while decimal 2147483648 is out
// of range.
TEST(AddressTextTest, ConversionTable) {
    struct {
        const char* text;
        std::optional<int32_t> value;
    } cases[] = {
        {"12", 12},
        {" 12", 12},
        {"   +12", 12},
        {"-12", -12},
        {"$1F", 31},
        {"0x1F", 31},
        {"0X1f", 31},
        {"x1F", 31},
        {"X1F", 31},
        {"  $ff", 255},
        {"65535", 65535},
        {"65536", 65536},
        {"-1", -1},
        {"2147483647", 2147483647},
        {"-2147483648", INT32_MIN},
        {"$FFFFFFFF", -1},
        {"0x80000000", INT32_MIN},
        {"007", 7},
        {"2147483648", std::nullopt},
        {"-2147483649", std::nullopt},
        {"99999999999", std::nullopt},
        {"$100000000", std::nullopt},
        {"12 ", std::nullopt},
        {"-$10", std::nullopt},
        {"+0x10", std::nullopt},
        {"", std::nullopt},
        {"   ", std::nullopt},
        {"$", std::nullopt},
        {"0x", std::nullopt},
        {"-", std::nullopt},
        {"1 2", std::nullopt},
        {"\t12", std::nullopt},
        {"12h", std::nullopt},
        {"$G", std::nullopt},
        {"0b1", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(ConvertAddress(c.text), c.value) << '"' << c.text << '"';
}

}  // namespace
}  // namespace configurator
