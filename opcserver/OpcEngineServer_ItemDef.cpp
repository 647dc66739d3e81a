#include "opcserver/OpcEngineServer_ItemDef.h"

#include "opcserver/OpcEngineError.h"
#include "platform/win/text.h"

namespace opcserver {

std::string ItemIdFromDef(const OPCITEMDEF& def) {
    std::string id = platform::AnsiFromWide(def.szItemID);
    if (id.empty()) throw EOpcError(OPC_E_INVALIDITEMID);
    return id;
}

}  // namespace opcserver
