#pragma once
#include <cstdint>

namespace bridge {

struct TCivilDate {
    int32_t Year = 0;
    int32_t Month = 0;    // 1 .. 12
    int32_t Day = 0;      // 1 .. 31
    int32_t WeekDay = 0;  // 0 Sunday .. 6 Saturday
};

// A "DATE" value counts days from 28 February 1983 (proleptic Gregorian calendar).
TCivilDate DateFromDeviceDays(uint32_t days);

}  // namespace bridge
