// The device list on real files: loading and saving "dactoserver.ini" through the platform's profile functions.
#include "configurator/device_list_file.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "tests/support/log_files.h"
#include "tests/support/temp_folder.h"

namespace {

using Names = std::vector<std::string>;
using testsupport::IniText;
using testsupport::TTempFolder;

// Reads the file directly through the profile function, so a save is checked without relying on
// LoadDeviceList. The default "<missing>" tells an absent key from one whose value is empty.
std::string Key(const std::string& path, const char* key) {
    char value[512] = {};
    GetPrivateProfileStringA("MAIN", key, "<missing>", value, sizeof value, path.c_str());
    return value;
}

class DeviceListFile : public ::testing::Test {
protected:
    // A reported problem fails the calling test but does not end it, and the list is returned
    // either way.
    Names Load(const std::string& path) {
        std::vector<std::string> problems;
        Names list = configurator::LoadDeviceList(path, problems);
        EXPECT_TRUE(problems.empty());
        return list;
    }

    TTempFolder folder_;
    std::string path_ = folder_.Path() + "dactoserver.ini";
};

TEST_F(DeviceListFile, LoadsEveryCountedEntryEmptyOnesIncluded) {
    // ININame#1 is left out while the count says 3, so an empty string has to hold its place:
    // "c.ini" stays at index 2 instead of moving up to 1.
    folder_.Write("dactoserver.ini",
                  IniText({"[MAIN]", "PocetDacto=3", "ININame#0=C:\\dev\\a.ini", "ININame#2=C:\\dev\\c.ini"}));
    EXPECT_EQ(Load(path_), (Names{"C:\\dev\\a.ini", "", "C:\\dev\\c.ini"}));
    // the section's name in any case, as the server reads it
    folder_.Write("dactoserver.ini", IniText({"[Main]", "pocetdacto=1", "ininame#0=x.ini"}));
    EXPECT_EQ(Load(path_), Names{"x.ini"});
}

TEST_F(DeviceListFile, MissingFileOrSectionGivesAnEmptyList) {
    EXPECT_TRUE(Load(path_).empty());
    // The count of 2 stands under another section, so it must not be picked up.
    folder_.Write("dactoserver.ini", IniText({"[Other]", "PocetDacto=2"}));
    EXPECT_TRUE(Load(path_).empty());
}

// The server's own rules: at most its 256 devices, each cut said in the line the server logs.
TEST_F(DeviceListFile, ACountIsTakenAsTheServerTakesIt) {
    folder_.Write("dactoserver.ini", IniText({"[MAIN]", "PocetDacto=2147483647", "ININame#0=a", "ININame#1=b"}));
    std::vector<std::string> problems;
    Names list = configurator::LoadDeviceList(path_, problems);
    ASSERT_EQ(list.size(), 256u);
    EXPECT_EQ(list[0], "a");
    EXPECT_EQ(list[1], "b");
    EXPECT_EQ(list[255], "");
    ASSERT_EQ(problems.size(), 1u);
    EXPECT_EQ(problems[0], "PocetDacto=2147483647 in " + path_ + " is too large, only 256 loaded");

    // a count above the names that the file holds: the server loads that many devices
    folder_.Write("dactoserver.ini", IniText({"[MAIN]", "PocetDacto=4", "ININame#0=C:\\dev\\a.ini"}));
    EXPECT_EQ(Load(path_), (Names{"C:\\dev\\a.ini", "", "", ""}));
}

TEST_F(DeviceListFile, SavingWhatWasLoadedLeavesTheFileAsItWas) {
    std::string before =
        "; the plant's devices\r\n[main]\r\npocetdacto = 4\r\nININame#0 = \"C:\\dev\\a b.ini\"\r\n"
        "[Other]\r\nx=1\r\n";
    folder_.Write("dactoserver.ini", before);
    Names list = Load(path_);
    EXPECT_EQ(list, (Names{"C:\\dev\\a b.ini", "", "", ""}));
    configurator::SaveDeviceList(path_, list);
    EXPECT_EQ(testsupport::ReadFileBytes(path_), before);
}

TEST_F(DeviceListFile, SavingAShorterListKeepsTheOtherKeys) {
    folder_.Write("dactoserver.ini", IniText({"[MAIN]", "Other=kept", "PocetDacto=5", "ININame#0=a", "ININame#1=b",
                                              "ININame#2=c", "ININame#3=d", "ININame#4=e", "[More]", "x=1"}));
    // Five entries become two: the save rewrites the count and the keys #0 and #1.
    configurator::SaveDeviceList(path_, {"b", "e"});
    EXPECT_EQ(Key(path_, "PocetDacto"), "2");
    EXPECT_EQ(Key(path_, "ININame#0"), "b");
    EXPECT_EQ(Key(path_, "ININame#1"), "e");
    // The keys past the new end stay in the file with their old values. It is the count of 2 that
    // keeps Load below from returning "c", "d" and "e".
    EXPECT_EQ(Key(path_, "ININame#2"), "c");
    EXPECT_EQ(Key(path_, "ININame#4"), "e");
    EXPECT_EQ(Key(path_, "Other"), "kept");
    EXPECT_EQ(Load(path_), (Names{"b", "e"}));
}

TEST_F(DeviceListFile, SavingAnEmptyListWritesOnlyTheCount) {
    configurator::SaveDeviceList(path_, {});
    // No file was written beforehand, so the save has to create it even for an empty list.
    EXPECT_EQ(Key(path_, "PocetDacto"), "0");
    EXPECT_EQ(Key(path_, "ININame#0"), "<missing>");
    configurator::SaveDeviceList(path_, {"C:\\a b\\dev.ini", "C:\\a b\\dev.ini"});  // one file twice
    EXPECT_EQ(Load(path_), (Names{"C:\\a b\\dev.ini", "C:\\a b\\dev.ini"}));
}

// Held open without sharing by another program: as the superuser, which the tests may run as, the read-only
// attribute alone would not stop a write.
TEST_F(DeviceListFile, AFileThatCannotBeWrittenStopsTheSaveWithItsPath) {
    std::string before = IniText({"[MAIN]", "PocetDacto=1", "ININame#0=a"});
    folder_.Write("dactoserver.ini", before);
    ASSERT_TRUE(SetFileAttributesA(path_.c_str(), FILE_ATTRIBUTE_READONLY));
    HANDLE held = CreateFileA(path_.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(held, INVALID_HANDLE_VALUE);
    try {
        configurator::SaveDeviceList(path_, {"b", "c"});
        // A non-fatal failure, so that the handle is still closed and the attribute still reset
        // below.
        ADD_FAILURE() << "the save went through";
    } catch (const std::runtime_error& e) {
        EXPECT_EQ(std::string(e.what()), "Unable to write to " + path_);
    }
    // The handle shares nothing, so it has to be closed before the file can be read back. The
    // attribute is cleared because Windows refuses to delete a read-only file.
    CloseHandle(held);
    SetFileAttributesA(path_.c_str(), FILE_ATTRIBUTE_NORMAL);
    // Compared byte for byte: neither the count nor an entry may have changed before the save
    // failed.
    EXPECT_EQ(testsupport::ReadFileBytes(path_), before);
}

}  // namespace
