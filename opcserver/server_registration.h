#pragma once
#include <windows.h>
#include <array>
#include <string>

#include "platform/comserver/com_object_factory.h"

namespace opcserver {

// The DA 1.0 clipboard formats, by DA 1.0 connection number: 0 "OPCSTMFORMATDATA", 1 "OPCSTMFORMATDATATIME",
// 2 "OPCSTMFORMATWRITECOMPLETE"; zero until RegisterOpcClipFormats.
extern std::array<CLIPFORMAT, 3> ClipFormats;

// Registers the three formats in that order; EOpcServer "Could not register %s clip format" for one the system
// refuses (the ones before it stay registered).
void RegisterOpcClipFormats();

// What the item server's VendorInfo holds: the vendor, one blank, the description.
std::string OpcVendorInfo(const std::string& Vendor, const std::string& Description);

// The class factory of the OPC server object. Besides the class's own entries it marks the class in the OPC DA
// 2.0 and 1.0 component categories and writes the vendor key under the ProgID, or removes both.
class TOpcServerFactory : public platform::comserver::TComObjectFactory {
public:
    TOpcServerFactory(platform::comserver::TComServer& ComServer, platform::comserver::TObjectCreator ComClass,
                      const CLSID& ClassId, std::string ClassName, std::string Description, std::string Vendor);

    void UpdateRegistry(bool Register) override;

private:
    void RegisterOpcCategories();
    void WriteVendorKey() noexcept;
    void UnregisterOpcCategories();
    void DeleteVendorKey() noexcept;

    std::string vendorName_;
};

// RegisterOpcServer's registration: the clipboard formats, then a TOpcServerFactory added to the process's COM
// server, which writes the registry at its start and makes every server object through CreateServerObject.
// ClassName is the item server's ProgID part (GetProgIdName).
TOpcServerFactory& RegisterOpcServerClass(const CLSID& ClassId, const std::string& ClassName,
                                          const std::string& Description, const std::string& Vendor,
                                          platform::comserver::TObjectCreator CreateServerObject);

}  // namespace opcserver
