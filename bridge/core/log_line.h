#pragma once
// How a log line of the server looks, apart from where the date and time texts come from.
#include <string>

namespace bridge {

// The short date, then a blank and the long time, unless the time of day is exactly 00:00:00.
std::string LogStamp(const std::string& short_date, const std::string& long_time, bool midnight);

// The stamp, " : " and the message exactly as given (trailing blanks and empty messages included).
std::string LogLine(const std::string& stamp, const std::string& message);

// What goes into a log file for one line.
std::string LogFileLine(const std::string& line);

}  // namespace bridge
