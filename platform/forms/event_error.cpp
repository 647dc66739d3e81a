/*
 * Shows errors in a message box without letting an exception out, even when building the text or
 * caption fails.
 */
#include "platform/forms/event_error.h"

#include <windows.h>

#include <exception>
#include <string>

#include "platform/win/program_path.h"
#include "platform/win/text.h"

namespace platform {

void ShowEventException() noexcept {
    try {
        std::string text = "Unknown exception";
        try {
            // Rethrows the exception being handled to learn its type; with none in flight this
            // would end the program.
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
        MessageBoxA(owner, text.c_str(), AnsiFromWide(ProgramName()).c_str(), MB_OK | MB_ICONERROR);
    } catch (...) {
    }
}

}  // namespace platform
