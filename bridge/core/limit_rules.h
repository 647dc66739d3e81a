#pragma once
// The limit test of a variable's value against its limit texts, with its packet-log lines.
#include <cstdint>
#include <string>
#include <string_view>

namespace bridge {

class TLogger;

// The value under test, taken from a copy of the variable: its number and its text form (a whole number in
// decimal, a real number in the general form with the user's decimal separator).
struct TLimitInput {
    std::string_view Name;
    int32_t DeviceType = 0;
    int32_t OpcType = 0;
    double Number = 0;
    std::string_view ValueText;
    std::string_view LowLimit;
    std::string_view HiLimit;
};

// "STEP" (but not "Binary"), "REAL" and "TIME" values are tested; every other value passes.
bool HasLimits(int32_t deviceType, int32_t opcType);

// True within the limits or for a type without limits; false after one packet-log line. A not-a-number fails
// the high limit. Raises EConvertError, without a log line, for a limit text (or a "TIME" value text) that
// does not convert when it is needed; the high limit is converted and tested first.
bool CheckLimitValue(const TLimitInput& input, char decimalSeparator, TLogger& log);

// lo <= minutes of the HHMM value <= hi; false for a limit without ":". Raises EConvertError when the hours,
// the minutes or the value are no whole numbers.
bool TimeInRange(std::string_view valueText, std::string_view low, std::string_view high);

// The text with the user's decimal separator, else once more with every "." made "," and every "E" made "e".
double StrToFloatAnySep(std::string_view text, char decimalSeparator);

// The whole number of a limit text; raises EConvertError.
int32_t StrToInt(std::string_view text);

}  // namespace bridge
