#include "opcserver/startup.h"

#include <string>
#include <utility>

#include "platform/comserver/com_log.h"
#include "platform/comserver/com_server.h"

namespace opcserver {

TOpcSide::TOpcSide(std::function<void(const std::string&)> log, TItemServerMaker makeItemServer) {
    // the main thread is the server's apartment for the whole run; everything of the engine lives in it
    apartment_.emplace(COINIT_APARTMENTTHREADED);
    platform::comserver::SetComLog(std::move(log));
    itemServer_ = makeItemServer();
}

bool TOpcSide::StartComServer(const std::vector<std::string>& args, int& exitCode) {
    return platform::comserver::ComServer().Start(args, exitCode);
}

bool TOpcSide::MayClose(HWND owner) const {
    return platform::comserver::ComServer().ConfirmClose(
        owner,
        L"OPC clients are still connected to this server. Closing it now may make those client programs fail.\n\n"
        L"Do you want to close it anyway?");
}

void TOpcSide::End() noexcept {
    if (!itemServer_) return;
    platform::comserver::TComServer& com = platform::comserver::ComServer();
    com.RevokeClassObjects();
    // the program ends already: the last object going during the teardown must not queue another end
    try {
        com.SetOnLastRelease([] {});
    } catch (...) {
    }
    com.DisconnectClients();
    // one still alive would reach for the item server whenever it went
    if (com.HeldCount() > 0)
        platform::comserver::ComLog("COM objects left at the end: " + std::to_string(com.HeldCount()));
    apartment_.reset();
    itemServer_.reset();
    // lines from here on would go to a log that the program's start is about to free
    platform::comserver::SetComLog(nullptr);
}

}  // namespace opcserver
