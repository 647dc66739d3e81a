/*
 * Builds a log line in steps: the stamp, the stamp joined to the message, then the CR LF that ends
 * it in a file.
 */
#include "bridge/core/log_line.h"

namespace bridge {

std::string LogStamp(const std::string& short_date, const std::string& long_time, bool midnight) {
    if (midnight) return short_date;
    return short_date + " " + long_time;
}

std::string LogLine(const std::string& stamp, const std::string& message) { return stamp + " : " + message; }

std::string LogFileLine(const std::string& line) { return line + "\r\n"; }

}  // namespace bridge
