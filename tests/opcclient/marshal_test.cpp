// Every string parameter of the OPC interfaces, across the process boundary through opcproxy.dll.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "OpcEngineComn.h"
#include "OpcEngineDa.h"
#include "com_test_fixture.h"
#include "opc_client.h"
#include "platform/win/com_ptr.h"
#include "platform/win/interfaced_object.h"
#include "platform/win/task_mem.h"
#include "platform/win/variant.h"
#include "probe_ids.h"

using platform::TComPtr;
using platform::TTaskMem;
using platform::TTaskString;
using platform::TTaskStringArray;

namespace {

// Texts that a broken offset or a narrowing conversion would not bring back unchanged.
const std::vector<std::wstring>& Texts() {
    static const std::vector<std::wstring> texts = {
        L"",
        L"Pump1",
        L"Virlo.Kotelna.\x010C\x0065rpadlo_1 \x20AC m\x00B3/h",
        std::wstring(5000, L'x') + L"end",
    };
    return texts;
}

class MarshalTest : public opcclient::TComTest {
protected:
    void SetUp() override {
        ASSERT_EQ(S_OK, opcclient::CreateLocalServer(OPC_PROBE_PROGID, server_));
    }

    TComPtr<IOPCServer> server_;
};

TEST_F(MarshalTest, ServerErrorStringComesBack) {
    TTaskString text;
    ASSERT_EQ(S_OK, server_->GetErrorString(static_cast<HRESULT>(0xC0040007), 0x405, text.Out()));
    ASSERT_TRUE(text);
    EXPECT_EQ(L"server C0040007 00000405", std::wstring(text.get()));
}

TEST_F(MarshalTest, ClientNameGoesInAndCommonErrorStringComesBack) {
    TComPtr<IOPCCommon> common;
    ASSERT_EQ(S_OK, server_.As(common));
    for (const std::wstring& name : Texts()) {
        ASSERT_EQ(S_OK, common->SetClientName(name.c_str()));
        TTaskString text;
        ASSERT_EQ(S_OK, common->GetErrorString(E_FAIL, text.Out()));
        ASSERT_TRUE(text);
        EXPECT_EQ(name + L" 80004005", std::wstring(text.get()));
    }
}

TEST_F(MarshalTest, ItemIdComesBack) {
    TComPtr<IOPCBrowseServerAddressSpace> browse;
    ASSERT_EQ(S_OK, server_.As(browse));
    for (const std::wstring& name : Texts()) {
        TTaskString id;
        std::wstring in = name;
        ASSERT_EQ(S_OK, browse->GetItemID(&in[0], id.Out()));
        ASSERT_TRUE(id);
        EXPECT_EQ(OPC_PROBE_ITEM_ROOT + name, std::wstring(id.get()));
    }
}

TEST_F(MarshalTest, GroupNameGoesInAndComesBack) {
    for (const std::wstring& name : Texts()) {
        OPCHANDLE serverGroup = 0;
        DWORD revisedRate = 0;
        TComPtr<IOPCGroupStateMgt> group;
        ASSERT_EQ(S_OK, server_->AddGroup(name.c_str(), TRUE, 500, 1, nullptr, nullptr, 0, &serverGroup, &revisedRate,
                                          IID_IOPCGroupStateMgt, reinterpret_cast<LPUNKNOWN*>(group.Out())));
        ASSERT_TRUE(group);
        EXPECT_EQ(500u, revisedRate);

        DWORD rate = 0, lcid = 0;
        BOOL active = FALSE;
        LONG bias = 0;
        FLOAT deadband = 0;
        OPCHANDLE client = 0, handle = 0;
        TTaskString got;
        ASSERT_EQ(S_OK, group->GetState(&rate, &active, got.Out(), &bias, &deadband, &lcid, &client, &handle));
        ASSERT_TRUE(got);
        EXPECT_EQ(name, std::wstring(got.get()));
        // the parameters after the string still land in their places
        EXPECT_EQ(1000u, rate);
        EXPECT_EQ(-60, bias);
        EXPECT_EQ(0.5f, deadband);
        EXPECT_EQ(0x409u, lcid);
        EXPECT_EQ(7u, client);
        EXPECT_EQ(8u, handle);

        const std::wstring renamed = name + L" renamed";
        ASSERT_EQ(S_OK, group->SetName(renamed.c_str()));
        ASSERT_EQ(S_OK, group->GetState(&rate, &active, got.Out(), &bias, &deadband, &lcid, &client, &handle));
        EXPECT_EQ(renamed, std::wstring(got.get()));

        TComPtr<IOPCGroupStateMgt> clone;
        ASSERT_EQ(S_OK, group->CloneGroup(name.c_str(), IID_IOPCGroupStateMgt,
                                          reinterpret_cast<LPUNKNOWN*>(clone.Out())));
        ASSERT_EQ(S_OK, clone->GetState(&rate, &active, got.Out(), &bias, &deadband, &lcid, &client, &handle));
        EXPECT_EQ(name, std::wstring(got.get()));
    }
}

TEST_F(MarshalTest, LookedUpItemIdsComeBack) {
    TComPtr<IOPCItemProperties> properties;
    ASSERT_EQ(S_OK, server_.As(properties));
    DWORD ids[3] = {1, 5, 101};
    for (const std::wstring& name : Texts()) {
        std::wstring in = name;
        LPWSTR* rawIds = nullptr;
        TTaskMem<HRESULT> errors;
        ASSERT_EQ(S_OK, properties->LookupItemIDs(&in[0], 3, ids, &rawIds, errors.Out()));
        TTaskStringArray newIds(rawIds, 3);
        ASSERT_TRUE(rawIds);
        ASSERT_TRUE(errors);
        for (size_t i = 0; i < 3; ++i) {
            ASSERT_NE(nullptr, newIds[i]);
            EXPECT_EQ(name + L"#" + std::to_wstring(ids[i]), std::wstring(newIds[i]));
            EXPECT_EQ(S_OK, errors[i]);
        }
    }
}

TEST_F(MarshalTest, PropertyDescriptionsComeBack) {
    TComPtr<IOPCItemProperties> properties;
    ASSERT_EQ(S_OK, server_.As(properties));
    for (const std::wstring& name : Texts()) {
        std::wstring in = name;
        DWORD count = 0;
        TTaskMem<DWORD> ids;
        LPWSTR* rawDescriptions = nullptr;
        TTaskMem<VARTYPE> types;
        ASSERT_EQ(S_OK, properties->QueryAvailableProperties(&in[0], &count, ids.Out(), &rawDescriptions,
                                                             types.Out()));
        TTaskStringArray descriptions(rawDescriptions, count);
        ASSERT_EQ(2u, count);
        for (DWORD i = 0; i < count; ++i) {
            EXPECT_EQ(i + 1, ids[i]);
            EXPECT_EQ(VT_I4, types[i]);
            ASSERT_NE(nullptr, descriptions[i]);
            EXPECT_EQ(name + L" property " + std::to_wstring(i + 1), std::wstring(descriptions[i]));
        }
    }
}

TEST_F(MarshalTest, VendorInfoInsideTheStatusComesBack) {
    TTaskMem<OPCSERVERSTATUS> status;
    ASSERT_EQ(S_OK, server_->GetStatus(status.Out()));
    ASSERT_TRUE(status);
    TTaskString vendor(status->szVendorInfo);
    EXPECT_EQ(OPC_STATUS_RUNNING, status->dwServerState);
    EXPECT_EQ(0xFFFFFFFFu, status->dwBandWidth);
    ASSERT_TRUE(vendor);
    EXPECT_EQ(L"" OPC_PROBE_VENDOR, std::wstring(vendor.get()));
}

TEST_F(MarshalTest, ServerBrowserClassDetailsComeBack) {
    TComPtr<IOPCServerList> list;
    ASSERT_EQ(S_OK, server_.As(list));
    TTaskString progId, userType;
    ASSERT_EQ(S_OK, list->GetClassDetails(CLSID_OpcProbe, progId.Out(), userType.Out()));
    ASSERT_TRUE(progId);
    ASSERT_TRUE(userType);
    EXPECT_EQ(L"progid 3737267C", std::wstring(progId.get()));
    EXPECT_EQ(L"user type 3737267C \x00E9", std::wstring(userType.get()));

    TComPtr<IOPCServerList2> list2;
    ASSERT_EQ(S_OK, server_.As(list2));
    TTaskString independent;
    ASSERT_EQ(S_OK, list2->GetClassDetails(CLSID_OpcProbe, progId.Out(), userType.Out(), independent.Out()));
    ASSERT_TRUE(progId);
    ASSERT_TRUE(independent);
    EXPECT_EQ(L"progid 3737267C", std::wstring(progId.get()));
    EXPECT_EQ(L"independent 3737267C", std::wstring(independent.get()));

    CLSID clsid = {};
    ASSERT_EQ(S_OK, list2->CLSIDFromProgID(OPC_PROBE_PROGID, &clsid));
    EXPECT_TRUE(clsid == CLSID_OpcProbe);
}

class TShutdownSink final : public platform::TInterfacedObject<IOPCShutdown> {
public:
    STDMETHODIMP ShutdownRequest(LPCWSTR szReason) override {
        reasons.push_back(szReason ? szReason : L"(null)");
        return S_OK;
    }

