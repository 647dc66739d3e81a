/*
 * Forms the stamp of a log line from a local time, with date and time texts in the user's regional
 * formats.
 */
#include "bridge/log_stamp.h"

#include "bridge/core/log_line.h"

namespace bridge {

namespace {

std::string DateText(const SYSTEMTIME& t) {
    char buffer[128];
    int n = GetDateFormatA(LOCALE_USER_DEFAULT, DATE_SHORTDATE, &t, nullptr, buffer, sizeof buffer);
    // The count includes the closing zero, so 11 means ten characters; 0 means failure and gives
    // empty text.
    return n > 0 ? std::string(buffer, static_cast<size_t>(n - 1)) : std::string();
}

std::string TimeText(const SYSTEMTIME& t) {
    char buffer[128];
    int n = GetTimeFormatA(LOCALE_USER_DEFAULT, 0, &t, nullptr, buffer, sizeof buffer);
    return n > 0 ? std::string(buffer, static_cast<size_t>(n - 1)) : std::string();
}

}  // namespace

std::string FormatLogStamp(const SYSTEMTIME& local_time) {
    // Milliseconds are not tested, so the whole first second of the day counts as midnight.
    bool midnight = local_time.wHour == 0 && local_time.wMinute == 0 && local_time.wSecond == 0;
    return LogStamp(DateText(local_time), midnight ? std::string() : TimeText(local_time), midnight);
}

std::string LocalLogStamp() {
    SYSTEMTIME now{};
    GetLocalTime(&now);
    return FormatLogStamp(now);
}

}  // namespace bridge
