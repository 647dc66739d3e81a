#pragma once
// Single keys written into a profile file through the platform's profile functions (the file is created when
// missing); for small files such as the device list.
#include <string>

namespace platform {

// Throws std::runtime_error "Unable to write to <path>" when the key cannot be written.
void WriteProfileKey(const std::string& path, const char* section, const std::string& key, const std::string& value);

}  // namespace platform
