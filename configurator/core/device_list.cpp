/*
 * Maps the numbered keys to a vector and back, an entry's position being the number in its key, so
 * both functions must count from 0 without gaps.
 */
#include "configurator/core/device_list.h"

#include <algorithm>
#include <cstdint>

namespace configurator {

std::vector<std::string> ReadDeviceList(const platform::TIniSection& main) {
    int64_t count = std::max<int64_t>(main.Integer("PocetDacto", 0), 0);
    // With a count of 5 in a section of three lines, only entries 0 to 2 are read.
    count = std::min<int64_t>(count, static_cast<int64_t>(main.LineCount()));
    std::vector<std::string> list;
    list.reserve(static_cast<size_t>(count));
    platform::TNumberedKey name("ININame#");
    for (int64_t i = 0; i < count; ++i) list.push_back(main.Text(name(i), ""));
    return list;
}

std::vector<TProfileKey> DeviceListKeys(const std::vector<std::string>& list) {
    std::vector<TProfileKey> keys;
    keys.reserve(list.size() + 1);
    keys.push_back(TProfileKey{"PocetDacto", std::to_string(list.size())});
    for (size_t i = 0; i < list.size(); ++i) keys.push_back(TProfileKey{"ININame#" + std::to_string(i), list[i]});
    return keys;
}

}  // namespace configurator
