/*
 * Checks how new settings are merged into the text of an existing ini file. TProfileMerge takes
 * the old text, SetKeys changes single keys inside a section, ReplaceSection swaps a whole body,
 * and Compose returns the result with the unrelated lines unchanged. ProfileValue prepares a value
 * so that TIniSection reads back the same text.
 */
#include "configurator/core/profile_text.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/ini/core/ini_section.h"
#include "tests/support/profile_sections.h"

namespace configurator {
namespace {

using namespace std::string_literals;

std::string Merge(const std::string& old, const std::string& typy, const std::string& promene) {
    TProfileMerge merge(old);
    merge.SetKeys("Main", {{"COMPort", "3"}, {"ServerName", "S"}, {"PocetPromenych", "2"}});
    merge.ReplaceSection("Typy", typy);
    merge.ReplaceSection("Promene", promene);
    return merge.Compose();
}

TEST(ProfileTextTest, ANewFileHoldsTheSectionsInTheOrderGiven) {
    EXPECT_EQ(Merge("", "Nazev#1=T\r\n", "Nazev#1=v\r\n"),
              "[Main]\r\nCOMPort=3\r\nServerName=S\r\nPocetPromenych=2\r\n[Typy]\r\nNazev#1=T\r\n[Promene]\r\n"
              "Nazev#1=v\r\n");
    // A section replaced by nothing is not written, not even its header.
    EXPECT_EQ(Merge("", "", ""), "[Main]\r\nCOMPort=3\r\nServerName=S\r\nPocetPromenych=2\r\n");
}

TEST(ProfileTextTest, EveryOtherSectionAndLineStaysAsItWas) {
    const std::string old =
        "stray=1\r\n"
        "[Other]\nx=1\n\n"
        "  [ main ]  \r\n"
        "; comment=1\r\n"
        "comport = 1\r\n"
        "BigKL=1\r\n"
        "ServerName\r\n"
        "ServerName=second\r\n"
        "\r\n"
        "[Promene]\r\nNazev#1=old\r\nNazev#9=old\r\n\r\n"
        "[Typy] junk\rNazev#1=old\r"
        "[Promene\r\n"
        "[Tail]\r\ny=2\r\n"
        "[MAIN]\r\nCOMPort=9\r\n"
        "[promene]\r\nNazev#1=later\r\n";
    // Section and key names match without regard to case or surrounding blanks, and only the first
    // match is changed. A key line without "=" still counts, so the bare ServerName is filled in
    // and the second one stays. PocetPromenych is new and goes before the blank line that ends the
    // section. "[Promene" lacks its bracket, so it is part of the Typy body and goes with it.
    EXPECT_EQ(Merge(old, "Nazev#1=T\r\n", "Nazev#1=v\r\n"),
              "stray=1\r\n"
              "[Other]\nx=1\n\n"
              "  [ main ]  \r\n"
              "; comment=1\r\n"
              "COMPort=3\r\n"
              "BigKL=1\r\n"
              "ServerName=S\r\n"
              "ServerName=second\r\n"
              "PocetPromenych=2\r\n"
              "\r\n"
              "[Promene]\r\nNazev#1=v\r\n\r\n"
              "[Typy]\r\nNazev#1=T\r\n"
              "[Tail]\r\ny=2\r\n"
              "[MAIN]\r\nCOMPort=9\r\n"
              "[promene]\r\nNazev#1=later\r\n");
}

TEST(ProfileTextTest, SectionsWithNothingLeftGoAndMissingOnesFollowTheLastLine) {
    EXPECT_EQ(Merge("[Typy]\r\nNazev#1=old\r\n[X]\r\n[Promene]\r\nNazev#1=old", "", ""),
              "[X]\r\n[Main]\r\nCOMPort=3\r\nServerName=S\r\nPocetPromenych=2\r\n");
    EXPECT_EQ(Merge("[Main]", "", "A=1\r\n"),
              "[Main]\r\nCOMPort=3\r\nServerName=S\r\nPocetPromenych=2\r\n[Promene]\r\nA=1\r\n");
    // The header keeps its spelling and its bare line feed; only the key line is rewritten.
    EXPECT_EQ(Merge("[main]\nCOMPORT=1", "", ""), "[main]\nCOMPort=3\r\nServerName=S\r\nPocetPromenych=2\r\n");
}

TEST(ProfileTextTest, TextValuesComeBackUnchanged) {
    const std::string texts[] = {"plain", " lead", "trail ",       " both ",     "\"q\"", "\"a\"b\"", "'s'",
                                 "'x",    "x'",    "\"",           "'",          "\t",    "a = b",    "[x]",
                                 ";c",    "",      "\xe8\xf8\xfd", "  \"in\"  ", "a\"b"};
    std::string file = "[S]\r\n";
    for (size_t i = 0; i < std::size(texts); ++i) {
        // Quotes are added only where reading would lose something: " x" is wrapped to keep its
        // blank, while plain stays bare.
        auto value = ProfileValue(texts[i]);
        ASSERT_TRUE(value) << texts[i];
        file += "k" + std::to_string(i) + "=" + *value + "\r\n";
    }
    platform::TIniSection section(testsupport::SectionBlock(file, "S"));
    for (size_t i = 0; i < std::size(texts); ++i) {
        EXPECT_EQ(section.Value("k" + std::to_string(i)), std::optional<std::string_view>(texts[i])) << file;
    }
    EXPECT_EQ(ProfileValue("plain"), "plain");
    EXPECT_EQ(ProfileValue(" x"), "\" x\"");
    // A line break or a NUL would end the line early, so there is no value to write. The s suffix
    // keeps the byte after the NUL.
    for (const std::string& bad : {"a\rb"s, "a\nb"s, "a\0b"s}) EXPECT_EQ(ProfileValue(bad), std::nullopt);
}

}  // namespace
}  // namespace configurator
