/*
 * Stores one value through WritePrivateProfileStringA and turns a failed write into an exception,
 * so a caller has no result to check.
 */
#include "platform/ini/profile_writer.h"

#include <windows.h>

#include <stdexcept>

namespace platform {

void WriteProfileKey(const std::string& path, const char* section, const std::string& key, const std::string& value) {
    if (!WritePrivateProfileStringA(section, key.c_str(), value.c_str(), path.c_str()))
        throw std::runtime_error("Unable to write to " + path);
}

}  // namespace platform
