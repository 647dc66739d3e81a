/*
 * Ties the device list's core functions to a profile file, using the same section for reading and
 * writing.
 */
#include "configurator/device_list_file.h"

#include "configurator/core/device_list.h"
#include "platform/ini/profile_reader.h"
#include "platform/ini/profile_writer.h"

namespace configurator {

std::vector<std::string> LoadDeviceList(const std::string& path, std::vector<std::string>& problems) {
    // Messages from the reader are collected, not shown, so the caller decides when to display
    // them.
    platform::TIniSection main = platform::ReadProfileSection(
        path, kDeviceListSection, [&problems](const std::string& line) { problems.push_back(line); });
    return ReadDeviceList(main);
}

void SaveDeviceList(const std::string& path, const std::vector<std::string>& list) {
    for (const TProfileKey& key : DeviceListKeys(list))
        platform::WriteProfileKey(path, kDeviceListSection, key.key, key.value);
}

}  // namespace configurator
