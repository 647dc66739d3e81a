// The OPC server as the program runs it, without devices: the OPC side with its start and its end around the
// main thread's message loop. Named dactoserver.exe, so that its ProgID is the program's own. Kept beside the real
// program: no window, timers or tray, so the engine's tests see only the OPC side. In place of devices its item
// server offers the tests' two-device space (OpcEngineTwoDevices.h).
#include <windows.h>

#include "opcserver/OpcEngineServer_Register.h"
#include "opcserver/startup.h"
#include "platform/comserver/com_server.h"
#include "tests/opcserver/OpcEngineTwoDevices.h"
#include "tests/support/message_pump.h"

namespace {

std::unique_ptr<opcserver::TVirlo80> TwoDeviceItemServer() {
    std::unique_ptr<opcserver::TVirlo80> itemServer =
        opcserver::TOpcItemServer::Create<opctest::TTwoDeviceServer<opcserver::TVirlo80>>();
    opcserver::RegisterOpcServer(opcserver::CLSID_TVirlo80, opcserver::kVirlo80Version, opcserver::kVirlo80Description,
                                 opcserver::kVirlo80Vendor, *itemServer);
    return itemServer;
}

}  // namespace

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) {
    try {
        opcserver::TOpcSide opc([](const std::string& line) { OutputDebugStringA((line + "\n").c_str()); },
                                TwoDeviceItemServer);
        int exitCode = 0;
        if (!opc.StartComServer(platform::comserver::ProgramArguments(), exitCode)) return exitCode;
        testsupport::RunMessageLoop();
        opc.End();
        return 0;
    } catch (...) {
        return 1;
    }
}
