#include "platform/forms/event_error.h"

#include <windows.h>

#include <exception>
#include <string>

namespace platform {

namespace {

// The program file's name without its extension; a cut-off path still gives a usable title.
std::string ProgramTitle() {
    char buffer[MAX_PATH] = {};
    GetModuleFileNameA(nullptr, buffer, MAX_PATH);
    std::string path = buffer;
    size_t slash = path.find_last_of("\\/:");
    std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    size_t dot = name.find_last_of('.');
    return dot == std::string::npos ? name : name.substr(0, dot);
}

}  // namespace

void ShowEventException() noexcept {
    try {
        std::string text = "Unknown exception";
        try {
            throw;
        } catch (const std::exception& e) {
            text = e.what();
        } catch (...) {
        }
        ShowErrorBox(GetActiveWindow(), text);
    } catch (...) {
    }
}

void ShowErrorBox(HWND owner, const std::string& text) noexcept {
    try {
        MessageBoxA(owner, text.c_str(), ProgramTitle().c_str(), MB_OK | MB_ICONERROR);
    } catch (...) {
    }
}

}  // namespace platform