    std::vector<std::wstring> reasons;
};

TEST_F(MarshalTest, ShutdownReasonReachesTheClientSink) {
    TComPtr<IConnectionPointContainer> container;
    ASSERT_EQ(S_OK, server_.As(container));
    TComPtr<IConnectionPoint> point;
    ASSERT_EQ(S_OK, container->FindConnectionPoint(IID_IOPCShutdown, point.Out()));
    TComPtr<TShutdownSink> sink(new TShutdownSink);
    DWORD cookie = 0;
    ASSERT_EQ(S_OK, point->Advise(sink.get(), &cookie));
    ASSERT_EQ(1u, sink->reasons.size());
    EXPECT_EQ(OPC_PROBE_SHUTDOWN_REASON, sink->reasons[0]);
    EXPECT_EQ(S_OK, point->Unadvise(cookie));
}

// Item definitions in, results with their blobs and the per-item errors out, for AddItems and ValidateItems.
TEST_F(MarshalTest, ItemDefinitionsGoInAndResultsWithBlobsComeBack) {
    TComPtr<IOPCItemMgt> items;
    OPCHANDLE serverGroup = 0;
    DWORD revisedRate = 0;
    ASSERT_EQ(S_OK, server_->AddGroup(L"g", TRUE, 500, 1, nullptr, nullptr, 0, &serverGroup, &revisedRate,
                                      IID_IOPCItemMgt, reinterpret_cast<LPUNKNOWN*>(items.Out())));
    std::vector<std::wstring> ids = Texts();
    std::vector<std::wstring> paths = {L"path", L"", L"\x010C", L"p"};
    std::vector<std::vector<BYTE>> blobs = {{}, {1, 2, 3}, {0xFF}, std::vector<BYTE>(300, 7)};
    blobs[3][0] = 9;
    const VARTYPE types[] = {VT_EMPTY, VT_R8, VT_BSTR, VT_ARRAY | VT_I4};
    std::vector<OPCITEMDEF> defs(ids.size());
    for (size_t i = 0; i < defs.size(); ++i) {
        defs[i].szItemID = &ids[i][0];
        defs[i].szAccessPath = &paths[i][0];
        defs[i].bActive = i % 2 ? TRUE : FALSE;
        defs[i].hClient = 0x1000 + static_cast<DWORD>(i);
        defs[i].dwBlobSize = static_cast<DWORD>(blobs[i].size());
        defs[i].pBlob = blobs[i].empty() ? nullptr : blobs[i].data();
        defs[i].vtRequestedDataType = types[i];
    }
    for (bool validate : {false, true}) {
        TTaskMem<OPCITEMRESULT> results;
        TTaskMem<HRESULT> errors;
        const DWORD count = static_cast<DWORD>(defs.size());
        // the empty id of the first row fails that row only
        ASSERT_EQ(S_FALSE, validate ? items->ValidateItems(count, defs.data(), TRUE, results.Out(), errors.Out())
                                    : items->AddItems(count, defs.data(), results.Out(), errors.Out()));
        ASSERT_TRUE(results);
        ASSERT_TRUE(errors);
        for (size_t i = 0; i < defs.size(); ++i) {
            const OPCITEMRESULT& r = results[i];
            TTaskMem<BYTE> blob(r.pBlob);
            EXPECT_EQ(i == 0 ? OPC_E_INVALIDITEMID : S_OK, errors[i]) << i;
            EXPECT_EQ(defs[i].hClient ^ 0xA5A5A5A5u, r.hServer) << i;
            EXPECT_EQ(types[i], r.vtCanonicalDataType) << i;
            EXPECT_EQ(paths[i].size(), r.wReserved) << i;
            EXPECT_EQ(ids[i].size() + (i % 2 ? 0x10000u : 0u), r.dwAccessRights) << i;
            ASSERT_EQ(blobs[i].size(), r.dwBlobSize) << i;
            for (size_t b = 0; b < blobs[i].size(); ++b) EXPECT_EQ(blobs[i][blobs[i].size() - 1 - b], r.pBlob[b]);
        }
    }
}

// VARIANTs of every kind in, item states with their time stamps, qualities and the same VARIANTs out; the
// 16-bit data source reaches the server.
TEST_F(MarshalTest, WrittenValuesComeBackInItemStates) {
    TComPtr<IOPCSyncIO> io;
    OPCHANDLE serverGroup = 0;
    DWORD revisedRate = 0;
    ASSERT_EQ(S_OK, server_->AddGroup(L"io", TRUE, 500, 1, nullptr, nullptr, 0, &serverGroup, &revisedRate,
                                      IID_IOPCSyncIO, reinterpret_cast<LPUNKNOWN*>(io.Out())));
    SAFEARRAY* numbers = SafeArrayCreateVector(VT_R8, 0, 3);
    ASSERT_TRUE(numbers);
    for (LONG k = 0; k < 3; ++k) {
        double x = 1.5 * k - 2;
        SafeArrayPutElement(numbers, &k, &x);
    }
    platform::TVariant array;
    VARIANT* raw = array.out();
    V_VT(raw) = VT_ARRAY | VT_R8;
    V_ARRAY(raw) = numbers;
    std::vector<platform::TVariant> values = {
        platform::TVariant::I4(-123456),
        platform::TVariant::R8(12.7),
        platform::TVariant::Bstr(Texts()[2].c_str()),
        platform::TVariant::Bool(true),
        platform::TVariant(),
        array,
    };
    std::vector<OPCHANDLE> handles = {11, 12, 13, 14, 15, 16, 0};
    std::vector<VARIANT> in;
    for (const platform::TVariant& v : values) in.push_back(v.get());
    in.push_back(platform::TVariant::I4(1).get());
    TTaskMem<HRESULT> writeErrors;
    ASSERT_EQ(S_FALSE, io->Write(static_cast<DWORD>(handles.size()), handles.data(), in.data(), writeErrors.Out()));
    ASSERT_TRUE(writeErrors);
    for (size_t i = 0; i < handles.size(); ++i) EXPECT_EQ(handles[i] ? S_OK : OPC_E_INVALIDHANDLE, writeErrors[i]);

    for (OPCDATASOURCE source : {OPC_DS_CACHE, OPC_DS_DEVICE}) {
        TTaskMem<OPCITEMSTATE> states;
        TTaskMem<HRESULT> errors;
        ASSERT_EQ(S_FALSE, io->Read(source, static_cast<DWORD>(handles.size()), handles.data(), states.Out(),
                                    errors.Out()));
        ASSERT_TRUE(states);
        ASSERT_TRUE(errors);
        for (size_t i = 0; i < handles.size(); ++i) {
            OPCITEMSTATE& state = states[i];
            platform::TVariant got(state.vDataValue);
            VariantClear(&state.vDataValue);
            EXPECT_EQ(handles[i] ? S_OK : OPC_E_INVALIDHANDLE, errors[i]) << i;
            EXPECT_EQ(handles[i] + 100u * source, state.hClient) << i;
            EXPECT_EQ(handles[i], state.ftTimeStamp.dwLowDateTime) << i;
            EXPECT_EQ(~handles[i], state.ftTimeStamp.dwHighDateTime) << i;
            EXPECT_EQ(0xC0u | i, state.wQuality) << i;
            const platform::TVariant& want = i < values.size() ? values[i] : platform::TVariant::I4(0);
            ASSERT_EQ(want.vt(), got.vt()) << i;
            if (want.vt() & VT_ARRAY) {
                // VarCmp takes no arrays: element by element
                SAFEARRAY* a = V_ARRAY(&got.get());
                ASSERT_TRUE(a);
                ASSERT_EQ(3u, a->rgsabound[0].cElements);
                for (LONG k = 0; k < 3; ++k) {
                    double x = 0;
                    ASSERT_EQ(S_OK, SafeArrayGetElement(a, &k, &x));
                    EXPECT_EQ(1.5 * k - 2, x);
                }
                continue;
            }
            EXPECT_EQ(VARCMP_EQ, VarCmp(const_cast<VARIANT*>(&want.get()), const_cast<VARIANT*>(&got.get()),
                                        LOCALE_USER_DEFAULT, 0))
                << i;
        }
    }
}

}  // namespace

