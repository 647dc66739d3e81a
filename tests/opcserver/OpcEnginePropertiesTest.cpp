// The item properties through the server object in process: the six properties, their types and values, one
// read per call, and what is refused.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "opcserver/OpcEngineServer_ServerImpl.h"
#include "platform/win/com_init.h"
#include "platform/win/com_ptr.h"
#include "platform/win/task_mem.h"
#include "tests/opcserver/OpcEngineTwoDevices.h"

using namespace opcserver;
using platform::TComPtr;
using platform::TTaskMem;
using platform::TTaskStringArray;
using TItemServer = opctest::TTwoDeviceServer<TOpcItemServer>;

namespace {

// What GetItemProperties handed out, owned here.
struct TProperties {
    // Starts as a failure, so a result that was never set cannot pass for S_OK.
    HRESULT Result = E_FAIL;
    std::vector<platform::TVariant> Values;
    std::vector<HRESULT> Errors;
    // True if even one of the two arrays came back, so a refused call that leaves a single block
    // behind is noticed.
    bool HandedOut = false;
};

TProperties Get(IOPCItemProperties* properties, const wchar_t* itemId, std::vector<DWORD> ids) {
    // The interface takes a writable string, hence the copy. For an empty id &in[0] still points
    // at the terminating zero.
    std::wstring in = itemId;
    VARIANT* values = nullptr;
    HRESULT* errors = nullptr;
    TProperties r;
    r.Result = properties->GetItemProperties(&in[0], static_cast<DWORD>(ids.size()), ids.data(), &values, &errors);
    TTaskMem<VARIANT> valueBlock(values);
    TTaskMem<HRESULT> errorBlock(errors);
    r.HandedOut = values || errors;
    if (values && errors) {
        for (size_t i = 0; i < ids.size(); ++i) {
            r.Values.emplace_back(values[i]);
            // Freeing the array does not release what a VARIANT in it refers to, such as a string,
            // so each one is cleared by itself.
            VariantClear(&values[i]);
            r.Errors.push_back(errors[i]);
        }
    }
    return r;
}

class PropertiesTest : public ::testing::Test {
protected:
    void SetUp() override {
        server = TOpcItemServer::Create<TItemServer>("TItemServer");
        // The server object needs a living item server, so the creation above has to come first.
        ASSERT_EQ(TServerImpl::CreateInstance(IID_IOPCItemProperties, properties.OutVoid()), S_OK);
    }
    void TearDown() override {
        // The COM object works through the item server and is released before it.
        properties.Reset();
        server.reset();
    }

    // Declared first and so destroyed last: COM stays initialised until the members below are
    // gone.
    platform::TComInit com;
    std::unique_ptr<TItemServer> server;
    TComPtr<IOPCItemProperties> properties;
};

}  // namespace

TEST_F(PropertiesTest, SixPropertiesAnnouncedInOrderWithTheValuesCanonicalType) {
    struct {
        const wchar_t* Id;
        VARTYPE ValueType;
    } cases[] = {{L"D1.A.y", VT_R8}, {L"D1.A.x", VT_I4}, {L"D1.B", VT_BOOL}};
    for (auto c : cases) {
        std::wstring in = c.Id;
        DWORD count = 0;
        TTaskMem<DWORD> ids;
        LPWSTR* rawDescriptions = nullptr;
        TTaskMem<VARTYPE> types;
        ASSERT_EQ(properties->QueryAvailableProperties(&in[0], &count, ids.Out(), &rawDescriptions, types.Out()), S_OK);
        // The owner can be made only now, as the number of strings is known once the call has
        // returned.
        TTaskStringArray descriptions(rawDescriptions, count);
        ASSERT_EQ(count, 6u);
        const wchar_t* texts[] = {L"Item Canonical Data Type", L"Item Value",         L"Item Quality",
                                  L"Item Timestamp",           L"Item Access Rights", L"Item Server Scan Rate"};
        // Only the second entry depends on the item: the value has the item's canonical type, for
        // instance VT_R8 for D1.A.y. The others are fixed.
        const VARTYPE expected[] = {VT_I2, c.ValueType, VT_I2, VT_DATE, VT_I4, VT_R4};
        for (DWORD i = 0; i < 6; ++i) {
            EXPECT_EQ(ids[i], i + 1);
            EXPECT_STREQ(descriptions[i], texts[i]);
            EXPECT_EQ(types[i], expected[i]) << i;
        }
    }
    // each call resolved its id and gave the handle back
    EXPECT_EQ(server->Resolves, 3);
    EXPECT_EQ(server->Releases, 3);
}

