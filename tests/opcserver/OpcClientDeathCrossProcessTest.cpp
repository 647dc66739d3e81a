// A subscribed client killed beside one that keeps working, against the items host: opcwatch in a process of its
// own is the one killed. Wine tells the server nothing of the death by itself; the server learns it from the next
// callback into the dead process, which fails, and lets go of that client's server object and groups then.
#include <windows.h>

#include <gtest/gtest.h>

#include <string>

#include "OpcEngineDa.h"
#include "com_test_fixture.h"
#include "opc_client.h"
#include "platform/win/com_ptr.h"
#include "platform/win/handle.h"
#include "platform/win/task_mem.h"
#include "platform/win/variant.h"
#include "tests/opcserver/OpcDataCallbackSink.h"
#include "tests/opcserver/opcitems_host_ids.h"
#include "tests/support/log_files.h"
#include "tests/support/output_file_process.h"
#include "tests/support/pump_until.h"
#include "tests/support/temp_folder.h"

using platform::TComPtr;
using platform::TTaskMem;
using testsupport::PumpUntil;

namespace {

constexpr OPCHANDLE kValueClient = 1;

size_t Count(const std::string& text, const std::string& part) {
    size_t n = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
    return n;
}

class ClientDeath : public opcclient::TComTest {
protected:
    void SetUp() override {
        ASSERT_EQ(opcclient::RunProgram(opcclient::SiblingPath(OPC_ITEMS_HOST_EXE), L"/RegServer"), 0);
        ASSERT_EQ(opcclient::CreateLocalServer(OPC_ITEMS_PROGID, server), S_OK);
        OPCHANDLE group = 0;
        DWORD rate = 0;
        ASSERT_EQ(server->AddGroup(L"B", TRUE, 50, 1, nullptr, nullptr, 0x409, &group, &rate, IID_IOPCItemMgt,
                                   reinterpret_cast<IUnknown**>(mgt.Out())),
                  S_OK);
        // the count is read from the device when asked; only the value is subscribed
        std::wstring ids[] = {OPC_ITEMS_READ_WRITE, OPC_ITEMS_CLIENT_COUNT};
        OPCITEMDEF defs[2] = {};
        for (int i = 0; i < 2; ++i) {
            defs[i].szItemID = &ids[i][0];
            defs[i].bActive = i == 0;
            defs[i].hClient = kValueClient + i;
        }
        OPCITEMRESULT* results = nullptr;
        HRESULT* errors = nullptr;
        ASSERT_EQ(mgt->AddItems(2, defs, &results, &errors), S_OK);
        TTaskMem<OPCITEMRESULT> resultsOwner(results);
        TTaskMem<HRESULT> errorsOwner(errors);
        value = results[0].hServer;
        clientCount = results[1].hServer;
        ASSERT_EQ(mgt.As(sync), S_OK);
        TComPtr<IConnectionPointContainer> container;
        ASSERT_EQ(mgt.As(container), S_OK);
        ASSERT_EQ(container->FindConnectionPoint(IID_IOPCDataCallback, point.Out()), S_OK);
        ASSERT_EQ(point->Advise(static_cast<IOPCDataCallback*>(sink.get()), &cookie), S_OK);
    }
    // The server must still end at the last release of the client that is left.
    void TearDown() override {
        if (watcher) TerminateProcess(watcher.get(), 1);
        if (point && cookie) point->Unadvise(cookie);
        point.Reset();
        sync.Reset();
        mgt.Reset();
        server.Reset();
        if (!opcclient::WaitUntilNoProcess(OPC_ITEMS_HOST_EXE, 20000)) {
            ADD_FAILURE() << "the server still runs 20 s after its last live client let go";
            if (DWORD pid = opcclient::ProcessIdOf(OPC_ITEMS_HOST_EXE)) {
                platform::THandle process(OpenProcess(PROCESS_TERMINATE, FALSE, pid));
                if (process) TerminateProcess(process.get(), 1);
            }
        }
    }

