/*
 * Makes an OPC server class known to the system: its clipboard formats, its factory in the
 * process's COM server, and the registry marks that list it among OPC servers.
 * RegisterOpcServerClass fills ClipFormats and hands over the factory but writes no registry entry
 * itself; that happens when UpdateRegistry is called on the factory. Registering goes from the
 * class's own keys to the categories and the vendor key, and removal ends with the class's own
 * keys. Vendor key errors are swallowed, whereas a missing categories manager raises an error.
 */
#include "opcserver/server_registration.h"

#include <comcat.h>
#include <cwchar>
#include <memory>
#include <utility>

#include "OpcEngineDa.h"
#include "opcserver/OpcEngineError.h"
#include "platform/comserver/class_registry.h"
#include "platform/comserver/com_server.h"
#include "platform/win/com_init.h"
#include "platform/win/com_ptr.h"
#include "platform/win/win_error.h"
#include "platform/win/text.h"

namespace opcserver {

namespace cs = platform::comserver;

std::array<CLIPFORMAT, 3> ClipFormats = {};

void RegisterOpcClipFormats() {
    static const char* const names[3] = {OPCSTMFORMATDATA, OPCSTMFORMATDATATIME, OPCSTMFORMATWRITECOMPLETE};
    for (size_t i = 0; i < ClipFormats.size(); ++i) {
        // Windows gives the same name the same id in every process, so clients registering these
        // names get matching formats, and a repeated call is harmless. The ids lie between 0xC000
        // and 0xFFFF, so the cast to the 16-bit CLIPFORMAT loses nothing.
        UINT id = RegisterClipboardFormatA(names[i]);
        if (id == 0) throw EOpcServer(std::string("Could not register ") + names[i] + " clip format");
        ClipFormats[i] = static_cast<CLIPFORMAT>(id);
    }
}

std::string OpcVendorInfo(const std::string& Vendor, const std::string& Description) {
    return Vendor + " " + Description;
}

TOpcServerFactory::TOpcServerFactory(cs::TComServer& ComServer, cs::TObjectCreator ComClass, const CLSID& ClassId,
                                     std::string ClassName, std::string Description, std::string Vendor)
    : TComObjectFactory(ComServer, ClassId, std::move(ClassName), std::move(Description), std::move(ComClass)),
      vendorName_(std::move(Vendor)) {}

void TOpcServerFactory::UpdateRegistry(bool Register) {
    if (Register) {
        TComObjectFactory::UpdateRegistry(true);
        RegisterOpcCategories();
        WriteVendorKey();
    } else {
        // the marks and the vendor key sit below the class's own keys, which can only go once they are gone
        UnregisterOpcCategories();
        DeleteVendorKey();
        TComObjectFactory::UpdateRegistry(false);
    }
}

namespace {
// COM must already be initialised on the calling thread, and the returned pointer must be released
// before that initialisation ends.
platform::TComPtr<ICatRegister> CategoryManager() {
    platform::TComPtr<ICatRegister> manager;
    platform::CheckHr(CoCreateInstance(CLSID_StdComponentCategoriesMgr, nullptr, CLSCTX_INPROC_SERVER, IID_ICatRegister,
                                       manager.OutVoid()),
                      "Cannot create the component categories manager");
    return manager;
}

CATEGORYINFO Category(const CATID& id, const wchar_t* description) {
    CATEGORYINFO info = {};
    info.catid = id;
    info.lcid = GetUserDefaultLCID();
    // The field holds 128 characters and was zeroed above, so copying at most 127 keeps the
    // terminator even when the description is longer.
    std::wcsncpy(info.szDescription, description, 127);
    return info;
}
}  // namespace

void TOpcServerFactory::RegisterOpcCategories() {
    // Declared before the manager so that it is destroyed after it: the interface is released
    // while COM is still up.
    platform::TComInit com(COINIT_APARTMENTTHREADED);
    platform::TComPtr<ICatRegister> manager = CategoryManager();
    CATEGORYINFO categories[2] = {Category(CATID_OPCDAServer20, OPC_CATEGORY_DESCRIPTION_DA20),
                                  Category(CATID_OPCDAServer10, OPC_CATEGORY_DESCRIPTION_DA10)};
    // The categories must exist before the class is marked in them; on a machine without another
    // OPC server they may not.
    platform::CheckHr(manager->RegisterCategories(2, categories), "Cannot register the OPC categories");
    CATID implemented[2] = {CATID_OPCDAServer20, CATID_OPCDAServer10};
    platform::CheckHr(manager->RegisterClassImplCategories(ClassId(), 2, implemented),
                      "Cannot mark the class in the OPC categories");
}

void TOpcServerFactory::WriteVendorKey() noexcept {
    try {
        const std::wstring key = ProgId() + L"\\Opc";
        if (cs::ClassesKeyExists(key)) return;  // an existing vendor entry stays as it is
        cs::WriteClassesKey(key, L"");
        cs::WriteClassesKey(key + L"\\Vendor", platform::WideFromAnsi(vendorName_));
    } catch (...) {
        // the vendor key is informative only
    }
}

void TOpcServerFactory::UnregisterOpcCategories() {
    platform::TComInit com(COINIT_APARTMENTTHREADED);
    platform::TComPtr<ICatRegister> manager = CategoryManager();
    CATID implemented[2] = {CATID_OPCDAServer20, CATID_OPCDAServer10};
    // The result is not checked, so a refusal here does not stop the rest of the removal.
    manager->UnRegisterClassImplCategories(ClassId(), 2, implemented);
    // the categories themselves stay for other servers; only our class's empty list goes
    cs::DeleteClassesKeyIfEmpty(L"CLSID\\" + cs::GuidText(ClassId()) + L"\\Implemented Categories");
}

void TOpcServerFactory::DeleteVendorKey() noexcept {
    try {
        const std::wstring key = ProgId() + L"\\Opc";
        // DeleteClassesKey takes only keys without subkeys, so Vendor has to go before its parent.
        cs::DeleteClassesKey(key + L"\\Vendor");
        cs::DeleteClassesKey(key);
    } catch (...) {
        // what cannot be removed stays
    }
}

TOpcServerFactory& RegisterOpcServerClass(const CLSID& ClassId, const std::string& ClassName,
                                          const std::string& Description, const std::string& Vendor,
                                          cs::TObjectCreator CreateServerObject) {
    // Done first, so that a refused format raises before any factory is added.
    RegisterOpcClipFormats();
    auto factory = std::make_unique<TOpcServerFactory>(cs::ComServer(), std::move(CreateServerObject), ClassId,
                                                       ClassName, Description, Vendor);
    // The COM server takes ownership; the caller gets only a reference.
    return static_cast<TOpcServerFactory&>(cs::ComServer().AddFactory(std::move(factory)));
}

}  // namespace opcserver
