#pragma once
// The program's item server: it binds the OPC engine to the devices of the device bridge.
#include <windows.h>

#include <memory>

#include "opcserver/OpcEngineServer.h"

namespace opcserver {

// {2823113F-F1C6-4B4C-A3BB-7566EE6E2E07}
constexpr CLSID CLSID_TVirlo80 = {0x2823113F, 0xF1C6, 0x4B4C, {0xA3, 0xBB, 0x75, 0x66, 0xEE, 0x6E, 0x2E, 0x07}};
constexpr DWORD kVirlo80Version = 1;
constexpr char kVirlo80Description[] = "Virlo OPC Server";
constexpr char kVirlo80Vendor[] = "Norvane s.r.o.";

class TVirlo80 : public TOpcItemServer {
public:
    TVirlo80() : TOpcItemServer("TVirlo80") {}

    // item ids are split into browse branches at "."
    TServerOption GetOptions() override { return TOpcItemServer::GetOptions() | OptionBit(HierarchicalSpace); }
    // Until the device list is reachable no handle names a variable: out of service, value untouched.
    void ReadItemValue(DWORD handle, WORD& quality, platform::TVariant& value) override;
    // Only a resolved handle can be written, and none resolves yet.
    void WriteItemValue(DWORD handle, const VARIANT& value) override {}
};

// The program's OPC unit, before the COM server starts and before the main window: the item server, which the
// caller keeps until the program ends, and the server's registration.
std::unique_ptr<TVirlo80> InitOpcUnit();

}  // namespace opcserver
