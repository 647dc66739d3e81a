/*
 * Checks the round trip of a counted list of names between an ini section and a vector. Section()
 * packs lines into the block that TIniSection parses and ReadDeviceList turns that into names,
 * while DeviceListKeys goes the other way and returns key and value pairs ready to be written.
 */
#include "configurator/core/device_list.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using Names = std::vector<std::string>;

// Lines as the platform hands out a section: each ended by a zero byte, the list by one more.
platform::TIniSection Section(std::initializer_list<std::string> lines) {
    std::string block;
    for (const std::string& line : lines) block += line + '\0';
    // With no lines the block is a lone zero byte, which is how the "no section" case is made.
    return platform::TIniSection(block + '\0');
}

struct TReadCase {
    const char* name;
    std::initializer_list<std::string> lines;
    Names list;
};

TEST(DeviceList, ReadsCountedNamesAndCapsTheCountByTheSection) {
    const TReadCase cases[] = {
        {"in order", {"PocetDacto=2", "ININame#0=C:\\a.ini", "ININame#1=C:\\b.ini"}, {"C:\\a.ini", "C:\\b.ini"}},
        {"a gap in the keys", {"PocetDacto=3", "ININame#0=a", "ININame#2=c"}, {"a", "", "c"}},
        {"names beyond the count", {"PocetDacto=1", "ININame#0=a", "ININame#1=b"}, {"a"}},
        {"no count", {"ININame#0=a"}, {}},
        {"a count that is no number", {"PocetDacto=two", "ININame#0=a"}, {}},
        {"a negative count", {"PocetDacto=-4", "ININame#0=a"}, {}},
        {"a zero count", {"PocetDacto=0"}, {}},
        {"no section", {}, {}},
        {"a huge count in a short section", {"PocetDacto=2147483647", "ININame#0=a", "ININame#1=b"}, {"a", "b", ""}},
    };
    // The huge count yields three entries, as many as the section has lines with the count line
    // included, so a corrupt count cannot force a giant allocation.
    for (const TReadCase& c : cases) EXPECT_EQ(configurator::ReadDeviceList(Section(c.lines)), c.list) << c.name;

    // a list longer than the server serves is kept whole, so that saving it keeps every entry
    std::string block = "PocetDacto=300";
    // Added as a char, because a zero inside the literal would end it there.
    block += '\0';
    for (int i = 0; i < 300; ++i) block += "ININame#" + std::to_string(i) + "=d" + std::to_string(i) + '\0';
    Names long_list = configurator::ReadDeviceList(platform::TIniSection(block + '\0'));
    ASSERT_EQ(long_list.size(), 300u);
    EXPECT_EQ(long_list.back(), "d299");
}

TEST(DeviceList, SavingWritesTheCountFirstThenEveryEntry) {
    // The empty name and the repeated one both keep their place, since an entry is known by its
    // index.
    auto keys = configurator::DeviceListKeys({"C:\\a.ini", "", "C:\\a.ini"});
    ASSERT_EQ(keys.size(), 4u);
    EXPECT_EQ(keys[0].key, "PocetDacto");
    EXPECT_EQ(keys[0].value, "3");
    EXPECT_EQ(keys[1].key, "ININame#0");
    EXPECT_EQ(keys[1].value, "C:\\a.ini");
    EXPECT_EQ(keys[2].key, "ININame#1");
    EXPECT_EQ(keys[2].value, "");
    EXPECT_EQ(keys[3].key, "ININame#2");

    auto empty = configurator::DeviceListKeys({});
    ASSERT_EQ(empty.size(), 1u);
    EXPECT_EQ(empty[0].key, "PocetDacto");
    EXPECT_EQ(empty[0].value, "0");
}

}  // namespace
