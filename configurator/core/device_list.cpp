#include "configurator/core/device_list.h"

#include "bridge/core/device_config.h"

namespace configurator {

std::vector<TProfileKey> DeviceListKeys(const std::vector<std::string>& list, const platform::TIniSection& current) {
    std::vector<std::string> problems;
    const std::vector<std::string> loaded = bridge::ParseDeviceList(kDeviceListFile, current, problems);
    std::vector<TProfileKey> keys;
    if (!current.Value("PocetDacto") || loaded.size() != list.size())
        keys.push_back(TProfileKey{"PocetDacto", std::to_string(list.size())});
    platform::TNumberedKey name("ININame#");
    for (size_t i = 0; i < list.size(); ++i) {
        std::string_view key = name(static_cast<int64_t>(i));
        if (current.Text(key, "") != list[i]) keys.push_back(TProfileKey{std::string(key), list[i]});
    }
    return keys;
}

}  // namespace configurator
