// The OPC server as the program runs it, without devices: the item server unit, the COM server start-up and the
// main thread's message loop. Named dactoserver.exe, so that its ProgID is the program's own.
// Kept beside the real program: no window, timers or tray, so the engine's tests see only the OPC side.
#include <windows.h>

#include "opcserver/opc.h"
#include "platform/comserver/com_server.h"
#include "platform/win/com_init.h"
#include "tests/support/message_pump.h"

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) {
    platform::TComInit com(COINIT_APARTMENTTHREADED);
    if (FAILED(com.Result())) return 1;
    std::unique_ptr<opcserver::TVirlo80> itemServer;
    try {
        itemServer = opcserver::InitOpcUnit();
        int exitCode = 0;
        if (!platform::comserver::ComServer().Start(platform::comserver::ProgramArguments(), exitCode)) return exitCode;
    } catch (...) {
        return 1;
    }
    testsupport::RunMessageLoop();
    platform::comserver::ComServer().RevokeClassObjects();
    return 0;
}
