#pragma once
// The device list "dactoserver.ini": section MAIN, the count PocetDacto and the device files' paths ININame#0,
// ININame#1, ... in list order. It is read with the server's own rules, so that the window shows the devices the
// server loads.
#include <string>
#include <vector>

#include "platform/ini/core/ini_section.h"

namespace configurator {

constexpr const char* kDeviceListFile = "dactoserver.ini";
constexpr const char* kDeviceListSection = "MAIN";

struct TProfileKey {
    std::string key;
    std::string value;
};

// The keys that saving writes into the section as it now stands, so that the server then loads exactly the list:
// PocetDacto when the server would load another number of devices (or the key is missing), then each ININame#i
// whose value the server would read differently. A list that the section already gives writes nothing (or only a
// missing count), so loading and saving without a change leaves the file as it was. Other keys, and names numbered
// at or above the count, are left as they are.
std::vector<TProfileKey> DeviceListKeys(const std::vector<std::string>& list, const platform::TIniSection& current);

}  // namespace configurator
