#pragma once
#include <windows.h>

#include <fstream>
#include <stdexcept>
#include <string>

namespace testsupport {

// A fresh folder under the system's temporary folder, removed with everything in it at the end of the test.
class TTempFolder {
public:
    TTempFolder() {
        char base[MAX_PATH + 1];
        DWORD n = GetTempPathA(sizeof base, base);
        if (n == 0 || n > MAX_PATH) throw std::runtime_error("GetTempPath failed");
        for (unsigned attempt = 0;; ++attempt) {
            path_ = std::string(base) + "bridgetest" + std::to_string(GetCurrentProcessId()) + "_" +
                    std::to_string(GetTickCount()) + "_" + std::to_string(attempt) + "\\";
            if (CreateDirectoryA(path_.c_str(), nullptr)) break;
            if (GetLastError() != ERROR_ALREADY_EXISTS || attempt > 100) {
                throw std::runtime_error("CreateDirectory failed");
            }
        }
    }
    ~TTempFolder() { Remove(path_); }
    TTempFolder(const TTempFolder&) = delete;
    TTempFolder& operator=(const TTempFolder&) = delete;

    const std::string& Path() const { return path_; }  // with the trailing separator

    // Writes the bytes as they stand (no line-end translation) and gives the file's full path.
    std::string Write(const std::string& name, const std::string& bytes) const {
        std::string full = path_ + name;
        std::ofstream out(full, std::ios::binary | std::ios::trunc);
        out << bytes;
        if (!out) throw std::runtime_error("cannot write " + full);
        return full;
    }

private:
    static void Remove(const std::string& folder) {
        WIN32_FIND_DATAA found;
        HANDLE h = FindFirstFileA((folder + "*").c_str(), &found);
        if (h != INVALID_HANDLE_VALUE) {
            do {
                std::string name = found.cFileName;
                if (name == "." || name == "..") continue;
                if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
                    Remove(folder + name + "\\");
                else
                    DeleteFileA((folder + name).c_str());
            } while (FindNextFileA(h, &found));
            FindClose(h);
        }
        RemoveDirectoryA(folder.c_str());
    }

    std::string path_;
};

// Lines joined with CR LF, the way the configurator writes them.
inline std::string IniText(std::initializer_list<std::string> lines) {
    std::string text;
    for (const std::string& line : lines) text += line + "\r\n";
    return text;
}

}  // namespace testsupport
