#pragma once
#include <windows.h>

#include <string>

namespace platform {

// Called inside a catch block of a window event: shows the exception in an error box, and the program goes on.
void ShowEventException() noexcept;

// The platform's error box: the text, an OK button and the program's name as its caption.
void ShowErrorBox(HWND owner, const std::string& text) noexcept;

}  // namespace platform
