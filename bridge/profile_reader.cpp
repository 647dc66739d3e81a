#include "bridge/profile_reader.h"

#include <windows.h>

#include <new>

#include "bridge/core/logger.h"

namespace bridge {
namespace {

constexpr DWORD kFirstBuffer = 1 << 16;
constexpr DWORD kLargestBuffer = 1 << 26;

}  // namespace

TIniSection ReadProfileSection(const std::string& path, const char* section, TLogger& log) {
    if (path.empty()) return TIniSection();
    std::string block;
    try {
        for (DWORD size = kFirstBuffer;; size *= 4) {
            block.assign(size, '\0');
            DWORD n = GetPrivateProfileSectionA(section, &block[0], size, path.c_str());
            // a section that does not fit comes back cut, with the length size - 2
            if (n + 2 < size) {
                block.resize(n);
                break;
            }
            if (size >= kLargestBuffer) {
                // the cut may fall inside a line: keep only the lines before it
                block.resize(n);
                size_t lastEnd = block.rfind('\0', n ? n - 1 : 0);
                block.resize(lastEnd == std::string::npos ? 0 : lastEnd + 1);
                log.loguj_main("Section [" + std::string(section) + "] of " + path + " is too large, the rest of it is ignored");
                break;
            }
        }
    } catch (const std::bad_alloc&) {
        log.loguj_main("Not enough memory to read section [" + std::string(section) + "] of " + path);
        return TIniSection();
    }
    return TIniSection(std::move(block));
}

}  // namespace bridge
