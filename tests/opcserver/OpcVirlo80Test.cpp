// The program's item server as far as it stands without devices, and the item-definition helper.
#include <gtest/gtest.h>

#include "opcserver/OpcEngineServer_ItemDef.h"
#include "opcserver/opc.h"

using namespace opcserver;

TEST(Virlo80, AsksForAHierarchicalSpaceOnly) {
    auto server = TOpcItemServer::Create<TVirlo80>();
    for (unsigned option = 0; option < 16; ++option)
        EXPECT_EQ(server->HasOption(option), option == HierarchicalSpace) << option;
    std::string progId;
    server->GetProgIdName(kVirlo80Version, progId);
    EXPECT_EQ(progId, "TVirlo80.1");
    EXPECT_EQ(server->GetMinUpdateRate(), 20u);
}

TEST(Virlo80, WithoutDevicesNoItemIdResolvesAndReadsAreOutOfService) {
    auto server = TOpcItemServer::Create<TVirlo80>();
    std::string extra;
    TAccessRights rights = 3;
    try {
        server->ResolveItemId("Dacto1.Teplota", extra, rights);
        ADD_FAILURE();
    } catch (const EOpcError& e) {
        EXPECT_EQ(e.ErrorCode, OPC_E_INVALIDITEMID);
    }
    WORD quality = OPC_QUALITY_GOOD;
    platform::TVariant value = platform::TVariant::I4(5);
    server->ReadItemValue(0, quality, value);
    EXPECT_EQ(quality, OPC_QUALITY_OUT_OF_SERVICE);
    EXPECT_EQ(value.vt(), VT_I4);
}

TEST(ItemIdFromDef, TakesTheIdAndIgnoresTheAccessPath) {
    OPCITEMDEF def{};
    wchar_t path[] = L"ignored";
    wchar_t id[] = L"Dacto1.Cerpadlo";
    def.szAccessPath = path;
    def.szItemID = id;
    EXPECT_EQ(ItemIdFromDef(def), "Dacto1.Cerpadlo");
    for (wchar_t* empty : {static_cast<wchar_t*>(nullptr), const_cast<wchar_t*>(L"")}) {
        def.szItemID = empty;
        try {
            ItemIdFromDef(def);
            ADD_FAILURE();
        } catch (const EOpcError& e) {
            EXPECT_EQ(e.ErrorCode, OPC_E_INVALIDITEMID);
        }
    }
}
