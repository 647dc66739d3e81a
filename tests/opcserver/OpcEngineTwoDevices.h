#pragma once
// Two devices' variables behind an item server of the tests' own, in process and in the test host:
//   D1.A.x  read/write  browses VT_UI2, value VT_I4 7, good
//   D1.A.y  read only   browses VT_R8,  value VT_R8 2.5, not connected
//   D1.B    read/write  browses VT_BOOL, value VT_BOOL true, good
//   D2.Teplota read only browses VT_R8, value VT_R8 21.5, good
//   D2.Stav read/write  browses VT_UI4, value VT_I4 3, good
// Ids resolve exactly (letter case counts), as the program's item server resolves them.
#include <windows.h>

#include <string>
#include <vector>

#include "opcserver/OpcEngineServer.h"
#include "opcserver/OpcEngineServer_Namespace.h"
#include "opcserver/core/opc_error_codes.h"
#include "platform/win/variant.h"

namespace opctest {

struct TTestVariable {
    const char* Id;
    opcserver::TAccessRights Rights;
    VARTYPE BrowseType;
    WORD Quality;
    platform::TVariant Value;
};

inline std::vector<TTestVariable> TwoDeviceVariables() {
    std::vector<TTestVariable> v;
    v.push_back({"D1.A.x", 3, VT_UI2, 0xC0, platform::TVariant::I4(7)});
    v.push_back({"D1.A.y", 1, VT_R8, 0x08, platform::TVariant::R8(2.5)});
    v.push_back({"D1.B", 3, VT_BOOL, 0xC0, platform::TVariant::Bool(true)});
    v.push_back({"D2.Teplota", 1, VT_R8, 0xC0, platform::TVariant::R8(21.5)});
    v.push_back({"D2.Stav", 3, VT_UI4, 0xC0, platform::TVariant::I4(3)});
    return v;
}

// Base is the engine's item server or one derived from it; its constructor's arguments pass through.
template <class Base>
class TTwoDeviceServer : public Base {
public:
    using Base::Base;

    opcserver::TServerOption GetOptions() override { return Options; }
    DWORD ResolveItemId(const std::string& itemId, std::string&, opcserver::TAccessRights& rights) override {
        ++Resolves;
        for (size_t i = 0; i < Variables.size(); ++i) {
            if (itemId == Variables[i].Id) {
                rights = Variables[i].Rights;
                return static_cast<DWORD>(i);
            }
        }
        throw opcserver::EOpcError(opcserver::kOPC_E_INVALIDITEMID);
    }
    void ReleaseItemHandle(DWORD) override { ++Releases; }
    void ReadItemValue(DWORD handle, WORD& quality, platform::TVariant& value) override {
        ++Reads;
        if (handle >= Variables.size()) {
            quality = 0x1C;
            return;
        }
        quality = Variables[handle].Quality;
        value = Variables[handle].Value;
    }
    void WriteItemValue(DWORD, const VARIANT&) override {}
    // Stops at the first failure with OPC_E_INVALIDITEMID, as the program's item server does.
    void BuildNamespace(opcserver::TItemIdList& root) override {
        ++Builds;
        try {
            for (const TTestVariable& v : Variables) this->AddItemId(root, v.Id, v.Rights, v.BrowseType);
        } catch (...) {
            throw opcserver::EOpcError(opcserver::kOPC_E_INVALIDITEMID);
        }
    }
    void GetCurrentTimestamp(FILETIME& time) override {
        if (FixedClock)
            time = Clock;
        else
            Base::GetCurrentTimestamp(time);
    }

    std::vector<TTestVariable> Variables = TwoDeviceVariables();
    opcserver::TServerOption Options = opcserver::OptionBit(opcserver::HierarchicalSpace);
    bool FixedClock = false;
    FILETIME Clock{};
    int Builds = 0, Resolves = 0, Releases = 0, Reads = 0;
};

}  // namespace opctest
