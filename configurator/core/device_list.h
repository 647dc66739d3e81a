#pragma once
// The device list "dactoserver.ini": section MAIN, the count PocetDacto and the device files' paths ININame#0,
// ININame#1, ... in list order.
#include <string>
#include <vector>

#include "platform/ini/core/ini_section.h"

namespace configurator {

constexpr const char* kDeviceListFile = "dactoserver.ini";
constexpr const char* kDeviceListSection = "MAIN";

// PocetDacto entries (missing or no number: none), a missing name as the empty text. The count is capped by the
// lines the section really holds, so a huge count in a short file cannot make a huge list; there is no cut at the
// server's device limit, so that saving the list again keeps every entry.
std::vector<std::string> ReadDeviceList(const platform::TIniSection& main);

struct TProfileKey {
    std::string key;
    std::string value;
};

// What saving writes into the section, in this order: PocetDacto, then ININame#i for every entry. Other keys of the
// section, and names numbered at or above the new count, are left as they are.
std::vector<TProfileKey> DeviceListKeys(const std::vector<std::string>& list);

}  // namespace configurator
