// Closes the server's window as a user would and measures the time until its process has ended.
#include <windows.h>

#include <cstdio>

// Finds the window by its title, posts WM_CLOSE to it and waits on the owning process; the exit
// code is 0 only if that process ended in time.
int main() {
    HWND window = FindWindowA(nullptr, "Virlo OPC 1.1");
    if (!window) {
        std::printf("close: no server window\n");
        return 1;
    }
    DWORD pid = 0;
    GetWindowThreadProcessId(window, &pid);
    // Opened before the close is posted, so the handle still refers to this process after it has
    // ended.
    HANDLE process = OpenProcess(SYNCHRONIZE, FALSE, pid);
    if (!process) {
        std::printf("close: cannot open the server's process\n");
        return 1;
    }
    LARGE_INTEGER f, t0, t1;
    QueryPerformanceFrequency(&f);
    QueryPerformanceCounter(&t0);
    // Posting returns at once, whereas sending would block here until the window had handled the
    // message.
    PostMessageA(window, WM_CLOSE, 0, 0);
    const DWORD r = WaitForSingleObject(process, 120000);
    QueryPerformanceCounter(&t1);
    CloseHandle(process);
    if (r != WAIT_OBJECT_0) {
        std::printf("close: the server did not end within 120 s\n");
        return 1;
    }
    std::printf("close: %.0f ms from WM_CLOSE to the end of the process\n",
                double(t1.QuadPart - t0.QuadPart) * 1000.0 / double(f.QuadPart));
    return 0;
}
