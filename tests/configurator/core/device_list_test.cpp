#include "configurator/core/device_list.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "bridge/core/device_config.h"

namespace {

using Names = std::vector<std::string>;
using Keys = std::vector<std::pair<std::string, std::string>>;

// Lines as the platform hands out a section: each ended by a zero byte, the list by one more.
platform::TIniSection Section(const std::vector<std::string>& lines) {
    std::string block;
    for (const std::string& line : lines) block += line + '\0';
    return platform::TIniSection(block + '\0');
}

// The lines after the keys are written as the profile functions write them: over the line of the key, or added.
std::vector<std::string> Written(std::vector<std::string> lines, const std::vector<configurator::TProfileKey>& keys) {
    for (const configurator::TProfileKey& key : keys) {
        bool replaced = false;
        for (std::string& line : lines) {
            if (line.compare(0, key.key.size() + 1, key.key + "=") != 0) continue;
            line = key.key + "=" + key.value;
            replaced = true;
            break;
        }
        if (!replaced) lines.push_back(key.key + "=" + key.value);
    }
    return lines;
}

Names Numbered(const char* prefix, int count) {
    Names names;
    for (int i = 0; i < count; ++i) names.push_back(prefix + std::to_string(i));
    return names;
}

struct TSaveCase {
    const char* name;
    std::vector<std::string> lines;  // the section as it stands
    Names list;                      // in the window
    Keys keys;                       // what the save writes, in order
};

TEST(DeviceList, SavingWritesOnlyWhatMakesTheServerLoadTheList) {
    std::vector<std::string> long_section = {"PocetDacto=300"};
    for (const std::string& name : Numbered("d", 300)) long_section.push_back("ININame#" + name.substr(1) + "=" + name);
    Names served = Numbered("d", 256);
    const TSaveCase cases[] = {
        {"as loaded: a count above the names", {"PocetDacto=4", "ININame#0=a"}, {"a", "", "", ""}, {}},
        {"as loaded: in order", {"PocetDacto=2", "ININame#0=a", "ININame#1=b"}, {"a", "b"}, {}},
        {"as loaded: blanks and quotes that the server takes off",
         {"pocetdacto=1", "ininame#0= \"C:\\a b.ini\" "},
         {"C:\\a b.ini"},
         {}},
        {"as loaded: a count the server cuts at its device limit", long_section, served, {}},
        {"as loaded: a count that is no number", {"PocetDacto=two", "ININame#0=a"}, {}, {}},
        {"as loaded: a negative count", {"PocetDacto=-4"}, {}, {}},
        {"an empty list in no section", {}, {}, {{"PocetDacto", "0"}}},
        {"an entry changed", {"PocetDacto=2", "ININame#0=a", "ININame#1=b"}, {"a", "c"}, {{"ININame#1", "c"}}},
        {"an entry emptied", {"PocetDacto=1", "ININame#0=a"}, {""}, {{"ININame#0", ""}}},
        {"entries deleted",
         {"Other=kept", "PocetDacto=5", "ININame#0=a", "ININame#1=b", "ININame#2=c", "ININame#3=d", "ININame#4=e"},
         {"b", "e"},
         {{"PocetDacto", "2"}, {"ININame#0", "b"}, {"ININame#1", "e"}}},
        {"an entry added after names the count has but the file not",
         {"PocetDacto=4", "ININame#0=a"},
         {"a", "", "", "", "x"},
         {{"PocetDacto", "5"}, {"ININame#4", "x"}}},
        {"a new list, one file twice",
         {},
         {"C:\\a.ini", "", "C:\\a.ini"},
         {{"PocetDacto", "3"}, {"ININame#0", "C:\\a.ini"}, {"ININame#2", "C:\\a.ini"}}},
    };
    for (const TSaveCase& c : cases) {
        std::vector<configurator::TProfileKey> keys = configurator::DeviceListKeys(c.list, Section(c.lines));
        Keys written;
        for (const configurator::TProfileKey& key : keys) written.emplace_back(key.key, key.value);
        EXPECT_EQ(written, c.keys) << c.name;
        std::vector<std::string> problems;
        EXPECT_EQ(bridge::ParseDeviceList("dactoserver.ini", Section(Written(c.lines, keys)), problems), c.list)
            << c.name << ": the server would load another list";
    }
}

TEST(DeviceList, AListLongerThanTheServerServesIsWrittenWhole) {
    Names list = Numbered("d", 300);
    std::vector<configurator::TProfileKey> keys = configurator::DeviceListKeys(list, Section({}));
    ASSERT_EQ(keys.size(), 301u);
    EXPECT_EQ(keys[0].key, "PocetDacto");
    EXPECT_EQ(keys[0].value, "300");
    EXPECT_EQ(keys[300].key, "ININame#299");
    EXPECT_EQ(keys[300].value, "d299");
}

}  // namespace
