// The item server's construction, destruction and default operations.
#include "opcserver/OpcEngineServer.h"

#include "opcserver/OpcEngineServer_Namespace.h"
#include "opcserver/OpcEngineServer_ServerItems.h"
#include "opcserver/core/opc_error_codes.h"
#include "opcserver/core/string_ids.h"

namespace opcserver {

namespace {
TOpcItemServer* g_itemServer = nullptr;
}

TLiveSet<TLiveGroup> LiveGroups;
TLiveSet<TLiveTask> LiveTasks;

TOpcItemServer::TOpcItemServer(const char* className) : className_(className ? className : "") {
    // a refused second instance must leave the first one in place
    if (g_itemServer) throw OpcServerError(IDS_ONLY_ONE_ITEM_SERVER);
    g_itemServer = this;
    try {
        CreateEngineWindow();
        serverItems_ = std::make_unique<TServerItemList>();
    } catch (...) {
        window_.reset();
        g_itemServer = nullptr;
        throw;
    }
    GetSystemTimeAsFileTime(&StartTime);  // Create stamps it again through the derived class's clock
}

TOpcItemServer::~TOpcItemServer() {
    // the items still in the table release their handles through this object, which is still whole here
    serverItems_.reset();
    window_.reset();  // its timers and queued messages go with it, before the item server does
    // a task whose message went with the window is freed here, without running
    for (TLiveTask* task : LiveTasks.TakeAll()) delete task;
    if (g_itemServer == this) g_itemServer = nullptr;
}

TOpcItemServer& ItemServer() {
    if (!g_itemServer) throw OpcServerError(IDS_NO_ITEM_SERVER);
    return *g_itemServer;
}

void TOpcItemServer::GetCurrentTimestamp(FILETIME& time) { GetSystemTimeAsFileTime(&time); }

void TOpcItemServer::GetProgIdName(DWORD version, std::string& name) {
    name = className_ + "." + std::to_string(version);
}

DWORD TOpcItemServer::ResolveItemId(const std::string&, std::string&, TAccessRights&) {
    throw EOpcError(kOPC_E_INVALIDITEMID);
}

DWORD TOpcItemServer::ResolveItemIdEx(const std::string& itemId, std::string& extra, TAccessRights& accessRights,
                                      IEUInfo*&, IItemProperties*&) {
    return ResolveItemId(itemId, extra, accessRights);
}

void TOpcItemServer::GetErrorString(HRESULT code, LCID locale, std::string& text) {
    text.clear();
    if (OpcErrorText(code, text)) return;
    char buffer[256];
    DWORD length = FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
                                  static_cast<DWORD>(code), LANGIDFROMLCID(locale), buffer, sizeof buffer, nullptr);
    if (length == 0) throw EOpcError(kE_INVALIDARG);
    text.assign(buffer, length);
}

}  // namespace opcserver
