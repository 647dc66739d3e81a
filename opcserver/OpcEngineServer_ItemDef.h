#pragma once
#include <string>

#include "OpcEngineDa.h"
#include "opcserver/core/OpcEngineError.h"

namespace opcserver {

// The item id of a client's item definition in the ANSI code page; EOpcError(OPC_E_INVALIDITEMID) when it is empty.
// The access path is not looked at.
std::string ItemIdFromDef(const OPCITEMDEF& def);

// A client's item id or browse name in the ANSI code page (a null pointer gives an empty string). A character
// without an exact mapping raises EOpcError(refusal): a best-fit character would name another item.
std::string StrictClientText(LPCWSTR s, THResult refusal);

}  // namespace opcserver
