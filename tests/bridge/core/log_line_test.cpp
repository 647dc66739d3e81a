/*
 * Checks how a log line is put together: date and time become a stamp, the stamp and message are
 * joined by " : ", and a line end is added for the file.
 */
#include "bridge/core/log_line.h"

#include <gtest/gtest.h>

namespace {

struct StampCase {
    const char* date;
    const char* time;
    bool midnight;
    const char* expected;
};

TEST(LogLine, StampLeavesOutTheTimeOnlyAtMidnight) {
    // The flag decides, not the time text: "12:00:00 AM" is dropped because midnight is true,
    // while "0:00:01" stays.
    const StampCase cases[] = {
        {"21.12.2026", "13:05:09", false, "21.12.2026 13:05:09"},
        {"21.12.2026", "0:00:01", false, "21.12.2026 0:00:01"},
        {"12/21/2026", "12:00:00 AM", true, "12/21/2026"},
        {"21.12.2026", "00:00:00", true, "21.12.2026"},
    };
    for (const auto& c : cases) EXPECT_EQ(bridge::LogStamp(c.date, c.time, c.midnight), c.expected) << c.expected;
}

TEST(LogLine, MessageIsKeptExactly) {
    const char* const stamp = "21.12.2026 13:05:09";
    EXPECT_EQ(bridge::LogLine(stamp, "*** Nove spusteni programu ***"),
              "21.12.2026 13:05:09 : *** Nove spusteni programu ***");
    EXPECT_EQ(bridge::LogLine(stamp, "trailing  "), "21.12.2026 13:05:09 : trailing  ");
    EXPECT_EQ(bridge::LogLine(stamp, ""), "21.12.2026 13:05:09 : ");
    EXPECT_EQ(bridge::LogLine("21.12.2026", "x"), "21.12.2026 : x");
}

TEST(LogLine, FileLineEndsWithCrLf) {
    EXPECT_EQ(bridge::LogFileLine("a : b"), "a : b\r\n");
    // E8 9A is not complete UTF-8, so this also shows that bytes pass through undecoded.
    EXPECT_EQ(bridge::LogFileLine(std::string("\xe8\x9a", 2)), std::string("\xe8\x9a\r\n", 4));
}

}  // namespace
