/*
 * Starts the batch file with two quoted paths and returns without waiting for it. The command line
 * is built and checked first, then the batch file is looked up, and only then is the process
 * created; each failure leaves as a runtime_error carrying the path or the system's text.
 */
#include "configurator/makeaddr.h"

#include <windows.h>

#include <stdexcept>

#include "platform/win/handle.h"

namespace configurator {

namespace {

// The system allocates the text, so it is released with LocalFree after copying. Trailing line
// breaks and blanks are cut so the text can end a message; a code without a text gives, for
// example, "error 5".
std::string SystemMessage(DWORD code) {
    char* text = nullptr;
    DWORD n =
        FormatMessageA(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                       nullptr, code, 0, reinterpret_cast<char*>(&text), 0, nullptr);
    std::string message = n && text ? std::string(text, n) : "error " + std::to_string(code);
    if (text) LocalFree(text);
    while (!message.empty() && (message.back() == '\n' || message.back() == '\r' || message.back() == ' '))
        message.pop_back();
    return message;
}

}  // namespace

std::string MakeAddrCommandLine(const std::string& batch, const std::string& pln) {
    for (const std::string* path : {&batch, &pln})
        if (path->find('%') != std::string::npos)
            throw std::runtime_error("Cannot pass a path with \"%\" to " + std::string(kMakeAddrBatch) + ": " + *path);
    return "\"" + batch + "\" \"" + pln + "\"";
}

void StartMakeAddr(const std::string& program_folder, const std::string& pln) {
    // Joined without a separator, so program_folder must end with one.
    std::string batch = program_folder + kMakeAddrBatch;
    std::string command = MakeAddrCommandLine(batch, pln);
    DWORD attributes = GetFileAttributesA(batch.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_DIRECTORY))
        throw std::runtime_error("Cannot start " + batch + ": " + SystemMessage(ERROR_FILE_NOT_FOUND));
    STARTUPINFOA startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESHOWWINDOW;
    startup.wShowWindow = SW_SHOWNORMAL;
    PROCESS_INFORMATION process{};
    if (!CreateProcessA(nullptr, &command[0], nullptr, nullptr, FALSE, CREATE_NEW_CONSOLE, nullptr, nullptr, &startup,
                        &process))
        throw std::runtime_error("Cannot start " + batch + ": " + SystemMessage(GetLastError()));
    // The wrappers own both handles and close them on return; closing them does not end the
    // started process.
    platform::THandle thread(process.hThread);
    platform::THandle child(process.hProcess);
}

}  // namespace configurator