TEST_F(PropertiesTest, TheValuesOfAVariable) {
    server->FixedClock = true;
    // FILETIME holds the low half first, then the high half.
    server->Clock = FILETIME{0xD2E45400, 0x01DD9534};  // 2026-12-26 12:30:00 UTC
    TProperties p = Get(properties.get(), L"D1.A.y", {1, 2, 3, 4, 5, 6});
    ASSERT_EQ(p.Result, S_OK);
    ASSERT_EQ(p.Values.size(), 6u);
    EXPECT_EQ(p.Errors, std::vector<HRESULT>(6, S_OK));
    const VARIANT* v[6];
    for (int i = 0; i < 6; ++i) v[i] = &p.Values[i].get();
    ASSERT_EQ(V_VT(v[0]), VT_I2);
    // The first property gives the item's type as a number, so a VT_I2 variant holds the constant
    // VT_R8 here.
    EXPECT_EQ(V_I2(v[0]), VT_R8);
    ASSERT_EQ(V_VT(v[1]), VT_R8);
    EXPECT_EQ(V_R8(v[1]), 2.5);
    ASSERT_EQ(V_VT(v[2]), VT_I2);
    EXPECT_EQ(V_I2(v[2]), 0x08);
    ASSERT_EQ(V_VT(v[3]), VT_DATE);
    // An OLE date counts days from 30 December 1899, with the time of day as the fraction: 12:30
    // is 12.5 / 24 = 0.520833.
    EXPECT_NEAR(V_DATE(v[3]), 46382.520833333, 1e-6);  // in UTC, not local time
    ASSERT_EQ(V_VT(v[4]), VT_I4);
    EXPECT_EQ(V_I4(v[4]), 1);
    ASSERT_EQ(V_VT(v[5]), VT_R4);
    EXPECT_EQ(V_R4(v[5]), 20.0f);
    EXPECT_EQ(server->Reads, 2);  // the resolution's first read and one for value, quality and time
    EXPECT_EQ(server->Releases, 1);
}

TEST_F(PropertiesTest, OneReadPerCallAndNoneWithoutValueQualityOrTime) {
    struct {
        std::vector<DWORD> Ids;
        // Reads made for the properties themselves, without the one that resolving the item id
        // costs.
        int ReadsOfItsOwn;
    } cases[] = {{{1, 5, 6}, 0}, {{4, 3, 2, 2, 3}, 1}, {{3}, 1}, {{7, 1}, 0}};
    for (const auto& c : cases) {
        int before = server->Reads;
        TProperties p = Get(properties.get(), L"D2.Stav", c.Ids);
        EXPECT_EQ(p.Result, S_OK);
        // The 1 taken off is the resolution's read. For {4, 3, 2, 2, 3} Reads grows by 2, which
        // leaves one read shared by all five entries; for {7, 1} it grows by 1, which leaves none,
        // as neither an unknown id nor the type needs a value.
        EXPECT_EQ(server->Reads - before - 1, c.ReadsOfItsOwn);
    }
}

TEST_F(PropertiesTest, AnUnknownPropertyIdFailsOnlyItsEntry) {
    TProperties p = Get(properties.get(), L"D1.B", {1, 7, 0, 2});
    ASSERT_EQ(p.Result, S_OK);
    // Errors stand at the position of the id asked for. The call as a whole succeeds, so a caller
    // has to look at each entry.
    EXPECT_EQ(p.Errors, (std::vector<HRESULT>{S_OK, OPC_E_INVALID_PID, OPC_E_INVALID_PID, S_OK}));
    EXPECT_EQ(p.Values[1].vt(), VT_EMPTY);
    EXPECT_EQ(p.Values[2].vt(), VT_EMPTY);
    EXPECT_EQ(p.Values[3].vt(), VT_BOOL);
}

TEST_F(PropertiesTest, LookupItemIdsNamesNoItemForAnyProperty) {
    std::wstring in = L"D2.Teplota";
    DWORD ids[] = {1, 2, 6, 100};
    LPWSTR* rawIds = nullptr;
    TTaskMem<HRESULT> errors;
    // S_FALSE counts as success, so both arrays are handed out and have to be freed, although
    // every entry in them failed.
    ASSERT_EQ(properties->LookupItemIDs(&in[0], 4, ids, &rawIds, errors.Out()), S_FALSE);
    TTaskStringArray newIds(rawIds, 4);
    ASSERT_TRUE(rawIds);
    ASSERT_TRUE(errors);
    for (size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(newIds[i], nullptr);
        // Even 1, 2 and 6, which GetItemProperties knows, are refused here: no property has an
        // item id of its own.
        EXPECT_EQ(errors[i], OPC_E_INVALID_PID);
    }
}

