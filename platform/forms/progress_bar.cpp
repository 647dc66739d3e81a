/*
 * Shows progress in the system's progress bar, holding range and position in members until the
 * window exists.
 */
#include "platform/forms/progress_bar.h"

#include <commctrl.h>

namespace platform {

HWND TProgressBar::CreateWindowFor(HWND parent, int left, int top, int width, int height) {
    return CreateWindowExA(0, PROGRESS_CLASSA, "", WS_CHILD | WS_VISIBLE, left, top, width, height, parent, nullptr,
                           GetModuleHandleA(nullptr), nullptr);
}

void TProgressBar::HandleCreated() {
    // The range goes first, because the control limits a position to the range it has at that
    // moment.
    SetRange(minimum_, maximum_);
    SetPosition(position_);
}

void TProgressBar::SetRange(int minimum, int maximum) {
    minimum_ = minimum;
    // A maximum below the minimum is raised to it: 10 and 5 give the range 10 to 10.
    maximum_ = maximum < minimum ? minimum : maximum;
    if (Handle()) SendMessageA(Handle(), PBM_SETRANGE32, static_cast<WPARAM>(minimum_), maximum_);
}

void TProgressBar::SetPosition(int position) {
    position_ = position;
    if (Handle()) SendMessageA(Handle(), PBM_SETPOS, static_cast<WPARAM>(position), 0);
}

int TProgressBar::Position() const {
    return Handle() ? static_cast<int>(SendMessageA(Handle(), PBM_GETPOS, 0, 0)) : position_;
}

}  // namespace platform
