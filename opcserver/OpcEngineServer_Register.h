#pragma once
#include <windows.h>

#include <string>

#include "opcserver/OpcEngineServer.h"

namespace opcserver {

// Makes the OPC server findable and creatable: the DA 1.0 clipboard formats, the item server's vendor text, and the
// class factory of the server object under the ProgID part the item server names for the version.
void RegisterOpcServer(const CLSID& classId, DWORD version, const std::string& description, const std::string& vendor,
                       TOpcItemServer& itemServer);

}  // namespace opcserver
