// The start of dactoserver: the OPC side first, then the COM server start-up, then the main window and its loop.
#include "bridge/main_form.h"
#include "opcserver/startup.h"
#include "platform/forms/application.h"
#include "platform/win/program_path.h"

int main(int argc, char* argv[]) {
    try {
        opcserver::opc_initialise();
        int exit_code = 0;
        if (!opcserver::com_server_startup(argc, argv, exit_code)) return exit_code;
        platform::TApplication application;
        bridge::Tmain_form form(application, platform::ProgramFolder());
        bridge::main_form = &form;
        form.Create();
        exit_code = application.Run(form);
        form.Destroy();  // when the loop ended otherwise than by closing the window
        bridge::main_form = nullptr;
        return exit_code;
    } catch (...) {
        return 1;
    }
}
