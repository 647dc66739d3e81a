#include "platform/ini/core/ini_section.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cstdint>
#include <optional>
#include <utility>
#include <vector>
#include <string>

namespace platform {
namespace {

using namespace std::string_literals;

// Lines as the platform hands out a section: each ended by a zero byte, the list by one more.
std::string Block(std::initializer_list<std::string> lines) {
    std::string block;
    // The zero is appended as a char, because a "\0" literal would add nothing. One line "a=1"
    // ends up as a=1, zero, zero.
    for (const std::string& line : lines) block += line + '\0';
    return block + '\0';
}

struct TLookupCase {
    const char* key;
    std::optional<std::string> value;
};

void PrintTo(const TLookupCase& c, std::ostream* os) { *os << c.key; }

class IniSectionLookupTest : public ::testing::TestWithParam<TLookupCase> {
protected:
    static const TIniSection& Section() {
        // Built on first use and then shared by the lookup cases; it is const, so no case can
        // change what a later one reads.
        static const TIniSection section(Block({
            "Key1=value one",
            "KEY2=\"quoted\"",
            "key3=\" spaced quoted \"",
            "key4=\"unbalanced",
            "key5=tail\"",
            "key6='single'",
            "key7=\"a\"b\"",
            "key8='mixed\"",
            "dup=first",
            "DUP=second",
            "bare",
            "bare=later",
            "empty=",
            "empty=later",
            "eq==x=y",
            "quotes=\"\"",
            "quote=\"",
            "spaced = padded ",
            "#hash=2",
        }));
        return section;
    }
};

TEST_P(IniSectionLookupTest, GivesWhatASingleKeyReadGives) {
    const TLookupCase& c = GetParam();
    EXPECT_EQ(Section().Value(c.key), c.value) << c.key;
}

// Only a matching outer pair of quotes goes: "a"b" gives a"b, while 'mixed" keeps both marks. A
// lone quote is no pair and stays. Blanks inside quotes survive, as key3 shows, but those around
// an unquoted value do not.
INSTANTIATE_TEST_SUITE_P(
    Cases, IniSectionLookupTest,
    ::testing::Values(
        TLookupCase{"key1", "value one"s}, TLookupCase{"KEY1", "value one"s}, TLookupCase{"key2", "quoted"s},
        TLookupCase{"key3", " spaced quoted "s}, TLookupCase{"key4", "\"unbalanced"s}, TLookupCase{"key5", "tail\""s},
        TLookupCase{"key6", "single"s}, TLookupCase{"key7", "a\"b"s}, TLookupCase{"key8", "'mixed\""s},
        TLookupCase{"dup", "first"s}, TLookupCase{"bare", std::nullopt},  // the first line has no value, and it wins
        TLookupCase{"empty", ""s}, TLookupCase{"eq", "=x=y"s}, TLookupCase{"quotes", ""s}, TLookupCase{"quote", "\""s},
        TLookupCase{"spaced", "padded"s}, TLookupCase{"#hash", "2"s}, TLookupCase{"missing", std::nullopt}));

// A 2048-byte buffer holds 2047 characters and a terminator. With quotes the result does not
// simply grow with the input: 2047 quoted characters give 2046, yet 2048 give 2047, so removing
// the quotes and then cutting at 2047 would fail the 'd' case.
TEST(IniSectionTest, LongValuesAreCutLikeA2048ByteBuffer) {
    struct {
        std::string raw;
        size_t length;
        char fill;
    } cases[] = {
        {std::string(2047, 'a'), 2047, 'a'},
        {std::string(5000, 'b'), 2047, 'b'},
        {'"' + std::string(2046, 'c') + '"', 2046, 'c'},
        {'"' + std::string(2047, 'd') + '"', 2046, 'd'},  // the closing quote takes the buffer's last place
        {'"' + std::string(2048, 'e') + '"', 2047, 'e'},
        {'"' + std::string(4000, 'f') + '"', 2047, 'f'},
    };
    for (const auto& c : cases) {
        std::string value(IniTextValue(c.raw));
        // The raw length differs in each row, so printing it is enough to identify the failing
        // one.
        EXPECT_EQ(value, std::string(c.length, c.fill)) << c.raw.size();
    }
}

TEST(IniSectionTest, TypedReadsFallBackToTheirDefaults) {
    TIniSection s(Block({"n=0x10", "t=True", "b=2", "z=", "neg=-5"}));
    EXPECT_EQ(s.Integer("N", 7), 16);
    EXPECT_EQ(s.Integer("t", 7), 7);
    // A key with an empty value counts as present for Text, which returns "" below, but it holds
    // no integer, so Integer falls back to 7.
    EXPECT_EQ(s.Integer("z", 7), 7);
    EXPECT_EQ(s.Integer("missing", 7), 7);
    EXPECT_EQ(s.Integer("neg", 7), -5);
    EXPECT_TRUE(s.Boolean("b", false));
    EXPECT_FALSE(s.Boolean("t", false));
    EXPECT_TRUE(s.Boolean("missing", true));
    EXPECT_EQ(s.Text("missing", "dflt"), "dflt");
    EXPECT_EQ(s.Text("z", "dflt"), "");
}

TEST(IniSectionTest, EmptyOrBrokenBlocksGiveNothing) {
    // The s suffix keeps embedded zeros that a plain literal would lose. An unterminated "a=1" is
    // still read, whereas a leading zero is an empty line that ends the list, hiding the a=1
    // behind it.
    for (std::string block : {""s, "\0"s, "\0\0"s, "a=1"s, "\0a=1\0\0"s}) {
        TIniSection s(block);
        EXPECT_EQ(s.Value("a"), block == "a=1" ? std::optional<std::string_view>("1") : std::nullopt);
    }
    EXPECT_EQ(TIniSection(Block({"a=1", "b=2"})).LineCount(), 2u);
}

TEST(IniSectionTest, MovedSectionKeepsItsValues) {
    // Moving a short string copies its characters into the new object's own storage, so a view or
    // pointer kept into the old text would go stale. Both move construction and move assignment
    // are exercised.
    TIniSection small(Block({"a=1"}));  // short enough to sit inside a string object
    TIniSection moved(std::move(small));
    TIniSection assigned;
    assigned = std::move(moved);
    EXPECT_EQ(assigned.Value("A"), std::optional<std::string_view>("1"));
}

// Against the plain rule (case-insensitive keys, first line wins) over keys that stress the numbered lists: sparse,
// huge and non-canonical numbers, many key words, '#' inside words, bare keys.
TEST(IniSectionTest, AgreesWithAPlainScanOnMixedKeys) {
    std::vector<std::pair<std::string, std::optional<std::string>>> lines;
    uint32_t seed = 12345;
    auto next = [&seed] { return seed = seed * 1103515245u + 12345u, (seed >> 8) & 0xFFFF; };
    const char* numbers[] = {"0", "1", "2", "7", "01", "-1", "", "999999999", "4294967296", "12a", "65536"};
    for (int i = 0; i < 3000; ++i) {
        std::string key = "W" + std::to_string(next() % 80) + (next() % 5 == 0 ? "#x#" : "#");
        key += next() % 3 == 0 ? numbers[next() % 11] : std::to_string(next() % 400);
        if (next() % 2) key[0] = 'w';
        std::optional<std::string> value;
        if (next() % 10) value = std::to_string(i);
        lines.emplace_back(key, value);
    }
    std::string block;
    for (auto& line : lines) block += line.first + (line.second ? "=" + *line.second : "") + '\0';
    TIniSection section(block + '\0');
    auto fold = [](std::string s) {
        for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        return s;
    };
    for (int i = 0; i < 2000; ++i) {
        std::string probe = i % 2 ? lines[next() % lines.size()].first
                                  : "W" + std::to_string(next() % 90) + "#" + std::to_string(next() % 500);
        std::optional<std::string> expected;
        for (auto& line : lines) {
            if (fold(line.first) == fold(probe)) {
                expected = line.second;
                break;
            }
        }
        auto got = section.Value(probe);
        ASSERT_EQ(got.has_value(), expected.has_value()) << probe;
        if (got) {
            EXPECT_EQ(*got, *expected) << probe;
        }
        // the same key by its word and number, where the number is one the key reads as
        const size_t hash = probe.rfind('#');
        const std::string digits = probe.substr(hash + 1);
        if (!digits.empty() && digits.size() <= 10 && digits.find_first_not_of("0123456789") == std::string::npos &&
            std::to_string(std::stoull(digits)) == digits && std::stoull(digits) <= SIZE_MAX) {
            EXPECT_EQ(section.Numbered(probe.substr(0, hash + 1)).Value(std::stoull(digits)), got) << probe;
        }
    }
}

TEST(IniSectionTest, NumberedKeys) {
    TNumberedKey name("Nazev#");
    EXPECT_EQ(name(0), "Nazev#0");
    EXPECT_EQ(name(16777216), "Nazev#16777216");
    // A short number after a long one on the same object shows that no digits of 16777216 are left
    // behind.
    EXPECT_EQ(name(7), "Nazev#7");
    EXPECT_EQ(TNumberedKey("ININame#")(-1), "ININame#-1");
}

}  // namespace
}  // namespace platform
