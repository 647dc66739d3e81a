// Every string parameter of the OPC interfaces, across the process boundary through opcproxy.dll.
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <vector>

#include "OpcEngineComn.h"
#include "OpcEngineDa.h"
#include "com_test_fixture.h"
#include "opc_client.h"
#include "platform/win/com_ptr.h"
#include "platform/win/task_mem.h"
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

class TShutdownSink final : public IOPCShutdown {
public:
    STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override {
        if (!ppv) return E_POINTER;
        *ppv = nullptr;
        if (riid != IID_IUnknown && riid != IID_IOPCShutdown) return E_NOINTERFACE;
        *ppv = static_cast<IOPCShutdown*>(this);
        AddRef();
        return S_OK;
    }
    STDMETHODIMP_(ULONG) AddRef() override { return ++refs_; }
    STDMETHODIMP_(ULONG) Release() override {
        ULONG n = --refs_;
        if (!n) delete this;
        return n;
    }
    STDMETHODIMP ShutdownRequest(LPCWSTR szReason) override {
        reasons.push_back(szReason ? szReason : L"(null)");
        return S_OK;
    }

    std::vector<std::wstring> reasons;

private:
    std::atomic<ULONG> refs_{1};
};

TEST_F(MarshalTest, ShutdownReasonReachesTheClientSink) {
    TComPtr<IConnectionPointContainer> container;
    ASSERT_EQ(S_OK, server_.As(container));
    TComPtr<IConnectionPoint> point;
    ASSERT_EQ(S_OK, container->FindConnectionPoint(IID_IOPCShutdown, point.Out()));
    TComPtr<TShutdownSink> sink = TComPtr<TShutdownSink>::Attach(new TShutdownSink);
    DWORD cookie = 0;
    ASSERT_EQ(S_OK, point->Advise(sink.get(), &cookie));
    ASSERT_EQ(1u, sink->reasons.size());
    EXPECT_EQ(OPC_PROBE_SHUTDOWN_REASON, sink->reasons[0]);
    EXPECT_EQ(S_OK, point->Unadvise(cookie));
}

}  // namespace
