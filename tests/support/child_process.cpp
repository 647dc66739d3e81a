/*
 * Wraps one Windows process in a move-only owner. Start and Open fill it, moves hand the process
 * on and leave the source empty, and End, which the destructor and move assignment both call,
 * kills what still runs before the handle is closed.
 */
#include "tests/support/child_process.h"

#include <utility>

namespace testsupport {

TChildProcess::TChildProcess(TChildProcess&& other) noexcept
    : process_(std::move(other.process_)), id_(std::exchange(other.id_, 0)) {}

TChildProcess& TChildProcess::operator=(TChildProcess&& other) noexcept {
    if (this != &other) {
        End();
        process_ = std::move(other.process_);
        id_ = std::exchange(other.id_, 0);
    }
    return *this;
}

TChildProcess TChildProcess::Start(std::wstring commandLine, const std::wstring& folder, const STARTUPINFOW* startup,
                                   bool inheritHandles) {
    STARTUPINFOW plain{};
    plain.cb = sizeof plain;
    STARTUPINFOW settings = startup ? *startup : plain;
    PROCESS_INFORMATION info{};
    TChildProcess child;
    // CreateProcessW may write into the command line, so it gets the buffer of this function's own
    // copy.
    if (!CreateProcessW(nullptr, &commandLine[0], nullptr, nullptr, inheritHandles, 0, nullptr,
                        folder.empty() ? nullptr : folder.c_str(), &settings, &info)) {
        return child;
    }
    // Closes the new process's main thread handle on return; only the process handle is kept.
    platform::THandle thread(info.hThread);
    child.process_.reset(info.hProcess);
    child.id_ = info.dwProcessId;
    return child;
}

TChildProcess TChildProcess::Open(DWORD id) {
    TChildProcess child;
    child.process_.reset(OpenProcess(PROCESS_TERMINATE | SYNCHRONIZE | PROCESS_QUERY_INFORMATION, FALSE, id));
    if (child.process_) child.id_ = id;
    return child;
}

DWORD TChildProcess::ExitCode() const {
    // Stays the answer if the query fails, so an empty owner also reports STILL_ACTIVE.
    DWORD code = STILL_ACTIVE;
    GetExitCodeProcess(process_.get(), &code);
    return code;
}

void TChildProcess::End() {
    if (!process_) return;
    if (!Wait(0)) {
        Kill(99);
        // TerminateProcess returns before the process is gone, hence this bounded wait.
        Wait(10000);
    }
    process_.reset();
    id_ = 0;
}

}  // namespace testsupport
