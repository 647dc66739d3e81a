/*
 * Stores the vendor text that GetStatus reports and takes the name from the item server before
 * registering TServerImpl::CreateInstance, since clients can arrive once the class is registered.
 */
#include "opcserver/OpcEngineServer_Register.h"

#include "opcserver/OpcEngineServer_ServerImpl.h"
#include "opcserver/server_registration.h"

namespace opcserver {

void RegisterOpcServer(const CLSID& classId, DWORD version, const std::string& description, const std::string& vendor,
                       TOpcItemServer& itemServer) {
    itemServer.VendorInfo = OpcVendorInfo(vendor, description);
    std::string className;
    itemServer.GetProgIdName(version, className);
    RegisterOpcServerClass(classId, className, description, vendor, &TServerImpl::CreateInstance);
}

}  // namespace opcserver
