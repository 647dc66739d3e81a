#pragma once
// The device list read from and written to its file.
#include <string>
#include <vector>

namespace configurator {

// The device files as the server loads them from the list at path: a missing file or section gives an empty list,
// a count that the server cuts is cut here too, and each such cut (or a section too large to read whole) adds the
// line that the server would log to problems.
std::vector<std::string> LoadDeviceList(const std::string& path, std::vector<std::string>& problems);

// Makes the file give the server exactly this list, writing only the keys that differ from what it now gives;
// stops with "Unable to write to <path>" at the first key that cannot be written, the keys before it staying
// written.
void SaveDeviceList(const std::string& path, const std::vector<std::string>& list);

}  // namespace configurator
