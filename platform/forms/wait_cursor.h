#pragma once
// The hourglass over the program's windows while a piece of work holds the window's thread, the cursor before it
// back at the end.
#include <windows.h>

namespace platform {

class TWaitCursor {
public:
    TWaitCursor() : previous_(SetCursor(LoadCursorA(nullptr, IDC_WAIT))) {}
    ~TWaitCursor() { SetCursor(previous_); }
    TWaitCursor(const TWaitCursor&) = delete;
    TWaitCursor& operator=(const TWaitCursor&) = delete;

private:
    HCURSOR previous_;
};

}  // namespace platform
