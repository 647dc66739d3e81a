// A device file, or a device list, as text: cut into its sections the way the platform hands them out, then
// turned into the device's settings. Whatever the counts say, the lists stay within what the file can describe.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "bridge/core/device_config.h"

using namespace bridge;

namespace {

std::string Lower(std::string_view s) {
    std::string out(s);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return out;
}

// Section name (lower case) -> its lines "key=value", each ended by a zero byte.
std::map<std::string, std::string> Sections(std::string_view file) {
    std::map<std::string, std::string> sections;
    std::string* current = nullptr;
    while (!file.empty()) {
        const size_t end = file.find('\n');
        std::string_view line = file.substr(0, end);
        file = end == std::string_view::npos ? std::string_view() : file.substr(end + 1);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        const size_t close = line.find(']');
        if (!line.empty() && line[0] == '[' && close != std::string_view::npos) {
            current = &sections[Lower(line.substr(1, close - 1))];
        } else if (current && line.find_first_not_of(" \t") != std::string_view::npos) {
            current->append(line).push_back('\0');
        }
    }
    return sections;
}

void Within(size_t count, int32_t hardLimit, const TIniSection& section) {
    if (count > static_cast<size_t>(hardLimit) || count > section.LineCount() + kCountSlack) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    auto sections = Sections(std::string_view(reinterpret_cast<const char*>(data), size));
    const TIniSection main(sections["main"]), types(sections["typy"]), variables(sections["promene"]);
    const std::string path = "C:\\fuzz\\device.ini";
    std::vector<std::string> problems;

    const TDeviceConfig c = ParseDeviceConfig(path, main, types, variables, problems);
    Within(c.TypeNames.size(), INT32_MAX, types);
    if (c.TypeCodes.size() != c.TypeNames.size() || c.OpcTypeCodes.size() != c.TypeNames.size()) std::abort();
    Within(c.Variables.size(), kMaxVariables, variables);
    for (const TVariableConfig& v : c.Variables)
        if (v.Name.compare(0, c.ServerName.size() + 1, c.ServerName + ".") != 0) std::abort();

    const std::vector<std::string> list = ParseDeviceList(path, main, problems);
    Within(list.size(), kMaxDevices, main);
    return 0;
}
