// desktop_hold: keeps this Wine prefix's desktop in use until the wineserver ends.
// Wine ends its desktop process a moment after the last process leaves the desktop, and the next process that
// needs it starts it again with that process's standard handles. When that is a test, the desktop process holds
// the test's output pipe, and the test runner waits on it until every other window has gone. Started first, with
// no pipes of its own, this holder keeps the desktop process that it started alive for the whole run.
#include <windows.h>

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) {
    // one holder per prefix is enough: a named object lives in the prefix's wineserver
    HANDLE once = CreateMutexW(nullptr, FALSE, L"Local\\dactoserver-desktop-hold");
    if (!once || GetLastError() == ERROR_ALREADY_EXISTS) return 0;
    // a window, even one that is never shown, makes this process a user of the desktop
    HWND window = CreateWindowExW(0, L"STATIC", L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, nullptr, nullptr);
    if (!window) return 1;
    MSG msg;
    while (GetMessageW(&msg, nullptr, 0, 0) > 0) DispatchMessageW(&msg);
    return 0;
}
