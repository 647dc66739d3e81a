#pragma once
#include <windows.h>

#include "platform/win/window_handle.h"

namespace platform {

// Registers a window class of this program once; later calls with the same name do nothing.
void RegisterWindowClass(const char* name, WNDPROC procedure, HBRUSH background = nullptr);

}  // namespace platform
