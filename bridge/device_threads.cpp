// Opening a device's port and ending its threads.
#include <windows.h>

#include "bridge/core/logger.h"
#include "bridge/device_parts.h"
#include "bridge/server.h"

namespace bridge {

void TDacto::OpenPort() {
    if (Connected) return;
    Log.loguj_main("Chyba pri otevirani portu");
}

void TDacto::StopReader() {
    if (!Reader) return;
    Log.loguj_main("Ukoncuji server");
    Reader.reset();
    Log.loguj_main("*** Normalni ukonceni programu ***");
}

void TDacto::WaitForWriters() {
    // a writer may be waiting for an answer that only the port events on this thread can deliver
    bool quit = false;
    WPARAM quitCode = 0;
    while (RunningWriters.load() > 0) {
        MsgWaitForMultipleObjects(0, nullptr, FALSE, 10, QS_ALLINPUT);
        MSG msg;
        while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
            if (msg.message == WM_QUIT) {
                quit = true;
                quitCode = msg.wParam;
                continue;
            }
            TranslateMessage(&msg);
            DispatchMessageA(&msg);
        }
    }
    // the message loop must still see the end of the program it was told of meanwhile
    if (quit) PostQuitMessage(static_cast<int>(quitCode));
}

}  // namespace bridge
