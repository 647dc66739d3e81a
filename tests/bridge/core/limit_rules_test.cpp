/*
 * Runs CheckLimitValue over a table of values and limit texts and sorts the outcome into three: it
 * returns true and logs nothing, returns false with one line in the packet log, or throws
 * EConvertError and logs nothing. The conversion of decimal numbers and the comparison of times
 * have tests of their own, and a run over random text checks that no other outcome appears.
 */
#include "bridge/core/limit_rules.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>

#include "bridge/core/convert_error.h"
#include "bridge/core/type_codes.h"
#include "tests/support/recording_logger.h"

using testsupport::TRecordingLogger;

namespace {

using namespace bridge;

constexpr int32_t Step = DeviceTypeCode::Step, Real = DeviceTypeCode::Real, Time = DeviceTypeCode::Time;
constexpr int32_t Word = OpcTypeCode::Word, Binary = OpcTypeCode::Binary, Float = OpcTypeCode::Float;

const std::string kHigh = ">Prekroceni horni meze u promene Kotel.Hodnota : ";
const std::string kLow = ">Prekroceni dolni meze u promene Kotel.Hodnota : ";
const std::string kTime = ">Prekroceni meze promene Kotel.Hodnota : ";
// Rows carry this very pointer and the test compares it by address, so a row that should throw
// must name kRaises and not spell the word.
const char* const kRaises = "raises";

// Number and ValueText hold the value as a number and as text. The log line repeats the text, so a
// comma row expects L0,25.
struct TLimitCase {
    int32_t DeviceType;
    int32_t OpcType;
    double Number;
    const char* ValueText;
    const char* Low;
    const char* High;
    char Separator;
    const char* Expected;  // "" passes, kRaises, or the packet-log line
};

// Every device type, with the limit texts as a device file holds them.
const TLimitCase kCases[] = {
    {Step, Word, 100, "100", "0", "100", '.', ""},
    {Step, Word, 0, "0", "0", "100", '.', ""},
    {Step, Word, 101, "101", "0", "100", '.', "H101"},
    {Step, Word, -1, "-1", "0", "100", '.', "L-1"},
    {Step, Word, 5, "5", "-20", "65535", ',', ""},
    {Step, Binary, 1, "1", "", "", '.', ""},
    {Step, Binary, 1, "True", "abc", "abc", '.', ""},
    {Step, Word, 5, "5", "0", "abc", '.', kRaises},
    {Step, Word, 150, "150", "abc", "100", '.', "H150"},  // the low limit is never converted
    {Step, Word, 50, "50", "abc", "100", '.', kRaises},
    {Step, Word, 5, "5", "0", "", '.', kRaises},
    {Step, Word, 5, "5", "", "10", '.', kRaises},
    {Step, Word, 5, "5", "0", "10.5", '.', kRaises},
    {Step, Float, 12.5, "12.5", "0", "12", '.', "H12.5"},
    {Real, Float, 0.5, "0.5", "0.5", "12.5", '.', ""},
    {Real, Float, 0.25, "0.25", "0.5", "12.5", '.', "L0.25"},
    {Real, Float, 0.25, "0,25", "0,5", "12,5", ',', "L0,25"},
    {Real, Float, 0.25, "0,25", "0.5", "12.5", ',', "L0,25"},  // a point limit under a comma locale
    {Real, Float, 0.6, "0.6", "0,5", "12.5", '.', kRaises},    // a comma limit under a point locale
    {Real, Float, 20, "20", "0,5", "12.5", '.', "H20"},
    {Real, Float, 1000, "1000", "0", "1E3", ',', ""},
    {Real, Float, 1001, "1001", "0", "1E3", ',', "H1001"},
    {Real, Float, 1001, "1001", "0", "1e3", '.', "H1001"},
    {Real, Float, 5, "5", "0", "", '.', kRaises},
    {Real, Float, 5, "5", "", "10", '.', kRaises},
    {Real, Float, NAN, "NAN", "0", "10", '.', "HNAN"},  // a not-a-number is no value within limits
    {Real, Float, NAN, "NAN", "0", "", '.', kRaises},
    {Real, Float, HUGE_VAL, "INF", "0", "10", '.', "HINF"},
    {Real, Float, -HUGE_VAL, "-INF", "0", "10", '.', "L-INF"},
    {Real, Word, 2, "2", "1", "3", '.', ""},
    {Time, Word, 1230, "1230", "8:00", "17:30", '.', ""},
    {Time, Word, 800, "800", "8:00", "17:30", '.', ""},
    {Time, Word, 1730, "1730", "8:00", "17:30", ',', ""},
    {Time, Word, 1800, "1800", "8:00", "17:30", '.', "T1800"},
    {Time, Word, 759, "759", "8:00", "17:30", '.', "T759"},
    {Time, Word, 1275, "1275", "12:00", "13:15", '.', ""},  // 795 minutes
    {Time, Word, 1276, "1276", "12:00", "13:15", '.', "T1276"},
    {Time, Word, 1230, "1230", "8:00", "17.30", '.', "T1230"},
    {Time, Word, 1230, "1230", "8:00", "", '.', "T1230"},
    {Time, Word, 1230, "1230", "", "17:30", '.', "T1230"},
    {Time, Word, 1230, "1230", "8:", "17:30", '.', kRaises},
    {Time, Word, 1230, "1230", "8:00", "17:30:00", '.', kRaises},
    {Time, Word, 1230, "1230", "8:00", "x:30", '.', kRaises},
    {Time, Word, 12.5, "12.5", "8:00", "17:30", '.', kRaises},
    {Time, Word, 0, "", "0:00", "17:30", '.', kRaises},
    {DeviceTypeCode::Date, OpcTypeCode::String, 0, "28.2.1983", "", "", '.', ""},
    {DeviceTypeCode::DeltaTime, Word, 5, "5", "abc", "", '.', ""},
    {DeviceTypeCode::DeltaTimeLong, Word, 5, "5", "9", "1", '.', ""},
    {6, Word, 5, "5", "9", "1", '.', ""},
};

// The first letter picks the message: H for the upper limit, L for the lower, otherwise the one
// for times. The rest is the value text. Expected must not be empty here, since its first
// character is skipped.
std::string ExpectedLine(const char* expected) {
    const std::string rest = expected + 1;
    switch (expected[0]) {
    case 'H': return kHigh + rest;
    case 'L': return kLow + rest;
    default: return kTime + rest;
    }
}

// The upper limit goes first: 150 over 100 is logged although the lower limit abc is no number,
// while 50 goes on to abc and throws. NAN counts as above a readable upper limit. Step with Binary
// passes even with abc as limits. Time rows are compared in minutes, so 1275 is 12 * 60 + 75 =
// 795, the same as 13:15, and 1276 is out. A time limit without a colon, such as 17.30, rejects
// the value, while 8: or x:30 throws.
TEST(CheckLimitValue, FollowsTheRulesOfEachType) {
    for (const auto& c : kCases) {
        SCOPED_TRACE(testing::Message() << "type " << c.DeviceType << " value " << c.ValueText << " limits [" << c.Low
                                        << "] [" << c.High << "] separator " << c.Separator);
        TLimitInput in;
        in.Name = "Kotel.Hodnota";
        in.DeviceType = c.DeviceType;
        in.OpcType = c.OpcType;
        in.Number = c.Number;
        in.ValueText = c.ValueText;
        in.LowLimit = c.Low;
        in.HiLimit = c.High;
        TRecordingLogger log;
        if (c.Expected == kRaises) {
            EXPECT_THROW(CheckLimitValue(in, c.Separator, log), EConvertError);
            EXPECT_TRUE(log.Paket().empty());
        } else if (c.Expected[0] == '\0') {
            EXPECT_TRUE(CheckLimitValue(in, c.Separator, log));
            EXPECT_TRUE(log.Paket().empty());
        } else {
            EXPECT_FALSE(CheckLimitValue(in, c.Separator, log));
            EXPECT_EQ(log.Paket(), std::vector<std::string>{ExpectedLine(c.Expected)});
        }
        EXPECT_TRUE(log.Main().empty());
    }
}

// Under a comma a point is accepted as well, by a second try, and 1.5E2 gives 150. Under a point
// there is no such way back, so 0,5 throws.
TEST(StrToFloatAnySep, RetriesWithACommaAndASmallE) {
    EXPECT_EQ(StrToFloatAnySep("0.5", ','), 0.5);
    EXPECT_EQ(StrToFloatAnySep("0,5", ','), 0.5);
    EXPECT_EQ(StrToFloatAnySep("1.5E2", ','), 150);
    EXPECT_EQ(StrToFloatAnySep("0.5", '.'), 0.5);
    EXPECT_THROW(StrToFloatAnySep("0,5", '.'), EConvertError);
    EXPECT_THROW(StrToFloatAnySep("abc", ','), EConvertError);
    EXPECT_THROW(StrToFloatAnySep("", '.'), EConvertError);
}

// Both ends belong to the range: 1230 is 750 minutes, between 480 and 1050, and 1800 is 1080, past
// the end. A limit without a colon, as 8, gives false, but a value that is no number throws.
TEST(TimeInRange, ComparesMinutes) {
    EXPECT_TRUE(TimeInRange("1230", "8:00", "17:30"));
    EXPECT_TRUE(TimeInRange("0", "0:00", "0:00"));
    EXPECT_TRUE(TimeInRange("1275", "13:15", "13:15"));
    EXPECT_FALSE(TimeInRange("1800", "8:00", "17:30"));
    EXPECT_FALSE(TimeInRange("1230", "8", "17:30"));
    EXPECT_TRUE(TimeInRange("-30", "-1:00", "0:00"));  // -30 is -30 minutes: truncation toward zero
    EXPECT_THROW(TimeInRange("abc", "8:00", "17:30"), EConvertError);
}

// Limit texts come from a hand-editable file: any text gives a result or a conversion error, nothing else.
TEST(CheckLimitValue, TakesAnyTextCalmly) {
    static const char kAlphabet[] = " +-0123456789.,eE:x\t";
    std::mt19937 random(7);
    auto text = [&random] {
        std::string t(random() % 14, ' ');
        // The subtracted 1 leaves out the null that ends the array.
        for (char& c : t) c = kAlphabet[random() % (sizeof kAlphabet - 1)];
        return t;
    };
    for (int i = 0; i < 30000; ++i) {
        const std::string low = text(), high = text(), value = text();
        TLimitInput in;
        in.Name = "x";
        in.DeviceType = int32_t(random() % 4);
        // The cast makes about half of the numbers negative, and the division gives fractions in
        // sixteenths.
        in.Number = double(int32_t(random())) / 16;
        in.ValueText = value;
        in.LowLimit = low;
        in.HiLimit = high;
        TRecordingLogger log;
        try {
            const bool ok = CheckLimitValue(in, i % 2 ? ',' : '.', log);
            // A rejection writes one line and a pass none. Other exception types are not caught
            // below, so they fail the test.
            EXPECT_EQ(log.Paket().size(), ok ? 0u : 1u);
        } catch (const EConvertError&) {
            EXPECT_TRUE(log.Paket().empty());
        }
    }
}

}  // namespace
