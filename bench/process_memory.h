#pragma once
// The memory of another process: private bytes and working set. On Windows from GetProcessMemoryInfo. Under Wine,
// which answers no private bytes for another process, from the status file of the Linux process that runs it: VmData
// (its private writable mappings, which Wine's committed memory is) and VmRSS.
#include <windows.h>
#include <psapi.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <cwctype>
#include <string>

namespace benchsupport {

struct TMemory {
    double PrivateMb = 0;
    double WorkingSetMb = 0;
};

class TProcessMemory {
public:
    // The process and the path of its program, by which its Linux process is found.
    TProcessMemory(HANDLE process, const std::wstring& programPath)
        : process_(process), status_(LinuxStatusOf(programPath)) {}

    const char* Source() const { return status_.empty() ? "GetProcessMemoryInfo" : "/proc (VmData, VmRSS)"; }

    bool Sample(TMemory& memory) const {
        if (status_.empty()) {
            PROCESS_MEMORY_COUNTERS_EX counters = {};
            counters.cb = sizeof(counters);
            if (!GetProcessMemoryInfo(process_, reinterpret_cast<PROCESS_MEMORY_COUNTERS*>(&counters),
                                      sizeof(counters)))
                return false;
            memory.PrivateMb = static_cast<double>(counters.PrivateUsage) / (1024.0 * 1024.0);
            memory.WorkingSetMb = static_cast<double>(counters.WorkingSetSize) / (1024.0 * 1024.0);
            return memory.PrivateMb > 0;
        }
        std::string text = ReadAll(status_);
        long long data = Field(text, "VmData:"), rss = Field(text, "VmRSS:");
        memory.PrivateMb = static_cast<double>(data) / 1024.0;
        memory.WorkingSetMb = static_cast<double>(rss) / 1024.0;
        return data > 0 && rss > 0;
    }

private:
    static std::string ReadAll(const std::wstring& path) {
        std::string text;
        FILE* file = _wfopen(path.c_str(), L"rb");
        if (!file) return text;
        char buffer[4096];
        for (size_t n; (n = std::fread(buffer, 1, sizeof(buffer), file)) > 0;) text.append(buffer, n);
        std::fclose(file);
        return text;
    }
    // The number of kB after the name at the start of a line; -1 when there is none.
    static long long Field(const std::string& text, const char* name) {
        for (size_t at = text.find(name); at != std::string::npos; at = text.find(name, at + 1))
            if (at == 0 || text[at - 1] == '\n') return std::atoll(text.c_str() + at + std::strlen(name));
        return -1;
    }
    static bool SameText(const std::wstring& a, const std::string& b) {
        if (a.size() != b.size()) return false;
        for (size_t i = 0; i < a.size(); ++i)
            if (std::towlower(a[i]) != std::towlower(static_cast<unsigned char>(b[i]))) return false;
        return true;
    }
    // Under Wine the Linux root is drive Z: and a Windows process's command line starts with its program's path.
    static std::wstring LinuxStatusOf(const std::wstring& programPath) {
        std::wstring found;
        WIN32_FIND_DATAW entry;
        HANDLE search = FindFirstFileW(L"Z:\\proc\\*", &entry);
        if (search == INVALID_HANDLE_VALUE) return found;
        do {
            std::wstring name = entry.cFileName;
            if (name.empty() || name.find_first_not_of(L"0123456789") != std::wstring::npos) continue;
            std::string command = ReadAll(L"Z:\\proc\\" + name + L"\\cmdline");
            bool quoted = !command.empty() && command[0] == '"';
            size_t end = command.find_first_of(quoted ? std::string("\"", 1) : std::string(" \0", 2), quoted);
            std::string program = command.substr(quoted, end == std::string::npos ? end : end - quoted);
            if (SameText(programPath, program)) found = L"Z:\\proc\\" + name + L"\\status";
        } while (found.empty() && FindNextFileW(search, &entry));
        FindClose(search);
        return found;
    }

    HANDLE process_;
    std::wstring status_;
};

}  // namespace benchsupport
