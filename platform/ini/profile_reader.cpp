#include "platform/ini/profile_reader.h"

#include <windows.h>

#include <cstring>
#include <memory>
#include <new>
#include <utility>

#include "platform/win/thread.h"

namespace platform {
namespace {

constexpr DWORD kSmallBuffer = 1 << 16;
// Sections of this many bytes take the platform a few milliseconds to let go of, more than a thread costs to start.
constexpr size_t kReleaseBeside = 1 << 20;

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

// Three null arguments ask the profile functions to drop what they hold of the file; nothing is written.
void DropParsedCopy(const std::string& path) { WritePrivateProfileStringA(nullptr, nullptr, nullptr, path.c_str()); }

}  // namespace

TProfileRelease::TProfileRelease(std::string path, size_t bytes) : path_(std::move(path)) {
    if (path_.empty()) return;
    if (bytes < kReleaseBeside) {
        DropParsedCopy(path_);
        return;
    }
    try {
        thread_ = StartThread([this] { DropParsedCopy(path_); });
    } catch (...) {
        // without a thread of its own the copy still goes, only not beside the caller's work
        DropParsedCopy(path_);
    }
}

TProfileRelease::~TProfileRelease() {
    if (thread_) WaitForSingleObject(thread_.get(), INFINITE);
}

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
    TSectionBlock block = ReadProfileBlock(path, section, report, largest);
    return TIniSection(std::move(block.Bytes), block.Size);
}

TSectionBlock ReadProfileBlock(const std::string& path, const char* section, const TProfileReport& report,
                               uint32_t largest) {
    if (path.empty()) return TSectionBlock();
    if (largest < 64) largest = 64;
    // not filled first: the platform writes only what the section takes, so the rest of a buffer sized for the whole
    // file is never touched
    std::unique_ptr<char[]> block;
    size_t length = 0;
    try {
        for (DWORD size = FirstBuffer(path, largest);; size = size > largest / 4 ? largest : size * 4) {
            block.reset(new char[size]);
            DWORD n = GetPrivateProfileSectionA(section, block.get(), size, path.c_str());
            // a section that does not fit comes back cut, with the length size - 2
            if (n + 2 < size) {
                length = n;
                // a small section read into a buffer sized for the whole file gives the rest back
                if (n < size / 2) {
                    std::unique_ptr<char[]> fitting(new char[n]);
                    std::memcpy(fitting.get(), block.get(), n);
                    block = std::move(fitting);
                }
                break;
            }
            if (size >= largest) {
                // the cut may fall inside a line: keep only the lines before it
                length = 0;
                for (size_t i = n; i > 0; --i) {
                    if (block[i - 1] == '\0') {
                        length = i;
                        break;
                    }
                }
                report("Section [" + std::string(section) + "] of " + path +
                       " is too large, the rest of it is ignored");
                break;
            }
        }
    } catch (const std::bad_alloc&) {
        report("Not enough memory to read section [" + std::string(section) + "] of " + path);
        return TSectionBlock();
    }
    return TSectionBlock{std::move(block), length};
}

}  // namespace platform
