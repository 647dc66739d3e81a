// The OPC server as the program runs it, without devices: the item server registered as the program's own, the
// COM server start-up and the main thread's message loop. Named dactoserver.exe, so that its ProgID is the
// program's own. Kept beside the real program: no window, timers or tray, so the engine's tests see only the OPC
// side. In place of devices its item server offers the tests' two-device space (OpcEngineTwoDevices.h).
#include <windows.h>

#include "opcserver/OpcEngineServer_Register.h"
#include "opcserver/opc.h"
#include "platform/comserver/com_server.h"
#include "platform/win/com_init.h"
#include "tests/opcserver/OpcEngineTwoDevices.h"
#include "tests/support/message_pump.h"

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) {
    platform::TComInit com(COINIT_APARTMENTTHREADED);
    if (FAILED(com.Result())) return 1;
    std::unique_ptr<opcserver::TVirlo80> itemServer;
    try {
        itemServer = opcserver::TOpcItemServer::Create<opctest::TTwoDeviceServer<opcserver::TVirlo80>>();
        opcserver::RegisterOpcServer(opcserver::CLSID_TVirlo80, opcserver::kVirlo80Version,
                                     opcserver::kVirlo80Description, opcserver::kVirlo80Vendor, *itemServer);
        int exitCode = 0;
        if (!platform::comserver::ComServer().Start(platform::comserver::ProgramArguments(), exitCode)) return exitCode;
    } catch (...) {
        return 1;
    }
    testsupport::RunMessageLoop();
    platform::comserver::ComServer().RevokeClassObjects();
    return 0;
}
