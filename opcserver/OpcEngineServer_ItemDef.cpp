#include "opcserver/OpcEngineServer_ItemDef.h"

#include "opcserver/OpcEngineError.h"
#include "platform/win/text.h"

namespace opcserver {

std::string ItemIdFromDef(const OPCITEMDEF& def) {
    // a character without an exact ANSI counterpart would turn into another id
    std::optional<std::string> id = platform::StrictAnsiFromWide(def.szItemID);
    if (!id || id->empty()) throw EOpcError(OPC_E_INVALIDITEMID);
    return *id;
}

}  // namespace opcserver