    // opcwatch subscribed to the value at 50 ms, its output in a file.
    void StartWatcher() {
        watcher = testsupport::StartWithOutputFile(
            L"\"" OPCWATCH_EXE L"\" --progid " OPC_ITEMS_PROGID L" --rate 50 " OPC_ITEMS_READ_WRITE, outputFile);
        ASSERT_TRUE(watcher);
    }
    std::string WatcherOutput() const { return testsupport::ReadFileBytes(outputFile); }
    // The engine's count of server objects; -1 when the read fails.
    LONG ClientCount() {
        OPCITEMSTATE* states = nullptr;
        HRESULT* errors = nullptr;
        if (sync->Read(OPC_DS_DEVICE, 1, &clientCount, &states, &errors) != S_OK) return -1;
        TTaskMem<OPCITEMSTATE> statesOwner(states);
        TTaskMem<HRESULT> errorsOwner(errors);
        LONG count = V_VT(&states[0].vDataValue) == VT_I4 ? V_I4(&states[0].vDataValue) : -1;
        VariantClear(&states[0].vDataValue);
        return count;
    }
    HRESULT Write(LONG v) {
        VARIANT written;
        V_VT(&written) = VT_I4;
        V_I4(&written) = v;
        HRESULT* errors = nullptr;
        HRESULT hr = sync->Write(1, &value, &written, &errors);
        TTaskMem<HRESULT> errorsOwner(errors);
        return hr;
    }
    bool Received(LONG v) const {
        for (const opctest::TDelivery& d : sink->Deliveries)
            for (const opctest::TChangeEntry& e : d.Entries)
                if (e.Client == kValueClient && V_VT(&e.Value.get()) == VT_I4 && V_I4(&e.Value.get()) == v) return true;
        return false;
    }

    testsupport::TTempFolder folder;
    const std::string outputFile = folder.Path() + "watch.txt";
    platform::THandle watcher;
    TComPtr<IOPCServer> server;
    TComPtr<IOPCItemMgt> mgt;
    TComPtr<IOPCSyncIO> sync;
    TComPtr<IConnectionPoint> point;
    DWORD cookie = 0;
    OPCHANDLE value = 0, clientCount = 0;
    TComPtr<opctest::TDataCallbackSink> sink{new opctest::TDataCallbackSink};
};

}  // namespace

TEST_F(ClientDeath, AKilledSubscriberGoesAtItsFirstFailedCallbackWhileTheOtherClientKeepsWorking) {
    ASSERT_TRUE(PumpUntil([&] { return Received(7); }, 10000));
    EXPECT_EQ(ClientCount(), 1);
    StartWatcher();
    // the answer to its subscription: nothing more is called back after it
    ASSERT_TRUE(PumpUntil([&] { return Count(WatcherOutput(), "Dev.Cerpadlo = 7 ") == 1; }, 20000)) << WatcherOutput();
    EXPECT_EQ(ClientCount(), 2);

    ASSERT_TRUE(TerminateProcess(watcher.get(), 9));
    ASSERT_EQ(WaitForSingleObject(watcher.get(), 10000), WAIT_OBJECT_0);
    watcher.reset();
    // nothing changes, nothing is called back: the dead client's objects stay, as Wine tells the server nothing
    EXPECT_FALSE(PumpUntil([&] { return ClientCount() != 2; }, 500));

    // the change goes to both groups; the callback into the dead process fails and its server object goes
    ASSERT_EQ(Write(11), S_OK);
    EXPECT_TRUE(PumpUntil([&] { return Received(11); }, 10000));
    EXPECT_TRUE(PumpUntil([&] { return ClientCount() == 1; }, 10000));
    ASSERT_EQ(Write(12), S_OK);
    EXPECT_TRUE(PumpUntil([&] { return Received(12); }, 10000));
}
