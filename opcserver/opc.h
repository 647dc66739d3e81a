#pragma once
// The program's item server: it binds the OPC engine to the devices of the device bridge.
#include <windows.h>

#include <memory>
#include <vector>

#include "opcserver/OpcEngineServer.h"
#include "opcserver/core/opc_items.h"

namespace bridge {
class TServer;
class TDacto;
}  // namespace bridge

namespace opcserver {

// {2823113F-F1C6-4B4C-A3BB-7566EE6E2E07}
constexpr CLSID CLSID_TVirlo80 = {0x2823113F, 0xF1C6, 0x4B4C, {0xA3, 0xBB, 0x75, 0x66, 0xEE, 0x6E, 0x2E, 0x07}};
constexpr DWORD kVirlo80Version = 1;
constexpr char kVirlo80Description[] = "Virlo OPC Server";
constexpr char kVirlo80Vendor[] = "Norvane s.r.o.";

class TVirlo80 : public TOpcItemServer {
public:
    TVirlo80() : TOpcItemServer("TVirlo80") {}

    // The device list from its loading until just before it is freed (null then). Without it no id resolves,
    // no namespace is built and every read is out of service. The list must not change while it is set.
    void SetDevices(bridge::TServer* devices);

    // item ids are split into browse branches at "."
    TServerOption GetOptions() override { return TOpcItemServer::GetOptions() | OptionBit(HierarchicalSpace); }
    DWORD ResolveItemId(const std::string& itemId, std::string& extra, TAccessRights& accessRights) override;
    void ReleaseItemHandle(DWORD) override {}
    void BuildNamespace(TItemIdList& root) override;
    // From the cache only, under the device's value guard: the controller is never waited for.
    void ReadItemValue(DWORD handle, WORD& quality, platform::TVariant& value) override;
    // Starts a writer thread and returns; one that cannot be started fails this item.
    void WriteItemValue(DWORD handle, const VARIANT& value) override;

private:
    bridge::TDacto* DeviceOf(DWORD handle) const;

    bridge::TServer* devices_ = nullptr;
    TItemIdIndex index_;
    std::vector<std::vector<VARTYPE>> declaredTypes_;  // per device and variable: the type of its read values
};

// The program's OPC unit, before the COM server starts and before the main window: the item server, which the
// caller keeps until the program ends, and the server's registration.
std::unique_ptr<TVirlo80> InitOpcUnit();

}  // namespace opcserver
