// A group's reads and writes as an OPC client in another process makes them, through the proxy/stub DLL: against
// the items host, whose writes change its variables, and against the test host dactoserver for stale handles and
// removed groups.
#include <windows.h>
#include <olectl.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "OpcEngineDa.h"
#include "platform/win/com_ptr.h"
#include "platform/win/task_mem.h"
#include "platform/win/variant.h"
#include "tests/opcserver/OpcEngineDataSink.h"
#include "tests/support/child_process.h"
#include "tests/support/com_test_fixture.h"
#include "tests/support/opc_client.h"
#include "tests/support/opcitems_host_ids.h"
#include "tests/support/pump_until.h"

using opctest::TCallKind;
using opctest::TDataSink;
using opctest::TSinkCall;
using platform::TComPtr;
using platform::TTaskMem;
using platform::TVariant;

namespace {

// One synchronous read, taken out of the arrays the server allocated. States, Values and Errors
// run parallel to the handles passed in, and stay empty where the server gave no array. Take
// values from Values only: the vDataValue inside a States entry is a bitwise copy whose original
// has since been cleared, so a string in it would dangle.
struct TRead {
    HRESULT Result = E_FAIL;
    std::vector<OPCITEMSTATE> States;
    std::vector<TVariant> Values;
    std::vector<HRESULT> Errors;
};

// Each test gets its own server connection with a single group named IO, whose item management,
// synchronous and asynchronous interfaces are held side by side. A derived fixture only chooses
// which server to start.
class CrossProcessIO : public opcclient::TComTest {
protected:
    // The server must end at its client's last release; one that lingers would also hold the test run's pipes.
    void TearDown() override {
        // Every proxy into the server has to go before the wait below, since a single reference
        // still held here would keep the process alive until the timeout.
        async.Reset();
        sync.Reset();
        mgt.Reset();
        point.Reset();
        server.Reset();
        // Empty only if Start was never entered.
        if (exe_.empty()) return;
        if (!opcclient::WaitUntilNoProcess(exe_.c_str(), 20000)) {
            // ADD_FAILURE does not return, so the lingering process is still ended after the
            // failure is recorded.
            ADD_FAILURE() << "the server still runs 20 s after its last client let go";
            if (DWORD pid = opcclient::ProcessIdOf(exe_.c_str())) testsupport::TChildProcess::Open(pid).End();
        }
    }
    void Start(const wchar_t* exe, const wchar_t* progId) {
        // Set ahead of the assertions, so that TearDown waits for the server even when a later
        // step here fails. A fatal failure in here, called from SetUp, keeps the test body from
        // running, but TearDown still runs.
        exe_ = exe;
        ASSERT_EQ(opcclient::RunProgram(opcclient::SiblingPath(exe), L"/RegServer"), 0);
        ASSERT_EQ(opcclient::CreateLocalServer(progId, server), S_OK);
        // no tick within a test: every call the sink gets is one the test asked for
        ASSERT_EQ(server->AddGroup(L"IO", TRUE, 3600000, 1, nullptr, nullptr, 0x409, &groupHandle, &rate,
                                   IID_IOPCItemMgt, reinterpret_cast<IUnknown**>(mgt.Out())),
                  S_OK);
        ASSERT_EQ(mgt.As(sync), S_OK);
        ASSERT_EQ(mgt.As(async), S_OK);
    }
    // Server handles of the ids, in order; client handles count from 100.
    std::vector<OPCHANDLE> Add(std::vector<std::wstring> ids, BOOL active = TRUE) {
        // The elements are value-initialised, which leaves the access path null and the requested
        // type VT_EMPTY. The ids come by value because szItemID wants a writable pointer, and they
        // must outlive the call.
        std::vector<OPCITEMDEF> defs(ids.size());
        for (size_t i = 0; i < ids.size(); ++i) {
            defs[i].szItemID = &ids[i][0];
            defs[i].bActive = active;
            defs[i].hClient = static_cast<OPCHANDLE>(100 + i);
        }
        OPCITEMRESULT* results = nullptr;
        HRESULT* errors = nullptr;
        // Every id must be accepted, as one refused item would turn the result into S_FALSE. Ids
        // meant to fail do not belong here.
        EXPECT_EQ(mgt->AddItems(static_cast<DWORD>(defs.size()), defs.data(), &results, &errors), S_OK);
        TTaskMem<OPCITEMRESULT> resultsOwner(results);
        TTaskMem<HRESULT> errorsOwner(errors);
        std::vector<OPCHANDLE> handles;
        for (size_t i = 0; results && i < defs.size(); ++i) handles.push_back(results[i].hServer);
        return handles;
    }
    TRead Read(OPCDATASOURCE source, std::vector<OPCHANDLE> handles) {
        OPCITEMSTATE* states = nullptr;
        HRESULT* errors = nullptr;
        TRead r;
        r.Result = sync->Read(source, static_cast<DWORD>(handles.size()), handles.data(), &states, &errors);
        TTaskMem<OPCITEMSTATE> statesOwner(states);
        TTaskMem<HRESULT> errorsOwner(errors);
        for (size_t i = 0; states && i < handles.size(); ++i) {
            // The order matters: the state and the value are taken while the VARIANT is intact,
            // then it is cleared, because freeing the array does not free a string the VARIANT
            // points to.
            r.States.push_back(states[i]);
            r.Values.emplace_back(states[i].vDataValue);
            VariantClear(&states[i].vDataValue);
        }
        if (errors) r.Errors.assign(errors, errors + handles.size());
        return r;
    }
    // The item errors in order, with the result of the call itself appended last: six handles give
    // seven entries. The VARIANTs are borrowed, neither cleared here nor by the vector, so the
    // caller's values must live through the call.
    std::vector<HRESULT> Write(std::vector<OPCHANDLE> handles, std::vector<VARIANT> values) {
        HRESULT* errors = nullptr;
        HRESULT result = sync->Write(static_cast<DWORD>(handles.size()), handles.data(), values.data(), &errors);
        TTaskMem<HRESULT> owner(errors);
        std::vector<HRESULT> r;
        if (errors) r.assign(errors, errors + handles.size());
        r.push_back(result);
        return r;
    }

