#include "opcserver/OpcEngineServer_ItemDef.h"

#include <optional>

#include "opcserver/OpcEngineError.h"
#include "platform/win/text.h"

namespace opcserver {

std::string ItemIdFromDef(const OPCITEMDEF& def) {
    // a character without an exact ANSI counterpart would turn into another id
    std::optional<std::string> id = platform::StrictAnsiFromWide(def.szItemID);
    if (!id || id->empty()) throw EOpcError(OPC_E_INVALIDITEMID);
    return *id;
}

std::string StrictClientText(LPCWSTR s, THResult refusal) {
    std::optional<std::string> text = platform::StrictAnsiFromWide(s);
    if (!text) throw EOpcError(refusal);
    return *text;
}

}  // namespace opcserver
