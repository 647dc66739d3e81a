#pragma once
#include <string>

#include "OpcEngineDa.h"

namespace opcserver {

// The item id of a client's item definition in the ANSI code page; EOpcError(OPC_E_INVALIDITEMID) when it is empty.
// The access path is not looked at.
std::string ItemIdFromDef(const OPCITEMDEF& def);

}  // namespace opcserver