    // The sink advised on the group; what its advise brought is left in its calls.
    void Connect() {
        TComPtr<IConnectionPointContainer> container;
        ASSERT_EQ(mgt.As(container), S_OK);
        ASSERT_EQ(container->FindConnectionPoint(IID_IOPCDataCallback, point.Out()), S_OK);
        // The cookie is not kept. The test that disconnects passes 1, so it relies on this being
        // the group's first advise.
        DWORD cookie = 0;
        ASSERT_EQ(point->Advise(sink.get(), &cookie), S_OK);
    }
    // Pumps until the sink holds count calls, then a little longer, so that a call too many would show.
    bool WaitForCalls(size_t count) {
        // The count is a total since the sink was made, not since the last wait: one refresh and
        // three later completions are awaited as 4.
        bool reached = testsupport::PumpUntil([&] { return sink->Calls.size() >= count; }, 10000);
        DWORD until = GetTickCount() + 300;
        while (GetTickCount() < until) {
            testsupport::PumpMessages();
            Sleep(10);
        }
        return reached && sink->Calls.size() == count;
    }

    TComPtr<TDataSink> sink{new TDataSink};
    TComPtr<IConnectionPoint> point;
    TComPtr<IOPCServer> server;
    OPCHANDLE groupHandle = 0;
    DWORD rate = 0;
    TComPtr<IOPCItemMgt> mgt;
    TComPtr<IOPCSyncIO> sync;
    TComPtr<IOPCAsyncIO2> async;
    std::wstring exe_;
};

class HostIO : public CrossProcessIO {
protected:
    void SetUp() override { Start(OPC_ITEMS_HOST_EXE, OPC_ITEMS_PROGID); }
};

class DactoserverIO : public CrossProcessIO {
protected:
    void SetUp() override { Start(L"dactoserver.exe", L"dactoserver.TVirlo80.1"); }
};

VARIANT Empty() {
    VARIANT v;
    VariantInit(&v);
    return v;
}

}  // namespace

TEST_F(HostIO, WrittenValuesAreReadBackFromTheDevice) {
    std::vector<OPCHANDLE> h = Add({OPC_ITEMS_READ_WRITE, OPC_ITEMS_READ_ONLY});
    // Added inactive, because an active write-only item is refused with OPC_E_BADRIGHTS and Add
    // expects S_OK.
    std::vector<OPCHANDLE> wo = Add({OPC_ITEMS_WRITE_ONLY}, FALSE);
    TVariant text = TVariant::Bstr(L"12");
    TVariant junk = TVariant::Bstr(L"twelve");
    // The text "12" is converted to the item's VT_I4 and written as 12. The empty value and
    // "twelve" go to the same item later in the call and are refused, leaving the 12 in place. The
    // temporaries behind get() live until the whole statement ends.
    EXPECT_EQ(
        Write({h[0], h[1], wo[0], h[0], h[0], h[0] + 1000},
              {text.get(), TVariant::R8(1).get(), TVariant::I4(5).get(), Empty(), junk.get(), TVariant::I4(1).get()}),
        (std::vector<HRESULT>{S_OK, OPC_E_BADRIGHTS, S_OK, OPC_E_BADTYPE, OPC_E_BADTYPE, OPC_E_INVALIDHANDLE,
                              S_FALSE}));
    TRead cached = Read(OPC_DS_CACHE, {h[0], h[1]});
    ASSERT_EQ(cached.Result, S_OK);
    EXPECT_EQ(V_I4(&cached.Values[0].get()), 7);  // the cache holds what activation read
    TRead device = Read(OPC_DS_DEVICE, {h[0], h[1], wo[0]});
    ASSERT_EQ(device.Result, S_FALSE);
    EXPECT_EQ(device.Errors, (std::vector<HRESULT>{S_OK, S_OK, OPC_E_BADRIGHTS}));
    EXPECT_EQ(device.Values[0].vt(), VT_I4);
    EXPECT_EQ(V_I4(&device.Values[0].get()), 12);
    EXPECT_EQ(device.States[0].hClient, 100u);
    EXPECT_EQ(V_R8(&device.Values[1].get()), 21.5);
    // An item that failed has no client handle filled in, although the write-only item was added
    // with 100.
    EXPECT_EQ(device.States[2].hClient, 0u);
    // The device read also renewed the cache, so the same cached read that gave 7 now gives 12.
    TRead again = Read(OPC_DS_CACHE, {h[0]});
    EXPECT_EQ(V_I4(&again.Values[0].get()), 12);
}

