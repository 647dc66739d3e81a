#pragma once
// Whole sections of a profile file, read through the platform's profile functions.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "platform/ini/core/ini_section.h"
#include "platform/win/handle.h"

namespace platform {

// Sections are read into at most this much; the lines of a larger one that fit are kept, and the file is reported.
constexpr uint32_t kLargestSection = 1u << 26;

// Receives the one line that says why a section was cut or not read.
using TProfileReport = std::function<void(const std::string& line)>;

// One call per section instead of one per key: a single-key read scans the section each time, which makes a device
// file of many thousand variables load in quadratic time. An empty path reads nothing (every key takes its default).
TIniSection ReadProfileSection(const std::string& path, const char* section, const TProfileReport& report,
                               uint32_t largest = kLargestSection);

// The same section's lines as the platform hands them out, not yet looked at (see TIniSection).
struct TSectionBlock {
    std::unique_ptr<char[]> Bytes;
    size_t Size = 0;
};
TSectionBlock ReadProfileBlock(const std::string& path, const char* section, const TProfileReport& report,
                               uint32_t largest = kLargestSection);

// The platform keeps its parsed copy of the last files it read, each several times the size of its file, for as long as
// the program runs. This lets go of the copy of one file, read in sections of bytes in all: for a large one on a
// thread of its own, which the destructor waits for, so that the caller goes on meanwhile (a read of any profile file
// waits for it); a small one at once, since a thread would cost more. The file is not touched.
class TProfileRelease {
public:
    TProfileRelease(std::string path, size_t bytes);
    ~TProfileRelease();
    TProfileRelease(const TProfileRelease&) = delete;
    TProfileRelease& operator=(const TProfileRelease&) = delete;

private:
    std::string path_;
    THandle thread_;
};

// Whether the profile functions can read the file at path; false, with the system's error code, for a file that is
// missing, held by another program without sharing, or no file. As for them, a path without a folder names a file
// in the Windows folder.
bool ProfileFileReadable(const std::string& path, uint32_t& error);

}  // namespace platform
