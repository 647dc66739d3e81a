#include "opcserver/startup.h"

#include <memory>
#include <string>
#include <vector>

#include "bridge/main_form.h"
#include "bridge/server_log.h"
#include "opcserver/opc.h"
#include "platform/comserver/com_log.h"
#include "platform/comserver/com_server.h"
#include "platform/win/com_init.h"
#include "platform/win/program_path.h"

namespace opcserver {

namespace {

// The main log before the main window exists (registration at the start) and after it is gone.
void LogComLine(const std::string& line) {
    if (bridge::main_form) {
        bridge::main_form->loguj_main(line);
        return;
    }
    static bridge::TServerLog log(platform::ProgramFolder());
    log.Main(line);
}

}  // namespace

void opc_initialise() {
    // the main thread is the server's apartment for the whole run; everything of the engine lives in it
    static platform::TComInit apartment(COINIT_APARTMENTTHREADED);
    // the item server lives until the program ends
    static std::unique_ptr<TVirlo80> item_server = InitOpcUnit();
}

bool com_server_startup(int argc, char* argv[], int& exit_code) {
    platform::comserver::SetComLog(&LogComLine);
    std::vector<std::string> args(argv + (argc > 0 ? 1 : 0), argv + argc);
    return platform::comserver::ComServer().Start(args, exit_code);
}

}  // namespace opcserver
