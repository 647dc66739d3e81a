#include "configurator/device_list_file.h"

#include "bridge/core/device_config.h"
#include "configurator/core/device_list.h"
#include "platform/ini/profile_reader.h"
#include "platform/ini/profile_writer.h"

namespace configurator {

std::vector<std::string> LoadDeviceList(const std::string& path, std::vector<std::string>& problems) {
    auto report = [&problems](const std::string& line) { problems.push_back(line); };
    return bridge::ParseDeviceList(path, platform::ReadProfileSection(path, kDeviceListSection, report), problems);
}

void SaveDeviceList(const std::string& path, const std::vector<std::string>& list) {
    // a section too large to read whole only makes more keys differ, and those are written again
    platform::TIniSection current = platform::ReadProfileSection(path, kDeviceListSection, [](const std::string&) {});
    for (const TProfileKey& key : DeviceListKeys(list, current))
        platform::WriteProfileKey(path, kDeviceListSection, key.key, key.value);
}

}  // namespace configurator
