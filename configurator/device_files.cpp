/*
 * Reads and writes the configurator's files through the Windows API. SaveDeviceFile reads the
 * present file, has the new text composed from it and hands that to ReplaceFileContents, which
 * WriteNameList uses as well. New contents go to a temporary file that is moved over the target
 * only once complete, so a failure before the move leaves the old file as it was. The savers
 * return an empty text for success and a message otherwise; ReadDeviceFile returns no value and
 * sets its message.
 */
#include "configurator/device_files.h"

#include <windows.h>

#include <algorithm>

#include "configurator/core/device_file.h"
#include "configurator/core/name_list.h"
#include "platform/ini/profile_reader.h"
#include "platform/win/handle.h"
#include "platform/win/local_mem.h"
#include "platform/win/win_error.h"

namespace configurator {
namespace {

std::string FolderOf(const std::string& path) {
    size_t slash = path.find_last_of("\\/");
    return slash == std::string::npos ? std::string(".") : path.substr(0, slash + 1);
}

std::string SystemMessage(DWORD code) {
    platform::TLocalMem<char*> text(nullptr);
    // with FORMAT_MESSAGE_ALLOCATE_BUFFER the buffer argument receives the system's block
    DWORD n =
        FormatMessageA(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                       nullptr, code, 0, reinterpret_cast<char*>(text.Out()), 0, nullptr);
    std::string message = n && text ? std::string(text.get(), n) : "error " + platform::HexCode(code);
    while (!message.empty() && (message.back() == '\r' || message.back() == '\n' || message.back() == ' ')) {
        message.pop_back();
    }
    return message;
}

// The whole file, or no value when it exists but cannot be read; a missing file reads as empty.
std::optional<std::string> ReadWholeFile(const std::string& path) {
    platform::TFileHandle file(CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                           FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file) {
        DWORD error = GetLastError();
        // Only a missing file counts as empty; a missing folder or a refused access is a failure,
        // so that old contents are not taken for empty and replaced.
        if (error == ERROR_FILE_NOT_FOUND) return std::string();
        return std::nullopt;
    }
    LARGE_INTEGER size;
    if (!GetFileSizeEx(file.get(), &size) || size.QuadPart > 0x7FFFFFFF) return std::nullopt;
    std::string bytes(static_cast<size_t>(size.QuadPart), '\0');
    DWORD done = 0;
    while (done < bytes.size()) {
        DWORD n = 0;
        if (!ReadFile(file.get(), &bytes[done], static_cast<DWORD>(bytes.size() - done), &n, nullptr) || n == 0) {
            return std::nullopt;
        }
        done += n;
    }
    return bytes;
}

bool WriteAll(HANDLE file, const std::string& bytes) {
    size_t done = 0;
    while (done < bytes.size()) {
        DWORD n = 0;
        // Pieces of at most 16 MiB (1 << 24 bytes) keep the count within a DWORD whatever the
        // length.
        DWORD chunk = static_cast<DWORD>(std::min<size_t>(bytes.size() - done, 1u << 24));
        if (!WriteFile(file, bytes.data() + done, chunk, &n, nullptr) || n == 0) return false;
        done += n;
    }
    return true;
}

}  // namespace

unsigned long ReplaceFileContents(const std::string& path, const std::string& bytes) {
    // a read-only file is not ours to replace, even where the platform would move another file over it
    DWORD attributes = GetFileAttributesA(path.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & (FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_DIRECTORY))) {
        return ERROR_ACCESS_DENIED;
    }
    char temporary[MAX_PATH + 1];
    // The file is made in the target's own folder, so the move stays on one volume, which
    // MoveFileExA needs without MOVEFILE_COPY_ALLOWED. The 0 makes the call pick a free name and
    // create the file, so it has to be deleted on failure.
    if (!GetTempFileNameA(FolderOf(path).c_str(), "cfg", 0, temporary)) return GetLastError();
    auto failure = [] {
        DWORD code = GetLastError();
        // A write of 0 bytes can leave no error code, and returning 0 would report success.
        return code ? code : static_cast<DWORD>(ERROR_WRITE_FAULT);
    };
    DWORD error = 0;
    {
        platform::TFileHandle file(
            CreateFileA(temporary, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
        if (!file || !WriteAll(file.get(), bytes) || !FlushFileBuffers(file.get())) error = failure();
        // Closed by hand so that a failing close is noticed, and before the move, because the file
        // was opened without sharing.
        if (!error && !CloseHandle(file.release())) error = failure();
    }
    if (!error && !MoveFileExA(temporary, path.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
        error = failure();
    }
    if (error) DeleteFileA(temporary);
    return error;
}

std::string SaveDeviceFile(const std::string& path, const TDeviceSettings& settings, const TTypeTable& types,
                           const TVariableRecords& records) {
    const std::string unable = "Unable to write to " + path;
    std::optional<std::string> old = ReadWholeFile(path);
    if (!old) return unable;
    TComposedFile file = ComposeDeviceFile(*old, settings, types, records);
    if (!file.Ok) return file.Message;
    return ReplaceFileContents(path, file.Text) == 0 ? std::string() : unable;
}

std::optional<TDeviceFileSections> ReadDeviceFile(const std::string& path, std::string& message) {
    DWORD attributes = GetFileAttributesA(path.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_DIRECTORY)) {
        message = "The file " + path + " does not exist";
        return std::nullopt;
    }
    // a section too large for memory keeps the lines that fit; the counts are cut to them when applied
    auto ignore = [](const std::string&) {};
    return TDeviceFileSections{platform::ReadProfileSection(path, kMainSection, ignore),
                               platform::ReadProfileSection(path, kTypesSection, ignore),
                               platform::ReadProfileSection(path, kVariablesSection, ignore)};
}

std::string WriteNameList(const std::string& path, const TVariableRecords& records, const TTypeTable& types) {
    DWORD error = ReplaceFileContents(path, ComposeNameList(records, types));
    return error == 0 ? std::string() : "Cannot write " + path + ": " + SystemMessage(error);
}

}  // namespace configurator