TEST_F(DactoserverIO, StaleHandlesAndRemovedGroups) {
    std::vector<OPCHANDLE> h = Add({L"D1.A.x", L"D1.A.y"});
    TRead r = Read(OPC_DS_CACHE, {h[0], h[1] + 1000, 0});
    ASSERT_EQ(r.Result, S_FALSE);
    EXPECT_EQ(r.Errors, (std::vector<HRESULT>{S_OK, OPC_E_INVALIDHANDLE, OPC_E_INVALIDHANDLE}));
    EXPECT_EQ(V_I4(&r.Values[0].get()), 7);
    EXPECT_EQ(r.States[1].wQuality, 0);
    OPCITEMSTATE* states = nullptr;
    HRESULT* errors = nullptr;
    // 3 is neither cache nor device, so the whole call is refused and no arrays come back, unlike
    // a bad handle, which costs only its own entry.
    EXPECT_EQ(sync->Read(static_cast<OPCDATASOURCE>(3), 1, h.data(), &states, &errors), E_INVALIDARG);
    EXPECT_EQ(states, nullptr);

    // no callback connected: nothing is queued, and no id handed out
    DWORD id = 5;
    EXPECT_EQ(async->Read(1, h.data(), 1, &id, &errors), CONNECT_E_NOCONNECTION);
    EXPECT_EQ(id, 0u);
    EXPECT_EQ(async->Refresh2(OPC_DS_CACHE, 1, &id), CONNECT_E_NOCONNECTION);
    EXPECT_EQ(async->Cancel2(1), E_FAIL);
    EXPECT_EQ(async->SetEnable(TRUE), CONNECT_E_NOCONNECTION);

    // a group given up while the client holds it
    ASSERT_EQ(server->RemoveGroup(groupHandle, TRUE), S_OK);
    // The client's references keep the interfaces callable, but each call now answers E_FAIL.
    // Removal outranks the missing callback, which gave CONNECT_E_NOCONNECTION for the same Read
    // before.
    EXPECT_EQ(async->Read(1, h.data(), 1, &id, &errors), E_FAIL);
    EXPECT_EQ(async->Refresh2(OPC_DS_DEVICE, 1, &id), E_FAIL);
    EXPECT_EQ(async->Cancel2(1), E_FAIL);
    BOOL enabled = TRUE;
    EXPECT_EQ(async->GetEnable(&enabled), E_FAIL);
    // the server goes on serving its other groups
    TComPtr<IOPCSyncIO> other;
    OPCHANDLE otherHandle = 0;
    ASSERT_EQ(server->AddGroup(L"Other", TRUE, 500, 1, nullptr, nullptr, 0x409, &otherHandle, &rate, IID_IOPCSyncIO,
                               reinterpret_cast<IUnknown**>(other.Out())),
              S_OK);
    EXPECT_EQ(other->Read(OPC_DS_CACHE, 1, h.data(), &states, &errors), S_FALSE);
    TTaskMem<OPCITEMSTATE> statesOwner(states);
    TTaskMem<HRESULT> errorsOwner(errors);
    ASSERT_NE(errors, nullptr);
    EXPECT_EQ(errors[0], OPC_E_INVALIDHANDLE);  // another group's handle
}

