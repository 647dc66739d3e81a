// The OPC server as the program runs it, without devices: the OPC side with its start and its end around the
// main thread's message loop. Named dactoserver.exe, so that its ProgID is the program's own.
// Kept beside the real program: no window, timers or tray, so the engine's tests see only the OPC side.
#include <windows.h>

#include "opcserver/startup.h"
#include "platform/comserver/com_server.h"
#include "tests/support/message_pump.h"

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) {
    try {
        opcserver::TOpcSide opc([](const std::string& line) { OutputDebugStringA((line + "\n").c_str()); });
        int exitCode = 0;
        if (!opc.StartComServer(platform::comserver::ProgramArguments(), exitCode)) return exitCode;
        testsupport::RunMessageLoop();
        opc.End();
        return 0;
    } catch (...) {
        return 1;
    }
}
