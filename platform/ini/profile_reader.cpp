#include "platform/ini/profile_reader.h"

#include <windows.h>

#include <new>

namespace platform {
namespace {

constexpr DWORD kSmallBuffer = 1 << 16;

// A section never comes out longer than its file (each line loses at least its line end and gains one zero byte),
// so a buffer of the file's size takes it in one call. That matters: every call parses a file again that was
// written less than about two seconds before.
DWORD FirstBuffer(const std::string& path, DWORD largest) {
    WIN32_FILE_ATTRIBUTE_DATA data;
    // a path without a folder names a file in the Windows folder; its size is then unknown here
    DWORD size = kSmallBuffer;
    if (GetFileAttributesExA(path.c_str(), GetFileExInfoStandard, &data)) {
        size = data.nFileSizeHigh != 0 || data.nFileSizeLow > largest - 64 ? largest : data.nFileSizeLow + 64;
    }
    return size < largest ? size : largest;
}

}  // namespace

bool ProfileFileReadable(const std::string& path, uint32_t& error) {
    std::string full = path;
    if (path.find_first_of("\\/:") == std::string::npos) {
        char windows[MAX_PATH + 1];
        const UINT n = GetWindowsDirectoryA(windows, sizeof windows);
        if (n > 0 && n < sizeof windows) full = std::string(windows) + "\\" + path;
    }
    const HANDLE file = CreateFileA(full.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                    nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        error = GetLastError();
        return false;
    }
    CloseHandle(file);
    error = 0;
    return true;
}

TIniSection ReadProfileSection(const std::string& path, const char* section, const TProfileReport& report,
                               uint32_t largest) {
    if (path.empty()) return TIniSection();
    if (largest < 64) largest = 64;
    std::string block;
    try {
        for (DWORD size = FirstBuffer(path, largest);; size = size > largest / 4 ? largest : size * 4) {
            block.assign(size, '\0');
            DWORD n = GetPrivateProfileSectionA(section, &block[0], size, path.c_str());
            // a section that does not fit comes back cut, with the length size - 2
            if (n + 2 < size) {
                block.resize(n);
                // a small section read into a buffer sized for the whole file gives the rest back
                if (n < size / 2) block.shrink_to_fit();
                break;
            }
            if (size >= largest) {
                // the cut may fall inside a line: keep only the lines before it
                block.resize(n);
                size_t lastEnd = n == 0 ? std::string::npos : block.rfind('\0', n - 1);
                block.resize(lastEnd == std::string::npos ? 0 : lastEnd + 1);
                report("Section [" + std::string(section) + "] of " + path +
                       " is too large, the rest of it is ignored");
                break;
            }
        }
    } catch (const std::bad_alloc&) {
        report("Not enough memory to read section [" + std::string(section) + "] of " + path);
        return TIniSection();
    }
    return TIniSection(std::move(block));
}

}  // namespace platform
