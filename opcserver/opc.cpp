#include "opcserver/opc.h"

#include "OpcEngineDa.h"
#include "opcserver/OpcEngineServer_Register.h"

namespace opcserver {

void TVirlo80::ReadItemValue(DWORD, WORD& quality, platform::TVariant&) { quality = OPC_QUALITY_OUT_OF_SERVICE; }

std::unique_ptr<TVirlo80> InitOpcUnit() {
    auto itemServer = TOpcItemServer::Create<TVirlo80>();
    RegisterOpcServer(CLSID_TVirlo80, kVirlo80Version, kVirlo80Description, kVirlo80Vendor, *itemServer);
    return itemServer;
}

}  // namespace opcserver
