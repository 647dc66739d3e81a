#pragma once
#include <windows.h>

#include <string>

namespace bridge {

// The stamp of a log line for this local time, in the user's short date and long time formats.
std::string FormatLogStamp(const SYSTEMTIME& local_time);

// The stamp for now.
std::string LocalLogStamp();

}  // namespace bridge
