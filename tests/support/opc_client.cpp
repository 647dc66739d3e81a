/*
 * Finds, runs and watches programs by file name, and reads what COM registration left in the
 * component categories and under HKEY_CLASSES_ROOT. Process checks all go through ProcessIdOf,
 * which looks at a fresh snapshot on each call.
 */
#include "tests/support/opc_client.h"

#include <tlhelp32.h>
#include <vector>

#include "platform/win/handle.h"
#include "platform/win/program_path.h"
#include "platform/win/reg_key.h"
#include "tests/support/child_process.h"

namespace opcclient {

std::wstring SiblingPath(const wchar_t* fileName) {
    const std::wstring self = platform::ProgramPath();
    size_t slash = self.find_last_of(L"\\/");
    // Keeps the slash: for C:\bin\t.exe it is at 6, so the first 7 characters, C:\bin\, go before
    // the file name.
    return (slash == std::wstring::npos ? std::wstring() : self.substr(0, slash + 1)) + fileName;
}

int RunProgram(const std::wstring& path, const std::wstring& arguments, DWORD timeoutMs) {
    testsupport::TChildProcess process = testsupport::TChildProcess::Start(L"\"" + path + L"\" " + arguments);
    // A program that did not start fails this wait at once; one that overruns is killed as the
    // owner goes out of scope on return.
    if (!process.Wait(timeoutMs)) return -1;
    return static_cast<int>(process.ExitCode());
}

DWORD ProcessIdOf(const wchar_t* exeName) {
    platform::TFileHandle snapshot(CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0));
    if (!snapshot) return 0;
    PROCESSENTRY32W entry = {};
    // Process32FirstW fails unless the size is set beforehand.
    entry.dwSize = sizeof(entry);
    for (BOOL more = Process32FirstW(snapshot.get(), &entry); more; more = Process32NextW(snapshot.get(), &entry)) {
        // Ignores case and takes the first match, so with several processes of one name the others
        // go unseen.
        if (lstrcmpiW(entry.szExeFile, exeName) == 0) return entry.th32ProcessID;
    }
    return 0;
}

bool ProcessRuns(const wchar_t* exeName) { return ProcessIdOf(exeName) != 0; }

bool WaitUntilNoProcess(const wchar_t* exeName, DWORD timeoutMs) {
    const ULONGLONG end = GetTickCount64() + timeoutMs;
    while (ProcessRuns(exeName)) {
        if (GetTickCount64() >= end) return false;
        Sleep(50);
    }
    return true;
}

bool InCategory(const CATID& category, const CLSID& clsid) {
    platform::TComPtr<ICatInformation> info;
    if (FAILED(CoCreateInstance(CLSID_StdComponentCategoriesMgr, nullptr, CLSCTX_INPROC_SERVER, IID_ICatInformation,
                                info.OutVoid()))) {
        return false;
    }
    CATID wanted[1] = {category};
    platform::TComPtr<IEnumGUID> classes;
    // A required count of -1 tells the manager to disregard required categories, so classes are
    // chosen by the implemented one alone. Failures here also give false, and the calling thread
    // must have COM initialised.
    if (FAILED(info->EnumClassesOfCategories(1, wanted, static_cast<ULONG>(-1), nullptr, classes.Out()))) return false;
    CLSID found;
    ULONG fetched = 0;
    while (classes->Next(1, &found, &fetched) == S_OK && fetched == 1) {
        if (found == clsid) return true;
    }
    return false;
}

std::optional<std::wstring> ClassesDefault(const std::wstring& subkey) {
    platform::TRegKey key;
    if (RegOpenKeyExW(HKEY_CLASSES_ROOT, subkey.c_str(), 0, KEY_READ, key.Out()) != ERROR_SUCCESS) {
        return std::nullopt;
    }
    DWORD type = 0;
    DWORD bytes = 0;
    if (RegQueryValueExW(key.get(), nullptr, nullptr, &type, nullptr, &bytes) != ERROR_SUCCESS) {
        // The key exists but has no default value: an empty string, unlike the nullopt for a key
        // that cannot be opened.
        return std::wstring();
    }
    // One spare zero ends a value stored without its terminator: 4 bytes of "AB" get 3 characters,
    // the last staying zero.
    std::vector<wchar_t> value(bytes / sizeof(wchar_t) + 1, L'\0');
    RegQueryValueExW(key.get(), nullptr, nullptr, &type, reinterpret_cast<BYTE*>(value.data()), &bytes);
    return std::wstring(value.data());
}

}  // namespace opcclient