TEST_F(HostIO, CompletionsCarryTheTransactionIdsAcrossProcesses) {
    std::vector<OPCHANDLE> h = Add({OPC_ITEMS_READ_WRITE, OPC_ITEMS_READ_ONLY});
    Connect();
    ASSERT_TRUE(WaitForCalls(1));  // the refresh a new sink gets, from the device
    EXPECT_EQ(sink->Calls[0].Kind, TCallKind::DataChange);
    EXPECT_EQ(sink->Calls[0].TransactionId, 0u);
    EXPECT_EQ(sink->Calls[0].Clients, (std::vector<OPCHANDLE>{100, 101}));

    // Two kinds of id are in play: 51, 53 and 54 are chosen by the client and come back in the
    // completions, while these three are handed out by the server for Cancel2.
    DWORD writeId = 0, readId = 0, refreshId = 0;
    HRESULT* errors = nullptr;
    std::vector<OPCHANDLE> writes = {h[0], h[1], h[0] + 1000};
    VARIANT values[3] = {TVariant::I4(40).Detach(), TVariant::R8(1).Detach(), TVariant::I4(1).Detach()};
    // S_OK with no error array, although two of the three items will fail: their errors arrive
    // with the completion.
    ASSERT_EQ(async->Write(3, writes.data(), values, 51, &writeId, &errors), S_OK);
    EXPECT_EQ(errors, nullptr);
    std::vector<OPCHANDLE> reads = {h[0], 0, h[1]};
    ASSERT_EQ(async->Read(3, reads.data(), 53, &readId, &errors), S_OK);
    // The tasks run in the order they were queued, which the checks by index below depend on: the
    // read sees the 40 just written, and the refresh takes it from the cache.
    ASSERT_EQ(async->Refresh2(OPC_DS_CACHE, 54, &refreshId), S_OK);
    EXPECT_NE(writeId, readId);
    EXPECT_NE(readId, refreshId);
    ASSERT_TRUE(WaitForCalls(4));
    const TSinkCall& write = sink->Calls[1];
    EXPECT_EQ(write.Kind, TCallKind::WriteComplete);
    EXPECT_EQ(write.TransactionId, 51u);
    // The client's group handle, given as 1 to AddGroup in Start.
    EXPECT_EQ(write.Group, 1u);
    EXPECT_EQ(write.MasterError, S_FALSE);
    // The read-only item is known and keeps its client handle 101 though its write is refused; an
    // unknown handle is reported as 0.
    EXPECT_EQ(write.Clients, (std::vector<OPCHANDLE>{100, 101, 0}));
    EXPECT_EQ(write.Errors, (std::vector<HRESULT>{S_OK, OPC_E_BADRIGHTS, OPC_E_INVALIDHANDLE}));
    const TSinkCall& read = sink->Calls[2];
    EXPECT_EQ(read.Kind, TCallKind::ReadComplete);
    EXPECT_EQ(read.TransactionId, 53u);
    EXPECT_EQ(read.Errors, (std::vector<HRESULT>{S_OK, OPC_E_INVALIDHANDLE, S_OK}));
    EXPECT_EQ(V_I4(&read.Values[0].get()), 40);
    const TSinkCall& refresh = sink->Calls[3];
    EXPECT_EQ(refresh.Kind, TCallKind::DataChange);
    EXPECT_EQ(refresh.TransactionId, 54u);
    EXPECT_EQ(V_I4(&refresh.Values[0].get()), 40);  // the device read above rewrote the cache
    // ids of tasks that ran cancel nothing
    for (DWORD id : {writeId, readId, refreshId}) EXPECT_EQ(async->Cancel2(id), E_FAIL);
}

TEST_F(HostIO, ACallbackThatFailsOrGoesAwayLeavesTheServerServing) {
    std::vector<OPCHANDLE> h = Add({OPC_ITEMS_READ_WRITE});
    Connect();
    ASSERT_TRUE(WaitForCalls(1));
    // Holds for the rest of the test: the read completion is answered with this failure, and the
    // write completion after it must still be delivered.
    sink->Answer = E_UNEXPECTED;
    DWORD id = 0;
    HRESULT* errors = nullptr;
    ASSERT_EQ(async->Read(1, h.data(), 1, &id, &errors), S_OK);
    ASSERT_TRUE(WaitForCalls(2));
    VARIANT value = TVariant::I4(9).Detach();
    ASSERT_EQ(async->Write(1, h.data(), &value, 2, &id, &errors), S_OK);
    ASSERT_TRUE(WaitForCalls(3));
    EXPECT_EQ(sink->Calls[2].TransactionId, 2u);
    ASSERT_EQ(point->Unadvise(1), S_OK);
    // Refused at once, yet the synchronous read below needs no callback and finds the 9 from
    // transaction 2.
    EXPECT_EQ(async->Write(1, h.data(), &value, 3, &id, &errors), CONNECT_E_NOCONNECTION);
    TRead device = Read(OPC_DS_DEVICE, h);
    ASSERT_EQ(device.Result, S_OK);
    EXPECT_EQ(V_I4(&device.Values[0].get()), 9);
}
