#pragma once
// A program started with its standard output and error going to a file, which may be read while it runs.
#include <windows.h>

#include <string>
#include <utility>

#include "platform/win/handle.h"
#include "tests/support/child_process.h"

namespace testsupport {

// The started process, or no handle when the file or the process could not be made.
inline TChildProcess StartWithOutputFile(std::wstring commandLine, const std::string& file) {
    SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
    platform::TFileHandle out(CreateFileA(file.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit,
                                          CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!out) return TChildProcess();
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdOutput = out.get();
    startup.hStdError = out.get();
    return TChildProcess::Start(std::move(commandLine), L"", &startup, true);
}

}  // namespace testsupport
