#pragma once
// A process that a test or benchmark started or found, ended with its owner: one still running then is killed and
// waited for, so that none outlives the program that owns it and holds its files, ports or class registrations.
#include <windows.h>

#include <string>

#include "platform/win/handle.h"

namespace testsupport {

class TChildProcess {
public:
    TChildProcess() = default;
    TChildProcess(TChildProcess&& other) noexcept;
    TChildProcess& operator=(TChildProcess&& other) noexcept;
    TChildProcess(const TChildProcess&) = delete;
    TChildProcess& operator=(const TChildProcess&) = delete;
    ~TChildProcess() { End(); }

    // The command line started in the folder (empty: the caller's), with the start-up settings given or plain
    // ones; no process when it did not start.
    static TChildProcess Start(std::wstring commandLine, const std::wstring& folder = L"",
                               const STARTUPINFOW* startup = nullptr, bool inheritHandles = false);
    // A process that runs already (one that COM started), by its id; no process when it cannot be opened.
    static TChildProcess Open(DWORD id);

    explicit operator bool() const { return static_cast<bool>(process_); }
    HANDLE Handle() const { return process_.get(); }
    DWORD Id() const { return id_; }

    // True when it has ended within the time.
    bool Wait(DWORD ms) const { return WaitForSingleObject(process_.get(), ms) == WAIT_OBJECT_0; }
    // STILL_ACTIVE while it runs.
    DWORD ExitCode() const;
    // False when the system refused.
    bool Kill(UINT exitCode) { return TerminateProcess(process_.get(), exitCode) != FALSE; }
    // Kills it if it still runs, waits for it, and lets it go.
    void End();

private:
    platform::THandle process_;
    DWORD id_ = 0;
};

}  // namespace testsupport
