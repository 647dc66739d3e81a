// IOPCSyncIO in process: reads from the cache and the device, writes in the canonical type, and the arguments a
// proxy would never let through.
#include <gtest/gtest.h>

#include "opcserver/OpcEngineServer_ServerImpl.h"
#include "opcserver/core/opc_error_codes.h"
#include "tests/opcserver/OpcEngineIOTestSupport.h"

using namespace opcserver;
using namespace opctest;
using platform::TTaskMem;
using platform::TVariant;

namespace {

// Exercises IOPCSyncIO on one group by turning its raw arrays into values a test can compare. Read
// copies records, values and error codes into a TRead and frees what the call allocated, while
// Write gathers the results through PerHandle. AddAll supplies the item handles for both. The
// recording item server plays the device: tests change its Items behind the cache's back, then
// look at what a read returns, at its Reads counter and at its Writes list. The argument test
// calls sync directly, because it has to pass null pointers and counts that don't fit the arrays.
struct TRead {
    HRESULT Result = E_FAIL;
    bool Records = false;  // the call handed out records
    std::vector<OPCITEMSTATE> States;
    std::vector<TVariant> Values;
    std::vector<HRESULT> Errors;
};

class SyncIOTest : public IOTest {
protected:
    TRead Read(OPCDATASOURCE source, std::vector<OPCHANDLE> handles) {
        OPCITEMSTATE* states = nullptr;
        HRESULT* errors = nullptr;
        TRead r;
        r.Result = sync->Read(source, static_cast<DWORD>(handles.size()), handles.data(), &states, &errors);
        // Both arrays get an owner right after the call, so they are freed on each way out of this
        // method.
        TTaskMem<OPCITEMSTATE> statesOwner(states);
        TTaskMem<HRESULT> errorsOwner(errors);
        r.Records = states != nullptr;
        // A refused call leaves states null; the loop then adds nothing and only Result tells what
        // happened.
        for (size_t i = 0; states && i < handles.size(); ++i) {
            r.States.push_back(states[i]);
            r.Values.emplace_back(states[i].vDataValue);
            // The record copied into States still carries the bits of this variant, so a string
            // pointer in it is dangling from here on. Tests must take the value from Values and
            // use States only for the other fields.
            VariantClear(&states[i].vDataValue);
        }
        if (errors) r.Errors.assign(errors, errors + handles.size());
        return r;
    }
    // Returns one result per handle followed by the result of the call itself: nine handles give
    // ten entries.
    std::vector<HRESULT> Write(std::vector<OPCHANDLE> handles, std::vector<VARIANT> values) {
        return PerHandle(handles.size(), [&](HRESULT** e) {
            return sync->Write(static_cast<DWORD>(handles.size()), handles.data(), values.data(), e);
        });
    }
    // Works only because the object lives in this process and is reached without a proxy; the cast
    // gives tests access to the stamp of the last update.
    TServerImpl& Server() { return *static_cast<TServerImpl*>(server.get()); }
};

// Sets only the type. For anything but VT_EMPTY and VT_NULL the caller has to fill in the data, as
// the by-reference case does.
VARIANT Plain(VARTYPE vt) {
    VARIANT v;
    VariantInit(&v);
    V_VT(&v) = vt;
    return v;
}

}  // namespace

TEST_F(SyncIOTest, CacheReadsShowWhatIsActive) {
    std::vector<OPCHANDLE> h = AddAll({{L"x.a"}, {L"x.b"}, {L"x.a", FALSE}, {L"x.a", TRUE, 0, VT_BSTR}});
    // Changed after the items were added, so a cache read that returned 99 would have gone to the
    // device.
    itemServer->Items["x.a"].Value = TVariant::I4(99);  // the cache still has 5
    TRead r = Read(OPC_DS_CACHE, h);
    ASSERT_EQ(r.Result, S_OK);
    EXPECT_EQ(r.Errors, (std::vector<HRESULT>{S_OK, S_OK, S_OK, S_OK}));
    EXPECT_EQ(r.States[0].hClient, 11u);
    EXPECT_EQ(V_I4(&r.Values[0].get()), 5);
    EXPECT_EQ(r.States[0].wQuality, 0xC0);
    // The two halves are ORed because either one may be zero in a valid time.
    EXPECT_NE(r.States[0].ftTimeStamp.dwLowDateTime | r.States[0].ftTimeStamp.dwHighDateTime, 0u);
    EXPECT_EQ(r.States[1].wQuality, 0x08);
    // never activated: nothing cached, out of service
    EXPECT_EQ(r.Values[2].vt(), VT_EMPTY);
    EXPECT_EQ(r.States[2].wQuality, OPC_QUALITY_OUT_OF_SERVICE);
    EXPECT_EQ(r.States[2].ftTimeStamp.dwLowDateTime | r.States[2].ftTimeStamp.dwHighDateTime, 0u);
    ASSERT_EQ(r.Values[3].vt(), VT_BSTR);
    // The same source value 5, converted to the type requested for this item.
    EXPECT_STREQ(V_BSTR(&r.Values[3].get()), L"5");
    EXPECT_EQ(r.States[3].wReserved, 0);

    // an active item of an inactive group: the cached value, out of service
    BOOL inactive = FALSE;
    // Only the active flag is passed; the null arguments leave the other group settings alone.
    ASSERT_EQ(group->SetState(nullptr, nullptr, &inactive, nullptr, nullptr, nullptr, nullptr), S_OK);
    TRead idle = Read(OPC_DS_CACHE, {h[0]});
    EXPECT_EQ(V_I4(&idle.Values[0].get()), 5);
    EXPECT_EQ(idle.States[0].wQuality, OPC_QUALITY_OUT_OF_SERVICE);
}

