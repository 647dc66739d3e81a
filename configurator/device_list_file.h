#pragma once
// The device list read from and written to its file.
#include <string>
#include <vector>

namespace configurator {

// A missing file or section gives an empty list. A section too large to read whole is cut, and why is added to
// problems.
std::vector<std::string> LoadDeviceList(const std::string& path, std::vector<std::string>& problems);

// Writes the count and every entry; stops with "Unable to write to <path>" at the first key that cannot be written,
// the keys before it staying written.
void SaveDeviceList(const std::string& path, const std::vector<std::string>& list);

}  // namespace configurator
