// Data changes across processes, against the test host's two devices: the refresh a new sink gets, and a client
// that calls back into the server while the server's OnDataChange is out to it.
#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

#include "OpcEngineDa.h"
#include "platform/win/com_ptr.h"
#include "platform/win/task_mem.h"
#include "tests/opcserver/OpcDataCallbackSink.h"
#include "tests/support/com_test_fixture.h"
#include "tests/support/opc_client.h"
#include "tests/support/pump_until.h"

using platform::TComPtr;

namespace {

class CrossProcessDataChange : public opcclient::TComTest {
protected:
    void SetUp() override {
        ASSERT_EQ(opcclient::RunProgram(opcclient::SiblingPath(L"dactoserver.exe"), L"/RegServer"), 0);
        ASSERT_EQ(opcclient::CreateLocalServer(L"dactoserver.TVirlo80.1", server), S_OK);
        DWORD revised = 0;
        ASSERT_EQ(server->AddGroup(L"G", TRUE, 20, 9, nullptr, nullptr, 0x409, &groupHandle, &revised, IID_IOPCItemMgt,
                                   reinterpret_cast<IUnknown**>(items.Out())),
                  S_OK);
        std::wstring ids[] = {L"D1.A.x", L"D2.Teplota", L"D2.Stav"};
        OPCITEMDEF defs[3] = {};
        for (int i = 0; i < 3; ++i) {
            defs[i].szItemID = &ids[i][0];
            defs[i].bActive = TRUE;
            defs[i].hClient = static_cast<OPCHANDLE>(i + 1);
        }
        OPCITEMRESULT* results = nullptr;
        HRESULT* errors = nullptr;
        ASSERT_EQ(items->AddItems(3, defs, &results, &errors), S_OK);
        for (int i = 0; i < 3; ++i) handles[i] = results[i].hServer;
        CoTaskMemFree(results);
        CoTaskMemFree(errors);
        TComPtr<IConnectionPointContainer> container;
        ASSERT_EQ(items.As(container), S_OK);
        ASSERT_EQ(container->FindConnectionPoint(IID_IOPCDataCallback, point.Out()), S_OK);
    }
    void TearDown() override {
        if (point && cookie) point->Unadvise(cookie);
        point.Reset();
        items.Reset();
        server.Reset();
        EXPECT_TRUE(opcclient::WaitUntilNoProcess(L"dactoserver.exe"));
    }
    void Advise() { ASSERT_EQ(point->Advise(static_cast<IOPCDataCallback*>(sink.get()), &cookie), S_OK); }
    DWORD GroupCount() {
        OPCSERVERSTATUS* status = nullptr;
        if (server->GetStatus(&status) != S_OK) return 0xFFFFFFFF;
        DWORD count = status->dwGroupCount;
        CoTaskMemFree(status->szVendorInfo);
        CoTaskMemFree(status);
        return count;
    }

    TComPtr<IOPCServer> server;
    TComPtr<IOPCItemMgt> items;
    OPCHANDLE groupHandle = 0;
    OPCHANDLE handles[3] = {};
    TComPtr<IConnectionPoint> point;
    DWORD cookie = 0;
    TComPtr<opctest::TDataCallbackSink> sink{new opctest::TDataCallbackSink};
};

}  // namespace

TEST_F(CrossProcessDataChange, ANewSinkGetsEveryActiveItemFromTheDevice) {
    Advise();
    ASSERT_TRUE(testsupport::PumpUntil([&] { return !sink->Deliveries.empty(); }));
    for (const opctest::TDelivery& d : sink->Deliveries) {
        EXPECT_EQ(d.Group, 9u);
        ASSERT_EQ(d.Entries.size(), 3u);
        EXPECT_EQ(V_I4(&d.Entries[0].Value.get()), 7);
        EXPECT_EQ(V_R8(&d.Entries[1].Value.get()), 21.5);
        EXPECT_NE(d.Entries[0].Time.dwHighDateTime, 0u);
    }
    EXPECT_EQ(sink->Deliveries[0].TransactionId, 0u);
    // nothing changes in the test host: no more reports
    size_t count = sink->Deliveries.size();
    testsupport::PumpUntil([] { return false; }, 300);
    EXPECT_EQ(sink->Deliveries.size(), count);
}

// Inside every OnDataChange the client switches its items off and on (calls that the server's apartment must
// dispatch while its own call is out) and then waits far longer than the group's rate: the timer messages that
// arrive meanwhile never bring a delivery inside a delivery.
TEST_F(CrossProcessDataChange, CallsInsideADeliveryAreServedAndNoDeliveryNestsInAnother) {
    int depth = 0, deepest = 0;
    HRESULT inside = E_FAIL;
    sink->OnChange = [&](const opctest::TDelivery&) {
        deepest = std::max(deepest, ++depth);
        for (BOOL active : {FALSE, TRUE}) {
            HRESULT* errors = nullptr;
            inside = items->SetActiveState(3, handles, active, &errors);
            CoTaskMemFree(errors);
            if (inside != S_OK) break;
        }
        Sleep(200);
        --depth;
        return S_OK;
    };
    Advise();
    // each reactivation is reported at a later tick, so the deliveries go on
    EXPECT_TRUE(testsupport::PumpUntil([&] { return sink->Deliveries.size() >= 5; }, 10000))
        << sink->Deliveries.size() << " deliveries, inside " << std::hex << inside;
    EXPECT_EQ(inside, S_OK);
    EXPECT_EQ(deepest, 1);
    sink->OnChange = nullptr;
}

TEST_F(CrossProcessDataChange, TheClientMayRemoveTheGroupAndLetGoOfItInsideADelivery) {
    sink->OnChange = [&](const opctest::TDelivery&) {
        sink->OnChange = nullptr;
        point.Reset();
        cookie = 0;
        items.Reset();
        EXPECT_EQ(server->RemoveGroup(groupHandle, FALSE), OPC_S_INUSE);  // the delivery still holds it
        return S_OK;
    };
    Advise();
    ASSERT_TRUE(testsupport::PumpUntil([&] { return !sink->Deliveries.empty() && !items; }));
    testsupport::PumpUntil([] { return false; }, 300);
    EXPECT_EQ(sink->Deliveries.size(), 1u);
    EXPECT_EQ(GroupCount(), 0u);  // and the server goes on serving
}
