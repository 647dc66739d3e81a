#include "opcserver/opc.h"

#include <new>

#include "OpcEngineDa.h"
#include "bridge/server.h"
#include "bridge/value_codec.h"
#include "bridge/write_thread.h"
#include "opcserver/OpcEngineServer_Register.h"

namespace opcserver {

namespace {

// A value of the type with nothing in it, for a value that cannot take its variable's type.
platform::TVariant EmptyOf(VARTYPE type) {
    switch (type) {
    case VT_R8: return platform::TVariant::R8(0.0);
    case VT_BOOL: return platform::TVariant::Bool(false);
    case VT_BSTR: return platform::TVariant::Bstr(L"");
    default: return platform::TVariant::I4(0);
    }
}

}  // namespace

void TVirlo80::SetDevices(bridge::TServer* devices) {
    index_.Clear();
    declaredTypes_.clear();
    devices_ = devices;
    if (!devices_) return;
    try {
        declaredTypes_.reserve(devices_->Devices.size());
        size_t count = 0;
        for (const auto& device : devices_->Devices) count += device->Variables.size();
        index_.Reserve(count);
        for (size_t d = 0; d < devices_->Devices.size(); ++d) {
            const std::vector<bridge::TVariable>& variables = devices_->Devices[d]->Variables;
            std::vector<VARTYPE>& types = declaredTypes_.emplace_back();
            types.reserve(variables.size());
            for (size_t v = 0; v < variables.size(); ++v) {
                index_.Add(variables[v].Name, d, v);
                types.push_back(bridge::DeclaredValueType(variables[v]));
            }
        }
    } catch (...) {
        // a half-built index would resolve some ids and not others
        index_.Clear();
        declaredTypes_.clear();
        devices_ = nullptr;
        throw;
    }
}

DWORD TVirlo80::ResolveItemId(const std::string& itemId, std::string&, TAccessRights& accessRights) {
    std::optional<std::uint32_t> handle = index_.Find(itemId);
    if (!handle) throw EOpcError(OPC_E_INVALIDITEMID);
    accessRights = AccessRightsOf(devices_->Devices[HandleDevice(*handle)]->Variables[HandleVariable(*handle)].Access);
    return *handle;
}

void TVirlo80::BuildNamespace(TItemIdList& root) {
    if (!devices_) throw EOpcError(OPC_E_INVALIDITEMID);
    for (const auto& device : devices_->Devices) {
        for (const bridge::TVariable& variable : device->Variables) {
            try {
                AddItemId(root, variable.Name, AccessRightsOf(variable.Access), BrowseTypeOf(variable.OpcType));
            } catch (...) {
                throw EOpcError(OPC_E_INVALIDITEMID);
            }
        }
    }
}

bridge::TDacto* TVirlo80::DeviceOf(DWORD handle) const {
    if (!devices_ || HandleDevice(handle) >= devices_->Devices.size()) return nullptr;
    bridge::TDacto* device = devices_->Devices[HandleDevice(handle)].get();
    return HandleVariable(handle) < device->Variables.size() ? device : nullptr;
}

void TVirlo80::ReadItemValue(DWORD handle, WORD& quality, platform::TVariant& value) {
    try {
        bridge::TDacto* device = DeviceOf(handle);
        if (!device) {
            quality = OPC_QUALITY_OUT_OF_SERVICE;
            return;
        }
        platform::TVariant copy;
        bool valid = false;
        if (!device->CopyValue(static_cast<int32_t>(HandleVariable(handle)), copy, valid)) {
            quality = OPC_QUALITY_OUT_OF_SERVICE;
            return;
        }
        quality = valid ? OPC_QUALITY_GOOD : OPC_QUALITY_NOT_CONNECTED;
        // the engine takes the first value's type as the item's for good: an unread variable's initial value
        // must not give a REAL variable an integer type
        const VARTYPE declared = declaredTypes_[HandleDevice(handle)][HandleVariable(handle)];
        if (declared != VT_EMPTY && copy.vt() != declared) {
            platform::TVariant converted;
            if (FAILED(VariantChangeType(converted.out(), const_cast<VARIANT*>(&copy.get()), 0, declared))) {
                converted = EmptyOf(declared);
                if (valid) quality = OPC_QUALITY_OUT_OF_SERVICE;
            }
            copy.swap(converted);
        }
        value.swap(copy);
    } catch (...) {
        quality = OPC_QUALITY_OUT_OF_SERVICE;
    }
}

void TVirlo80::WriteItemValue(DWORD handle, const VARIANT& value) {
    bridge::TDacto* device = DeviceOf(handle);
    if (!device) throw EOpcError(OPC_E_INVALIDHANDLE);
    try {
        // a write refused by the device (too many waiting, no thread) is a failure of this item alone
        if (!bridge::StartWrite(*device, static_cast<int32_t>(HandleVariable(handle)), value)) throw EOpcError(E_FAIL);
    } catch (const EOpcError&) {
        throw;
    } catch (const std::bad_alloc&) {
        throw EOpcError(E_OUTOFMEMORY);
    } catch (...) {
        // the client must not hear success for a value that never went to the controller
        throw EOpcError(E_FAIL);
    }
}

std::unique_ptr<TVirlo80> InitOpcUnit() {
    auto itemServer = TOpcItemServer::Create<TVirlo80>();
    RegisterOpcServer(CLSID_TVirlo80, kVirlo80Version, kVirlo80Description, kVirlo80Vendor, *itemServer);
    return itemServer;
}

}  // namespace opcserver
