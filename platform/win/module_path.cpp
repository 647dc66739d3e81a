/*
 * Asks Windows for the running program's path, doubling the buffer until it fits, and cuts the
 * folder from it.
 */
#include "platform/win/module_path.h"

#include <windows.h>

#include <vector>

namespace platform {

std::string ProgramPath() {
    std::vector<char> buffer(MAX_PATH);
    for (;;) {
        DWORD n = GetModuleFileNameA(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
        if (n == 0) return std::string();
        // A result that was cut off fills the buffer: 260 of 260 means another try with 520.
        if (n < buffer.size()) return std::string(buffer.data(), n);
        buffer.resize(buffer.size() * 2);  // cut off: the path is longer than the buffer
    }
}

std::string ProgramFolder() {
    std::string path = ProgramPath();
    size_t cut = path.find_last_of("\\/:");
    return cut == std::string::npos ? std::string() : path.substr(0, cut + 1);
}

}  // namespace platform
