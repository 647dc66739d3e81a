#include "opcserver/OpcEngineServer_ItemDef.h"

#include <optional>

#include "opcserver/OpcEngineError.h"
#include "platform/win/text.h"

namespace opcserver {

std::string ItemIdFromDef(const OPCITEMDEF& def) {
    std::string id = platform::AnsiFromWide(def.szItemID);
    if (id.empty()) throw EOpcError(OPC_E_INVALIDITEMID);
    return id;
}

std::string StrictClientText(LPCWSTR s, THResult refusal) {
    std::optional<std::string> text = platform::StrictAnsiFromWide(s);
    if (!text) throw EOpcError(refusal);
    return *text;
}

}  // namespace opcserver