TEST_F(SyncIOTest, DeviceReadsRewriteTheCache) {
    std::vector<OPCHANDLE> h = AddAll({{L"x.a", FALSE}, {L"x.b"}});
    itemServer->Items["x.a"].Value = TVariant::I4(42);
    // Taken as a baseline, so that only the reads of the call below are counted: one for each of
    // the two handles.
    int reads = itemServer->Reads;
    TRead r = Read(OPC_DS_DEVICE, h);
    ASSERT_EQ(r.Result, S_OK);
    EXPECT_EQ(itemServer->Reads, reads + 2);
    EXPECT_EQ(V_I4(&r.Values[0].get()), 42);
    EXPECT_EQ(r.States[0].wQuality, 0xC0);  // the device does not care whether the item is active
    EXPECT_EQ(r.States[1].wQuality, 0x08);
    // The item is inactive and had nothing cached before, so 42 can only have been stored by the
    // device read.
    TRead cached = Read(OPC_DS_CACHE, {h[0]});
    EXPECT_EQ(V_I4(&cached.Values[0].get()), 42);
}

TEST_F(SyncIOTest, FailedItemsKeepZeroRecordsAndStillStampTheClient) {
    std::vector<OPCHANDLE> h = AddAll({{L"x.a"}, {L"x.wo", FALSE}});
    // Kept after the item is removed, to stand for a handle that was once valid.
    OPCHANDLE removed = h[0];
    PerHandle(1, [&](HRESULT** e) { return mgt->RemoveItems(1, &removed, e); });
    // Zeroed so that a nonzero time at the end proves that a read stamps the client even though
    // none of its items succeeded.
    Server().LastUpdateTime = FILETIME{};
    for (OPCDATASOURCE source : {OPC_DS_CACHE, OPC_DS_DEVICE}) {
        TRead r = Read(source, {removed, h[1], 0, 0xFFFFFFFF});
        // S_FALSE even with all four items failing: the call itself worked, and the records are
        // handed out with zeros in place of data.
        ASSERT_EQ(r.Result, S_FALSE);
        EXPECT_EQ(r.Errors, (std::vector<HRESULT>{OPC_E_INVALIDHANDLE, OPC_E_BADRIGHTS, OPC_E_INVALIDHANDLE,
                                                  OPC_E_INVALIDHANDLE}));
        for (size_t i = 0; i < 4; ++i) {
            EXPECT_EQ(r.States[i].hClient, 0u) << i;
            EXPECT_EQ(r.Values[i].vt(), VT_EMPTY) << i;
            EXPECT_EQ(r.States[i].wQuality, 0) << i;
        }
    }
    EXPECT_NE(Server().LastUpdateTime.dwLowDateTime | Server().LastUpdateTime.dwHighDateTime, 0u);
}

