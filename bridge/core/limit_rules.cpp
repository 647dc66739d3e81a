/*
 * Tests a value against limits that are kept as text, and logs a violation. CheckLimitValue lets
 * types without limits pass, then either gives CheckRange the text conversion that suits the
 * device type or leaves the test to TimeInRange. Limits are converted anew on each test, so a bad
 * limit text shows only then, as an EConvertError that passes through to the caller.
 */
#include "bridge/core/limit_rules.h"

#include <optional>

#include "bridge/core/convert_error.h"
#include "bridge/core/logger.h"
#include "bridge/core/number_text.h"
#include "bridge/core/type_codes.h"

namespace bridge {
namespace {

std::string Quoted(std::string_view text) { return "'" + std::string(text) + "'"; }

void LogViolation(TLogger& log, const char* text, const TLimitInput& in) {
    std::string line(text);
    line.append(in.Name).append(" : ").append(in.ValueText);
    log.loguj_paket(line);
}

// None for a limit without ":", which fails the test rather than raising.
std::optional<int64_t> TimeLimitMinutes(std::string_view limit) {
    const size_t colon = limit.find(':');
    if (colon == std::string_view::npos) return std::nullopt;
    // "6:30" gives 6 * 60 + 30 = 390. The hours may be any int32_t, hence the 64-bit product.
    return int64_t(StrToInt(limit.substr(0, colon))) * 60 + StrToInt(limit.substr(colon + 1));
}

template <class Convert>
bool CheckRange(const TLimitInput& in, Convert limitOf, TLogger& log) {
    const double hi = limitOf(in.HiLimit);
    if (!(in.Number <= hi)) {  // a not-a-number is no value within limits
        LogViolation(log, ">Prekroceni horni meze u promene ", in);
        return false;
    }
    // Converted only after the high limit has passed, so a value above the high limit is logged
    // even when the low text does not convert.
    const double lo = limitOf(in.LowLimit);
    if (in.Number < lo) {
        LogViolation(log, ">Prekroceni dolni meze u promene ", in);
        return false;
    }
    return true;
}

}  // namespace

int32_t StrToInt(std::string_view text) {
    const std::optional<int32_t> n = ParseWholeNumber(text);
    if (!n) throw EConvertError(Quoted(text) + " is not a valid integer value");
    return *n;
}

double StrToFloatAnySep(std::string_view text, char decimalSeparator) {
    if (const auto x = ParseReal(text, decimalSeparator)) return *x;
    // The second try helps where the user's separator is a comma: "1.5" fails at first and is then
    // read as "1,5".
    std::string retry(text);
    for (char& c : retry) {
        if (c == '.')
            c = ',';
        else if (c == 'E')
            c = 'e';
    }
    if (const auto x = ParseReal(retry, decimalSeparator)) return *x;
    // The message quotes the rewritten text, not the one passed in.
    throw EConvertError(Quoted(retry) + " is not a valid floating point value");
}

bool TimeInRange(std::string_view valueText, std::string_view low, std::string_view high) {
    const std::optional<int64_t> hi = TimeLimitMinutes(high);
    if (!hi) return false;
    const std::optional<int64_t> lo = TimeLimitMinutes(low);
    if (!lo) return false;
    // Both limits come before the value, so a limit without ":" gives false even when the value
    // text would raise.
    const int32_t v = StrToInt(valueText);
    // The value 1430 is 14 * 60 + 30 = 870 minutes.
    const int64_t minutes = int64_t(v / 100) * 60 + v % 100;
    // A range does not run over midnight: low "22:00" and high "6:00" accept no value.
    return *lo <= minutes && minutes <= *hi;
}

bool HasLimits(int32_t deviceType, int32_t opcType) {
    return (deviceType == DeviceTypeCode::Step && opcType != OpcTypeCode::Binary) ||
           deviceType == DeviceTypeCode::Real || deviceType == DeviceTypeCode::Time;
}

bool CheckLimitValue(const TLimitInput& in, char decimalSeparator, TLogger& log) {
    // Has to precede the switch, which would otherwise test a Step variable of the "Binary" kind
    // as a number.
    if (!HasLimits(in.DeviceType, in.OpcType)) return true;
    switch (in.DeviceType) {
    case DeviceTypeCode::Step:
        // A double holds every int32_t exactly, so the limit loses nothing in the conversion.
        return CheckRange(
            in, [](std::string_view t) { return double(StrToInt(t)); }, log);
    case DeviceTypeCode::Real:
        return CheckRange(
            in, [decimalSeparator](std::string_view t) { return StrToFloatAnySep(t, decimalSeparator); }, log);
    case DeviceTypeCode::Time:
        if (TimeInRange(in.ValueText, in.LowLimit, in.HiLimit)) return true;
        // One text serves both limits, because TimeInRange does not tell which of them failed.
        LogViolation(log, ">Prekroceni meze promene ", in);
        return false;
    }
    return true;
}

}  // namespace bridge
