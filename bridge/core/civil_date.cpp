/*
 * Turns a device's day count, where day 0 is 28 February 1983, into a calendar date and weekday by
 * integer arithmetic.
 */
#include "bridge/core/civil_date.h"

namespace bridge {
namespace {

// Days from 1 January 1970 to a date, and back; eras of 400 years make both exact without tables.
constexpr int64_t DaysFromCivil(int64_t y, int64_t m, int64_t d) {
    // Years are counted from March, which puts the leap day last: 28 February 1983 becomes day 364
    // of year 1982, and the result is 4806.
    y -= m <= 2;
    const int64_t era = (y >= 0 ? y : y - 399) / 400;
    const int64_t yoe = y - era * 400;
    const int64_t doy = (153 * (m > 2 ? m - 3 : m + 9) + 2) / 5 + d - 1;
    const int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + doe - 719468;
}

constexpr int64_t kDeviceEpoch = DaysFromCivil(1983, 2, 28);

}  // namespace

TCivilDate DateFromDeviceDays(uint32_t days) {
    const int64_t z = kDeviceEpoch + days + 719468;
    const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const int64_t doe = z - era * 146097;
    const int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const int64_t mp = (5 * doy + 2) / 153;
    const int64_t d = doy - (153 * mp + 2) / 5 + 1;
    const int64_t m = mp < 10 ? mp + 3 : mp - 9;
    TCivilDate date;
    date.Year = int32_t(yoe + era * 400 + (m <= 2));
    date.Month = int32_t(m);
    date.Day = int32_t(d);
    // Sunday is 0: for days = 0, 4806 % 7 = 4 and (4 + 11) % 7 = 1, a Monday.
    date.WeekDay = int32_t(((kDeviceEpoch + days) % 7 + 11) % 7);  // 1 January 1970 was a Thursday
    return date;
}

}  // namespace bridge
