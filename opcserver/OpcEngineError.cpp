// The engine's texts from the program's string resources.
#include <windows.h>

#include <string>

#include "opcserver/OpcEngineServer.h"
#include "opcserver/core/string_ids.h"

namespace opcserver {

namespace {

// The module that carries the resources is the one this code is linked into.
HINSTANCE ResourceModule() {
    HMODULE module = nullptr;
    GetModuleHandleExA(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                       reinterpret_cast<LPCSTR>(&ResourceModule), &module);
    return module;
}

bool LoadResourceText(UINT id, std::string& text) {
    char buffer[512];
    int length = LoadStringA(ResourceModule(), id, buffer, sizeof buffer);
    if (length <= 0) return false;
    text.assign(buffer, static_cast<size_t>(length));
    return true;
}

}  // namespace

bool OpcErrorText(HRESULT code, std::string& text) {
    int id = OpcErrorResourceId(code);
    return id != 0 && LoadResourceText(static_cast<UINT>(id), text);
}

namespace {

std::string EngineText(UINT resourceId) {
    std::string text;
    if (!LoadResourceText(resourceId, text)) text = "OPCSERV: missing string resource " + std::to_string(resourceId);
    return text;
}

}  // namespace

EOpcServer OpcServerError(UINT resourceId) { return EOpcServer(EngineText(resourceId)); }

std::string FormatEngineText(UINT resourceId, const std::string& arg) {
    // the argument is put in as it stands, never read as a format of its own
    std::string text = EngineText(resourceId);
    size_t at = text.find("%s");
    return at == std::string::npos ? text : text.replace(at, 2, arg);
}

}  // namespace opcserver
