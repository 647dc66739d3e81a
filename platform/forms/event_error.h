#pragma once

namespace platform {

// Called inside a catch block of a window event: shows the exception in an error box, and the program goes on.
void ShowEventException() noexcept;

}  // namespace platform
