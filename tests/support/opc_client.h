#pragma once
// What an OPC client does to reach a local server, for tests and benchmarks that call across the process boundary.
#include <windows.h>
#include <objbase.h>
#include <comcat.h>
#include <optional>
#include <string>

#include "platform/win/com_ptr.h"

namespace opcclient {

// CLSIDFromProgID and CoCreateInstance(CLSCTX_LOCAL_SERVER), as OPC clients create a server.
template <class T>
HRESULT CreateLocalServer(const wchar_t* progId, platform::TComPtr<T>& server) {
    CLSID clsid;
    HRESULT hr = CLSIDFromProgID(progId, &clsid);
    if (FAILED(hr)) return hr;
    return CoCreateInstance(clsid, nullptr, CLSCTX_LOCAL_SERVER, __uuidof(T), server.OutVoid());
}

// A program next to the running test program.
std::wstring SiblingPath(const wchar_t* fileName);

// Runs a program with arguments, waits for it and gives its exit code; -1 when it does not start or end in time.
int RunProgram(const std::wstring& path, const std::wstring& arguments, DWORD timeoutMs = 30000);

// The id of a running process of that file name; 0 when none runs.
DWORD ProcessIdOf(const wchar_t* exeName);
bool ProcessRuns(const wchar_t* exeName);
// True when no process of that file name runs any more within the time.
bool WaitUntilNoProcess(const wchar_t* exeName, DWORD timeoutMs = 10000);

// True when the class is registered in the component category, as OPC server browsers look servers up.
bool InCategory(const CATID& category, const CLSID& clsid);

// The default value of a key under HKEY_CLASSES_ROOT, when the key is there.
std::optional<std::wstring> ClassesDefault(const std::wstring& subkey);

}  // namespace opcclient
