// The start of dactoserver and the one place that joins its parts: the server log, the OPC side (item server and
// engine window, then the COM server start-up), then the main window with its devices and the message loop.
// The end goes the other way round for what depends on what: the engine's objects, the item server, the devices.
#include <string>
#include <vector>

#include "bridge/main_form.h"
#include "bridge/server_log.h"
#include "opcserver/startup.h"
#include "platform/forms/application.h"
#include "platform/win/program_path.h"

int main(int argc, char* argv[]) {
    try {
        bridge::TServerLog log(platform::ProgramFolder());
        platform::TApplication application;
        // the window's object, not yet its window: COM lines of the start reach the view once it exists
        bridge::Tmain_form form(application, log);
        opcserver::TOpcSide opc([&form](const std::string& line) { form.loguj_main(line); });
        form.CloseQuestion = [&opc](HWND owner) { return opc.MayClose(owner); };
        form.OnServerChanged = [&opc](bridge::TServer* devices) { opc.SetDevices(devices); };

        int exit_code = 0;
        std::vector<std::string> args(argv + (argc > 0 ? 1 : 0), argv + argc);
        if (!opc.StartComServer(args, exit_code)) return exit_code;
        form.Create();
        exit_code = application.Run(form);

        opc.End();
        form.Destroy();
        return exit_code;
    } catch (...) {
        return 1;
    }
}