TEST_F(SyncIOTest, WhatAProxyWouldRefuse) {
    std::vector<OPCHANDLE> h = AddAll({{L"x.a"}});
    OPCITEMSTATE* states = nullptr;
    HRESULT* errors = nullptr;
    struct TCase {
        OPCDATASOURCE Source;
        DWORD Count;
        OPCHANDLE* Handles;
        HRESULT Expected;
    } cases[] = {
        {OPC_DS_CACHE, 0, h.data(), E_INVALIDARG},
        {OPC_DS_CACHE, 1, nullptr, E_INVALIDARG},
        {static_cast<OPCDATASOURCE>(0), 1, h.data(), E_INVALIDARG},
        {static_cast<OPCDATASOURCE>(3), 1, h.data(), E_INVALIDARG},
        {static_cast<OPCDATASOURCE>(0xFFFFFFFF), 1, h.data(), E_INVALIDARG},
        {OPC_DS_CACHE, 0x80000000u, h.data(), E_OUTOFMEMORY},
    };
    // The huge count has to be refused before any handle is read, since the array holds just one.
    // It would also overflow a 32-bit size: 0x80000000 results of 4 bytes make 0x200000000, which
    // truncates to 0.
    for (const TCase& c : cases) {
        EXPECT_EQ(sync->Read(c.Source, c.Count, c.Handles, &states, &errors), c.Expected) << c.Count;
        // Refused calls leave both pointers null, so there is nothing for the client to free.
        EXPECT_EQ(states, nullptr);
        EXPECT_EQ(errors, nullptr);
    }
    EXPECT_EQ(sync->Read(OPC_DS_CACHE, 1, h.data(), nullptr, &errors), E_POINTER);
    EXPECT_EQ(sync->Read(OPC_DS_CACHE, 1, h.data(), &states, nullptr), E_POINTER);

    VARIANT value = TVariant::I4(1).Detach();
    EXPECT_EQ(sync->Write(0, h.data(), &value, &errors), E_INVALIDARG);
    EXPECT_EQ(sync->Write(1, nullptr, &value, &errors), E_INVALIDARG);
    EXPECT_EQ(sync->Write(1, h.data(), nullptr, &errors), E_INVALIDARG);
    EXPECT_EQ(sync->Write(0x80000000u, h.data(), &value, &errors), E_OUTOFMEMORY);
    EXPECT_EQ(errors, nullptr);
    EXPECT_EQ(sync->Write(1, h.data(), &value, nullptr), E_POINTER);
    // Not one of the refused writes got as far as the item server, not even those with a valid
    // handle.
    EXPECT_TRUE(itemServer->Writes.empty());
}

TEST_F(SyncIOTest, WritesReachTheItemServerOnlyInTheCanonicalType) {
    std::vector<OPCHANDLE> h = AddAll({{L"x.a"}, {L"x.b"}, {L"x.ro"}, {L"x.wo", FALSE}});
    LONG referenced = 17;
    VARIANT byRef = Plain(VT_I4 | VT_BYREF);
    V_I4REF(&byRef) = &referenced;
    TVariant text = TVariant::Bstr(L"12");
    TVariant junk = TVariant::Bstr(L"twelve");
    // The vector holds plain copies of the variants; the temporaries they come from live until the
    // end of this statement, which is after Write has returned.
    std::vector<HRESULT> r = Write({h[0], h[1], h[2], h[3], h[0], h[0], h[1], 0, h[0]},
                                   {text.get(), TVariant::I4(3).get(), TVariant::I4(4).get(), byRef, Plain(VT_EMPTY),
                                    junk.get(), Plain(VT_NULL), TVariant::I4(6).get(), TVariant::Bool(true).get()});
    // Handles 0, 1, 3 and 8 of the nine succeed. Empty and null values are refused rather than
    // coerced, as VariantChangeType would make 0 of an empty one. The tenth entry is the call's
    // own S_FALSE, due to the failed items.
    EXPECT_EQ(r, (std::vector<HRESULT>{S_OK, S_OK, OPC_E_BADRIGHTS, S_OK, OPC_E_BADTYPE, OPC_E_BADTYPE, OPC_E_BADTYPE,
                                       OPC_E_INVALIDHANDLE, S_OK, S_FALSE}));
    ASSERT_EQ(itemServer->Writes.size(), 4u);
    const auto& w = itemServer->Writes;
    EXPECT_EQ(w[0].second.vt(), VT_I4);
    EXPECT_EQ(V_I4(&w[0].second.get()), 12);
    EXPECT_EQ(w[1].second.vt(), VT_R8);
    // The integer 3 arrives as a double, because that is the canonical type of x.b.
    EXPECT_EQ(V_R8(&w[1].second.get()), 3.0);
    EXPECT_EQ(w[2].first, itemServer->Items["x.wo"].Handle);  // neither the item's nor the group's state matters
    EXPECT_EQ(w[2].second.vt(), VT_I4);
    // The reference was followed: the item server receives the number 17 itself, not a pointer
    // into the client's memory.
    EXPECT_EQ(V_I4(&w[2].second.get()), 17);
    // A true VARIANT_BOOL is -1, and the conversion to an integer keeps that value.
    EXPECT_EQ(V_I4(&w[3].second.get()), -1);
}