TEST_F(PropertiesTest, RefusedCallsHandNothingOut) {
    struct {
        const wchar_t* Id;
        DWORD Count;
        bool NullIds;
        HRESULT Result;
    } cases[] = {
        {L"D9.nic", 2, false, OPC_E_INVALIDITEMID},
        {L"d1.b", 2, false, OPC_E_INVALIDITEMID},  // the item server matches exactly
        {L"", 2, false, OPC_E_INVALIDITEMID},
        {L"D1.\x0100.x", 2, false, OPC_E_INVALIDITEMID},  // no exact ANSI form: never best-fit to D1.A.x
        {L"D1.B", 0, false, E_INVALIDARG},
        {L"D1.B", 2, true, E_INVALIDARG},
    };
    for (auto c : cases) {
        std::wstring in = c.Id;
        DWORD ids[] = {1, 2};
        DWORD* idArray = c.NullIds ? nullptr : ids;
        // The outputs start as a non-null dummy, so the null checks below show that the refused
        // call itself cleared them.
        VARIANT* values = reinterpret_cast<VARIANT*>(1);
        HRESULT* errors = reinterpret_cast<HRESULT*>(1);
        EXPECT_EQ(properties->GetItemProperties(&in[0], c.Count, idArray, &values, &errors), c.Result);
        EXPECT_EQ(values, nullptr);
        EXPECT_EQ(errors, nullptr);
        LPWSTR* newIds = reinterpret_cast<LPWSTR*>(1);
        errors = reinterpret_cast<HRESULT*>(1);
        EXPECT_EQ(properties->LookupItemIDs(&in[0], c.Count, idArray, &newIds, &errors), c.Result);
        EXPECT_EQ(newIds, nullptr);
        EXPECT_EQ(errors, nullptr);
        // QueryAvailableProperties takes neither a count nor an id array from the caller, so these
        // rows have nothing to refuse there.
        if (c.Count == 0 || c.NullIds) continue;
        DWORD count = 9;
        DWORD* propertyIds = reinterpret_cast<DWORD*>(1);
        LPWSTR* descriptions = reinterpret_cast<LPWSTR*>(1);
        VARTYPE* types = reinterpret_cast<VARTYPE*>(1);
        EXPECT_EQ(properties->QueryAvailableProperties(&in[0], &count, &propertyIds, &descriptions, &types), c.Result);
        EXPECT_EQ(count, 0u);
        EXPECT_EQ(propertyIds, nullptr);
        EXPECT_EQ(descriptions, nullptr);
        EXPECT_EQ(types, nullptr);
    }
    // an id without an exact ANSI form never reached the item server
    EXPECT_EQ(server->Resolves, 9);
    // No resolution succeeded, so there was no handle to give back.
    EXPECT_EQ(server->Releases, 0);
}

TEST_F(PropertiesTest, AFailedReadFailsTheCallAndGivesTheHandleBack) {
    class TFailingRead : public TItemServer {
    public:
        TFailingRead() : TItemServer("TFailingRead") {}
        void ReadItemValue(DWORD handle, WORD& quality, platform::TVariant& value) override {
            ++Reads;
            // With FailAfter 0 the very first read raises; with 1 the resolution gets its read and
            // the one for the value raises.
            if (Reads > FailAfter) throw EOpcError(E_ACCESSDENIED);
            TItemServer::ReadItemValue(handle, quality, value);
        }
        int FailAfter = 0;
    };
    // The server object has to go before its item server, and that one before the next Create,
    // which would otherwise be refused.
    properties.Reset();
    server.reset();
    auto failing = TOpcItemServer::Create<TFailingRead>();
    ASSERT_EQ(TServerImpl::CreateInstance(IID_IOPCItemProperties, properties.OutVoid()), S_OK);
    // the first read of the resolution, then the read for the value
    for (int failAfter : {0, 1}) {
        failing->FailAfter = failAfter;
        // The limit is compared with Reads, so the count starts again for each round.
        failing->Reads = 0;
        TProperties p = Get(properties.get(), L"D1.B", {1, 2});
        EXPECT_EQ(p.Result, E_ACCESSDENIED) << failAfter;
        // The values must not leak out half filled: the read error is the result of the whole
        // call, unlike an unknown property id, which fails only its entry.
        EXPECT_FALSE(p.HandedOut) << failAfter;
    }
    EXPECT_EQ(failing->Resolves, 2);
    // Both rounds give the handle back, also the one where the resolution's own read failed.
    EXPECT_EQ(failing->Releases, 2);
    // The local item server dies at the end of this body, before TearDown runs, so the object
    // using it is released here.
    properties.Reset();
}

TEST_F(PropertiesTest, ATimeBeyondWhatAnOleDateHoldsFailsOnlyItsEntry) {
    server->FixedClock = true;
    server->Clock = FILETIME{0xFFFFFFFF, 0xFFFFFFFF};  // no system time: never handed out as some other date
    TProperties p = Get(properties.get(), L"D1.B", {4, 3});
    ASSERT_EQ(p.Result, S_OK);
    // The time cannot be converted, but the quality from the same read is still delivered.
    EXPECT_EQ(p.Errors, (std::vector<HRESULT>{E_FAIL, S_OK}));
    EXPECT_EQ(p.Values[0].vt(), VT_EMPTY);
    EXPECT_EQ(p.Values[1].vt(), VT_I2);
}
