// A subscribed client killed beside one that keeps working, against the items host: opcwatch in a process of its
// own is the one killed. Wine tells the server nothing of the death by itself; the server learns it from the next
// callback into the dead process, which fails, and lets go of that client's server object and groups then. A live
// client that frees one sink loses only that group's connection (a data stream's sink, not even that), and one that
// lets go of a group while its server object goes costs the server nothing.
#include <windows.h>

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "OpcEngineDa.h"
#include "platform/win/com_ptr.h"
#include "platform/win/task_mem.h"
#include "platform/win/variant.h"
#include "tests/opcserver/OpcClientGroup.h"
#include "tests/opcserver/OpcDataCallbackSink.h"
#include "tests/opcserver/OpcStreamSink.h"
#include "tests/support/child_process.h"
#include "tests/support/com_test_fixture.h"
#include "tests/support/log_files.h"
#include "tests/support/opc_client.h"
#include "tests/support/opcitems_host_ids.h"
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
        watcher.End();
        if (point && cookie) point->Unadvise(cookie);
        point.Reset();
        sync.Reset();
        mgt.Reset();
        server.Reset();
        if (!opcclient::WaitUntilNoProcess(OPC_ITEMS_HOST_EXE, 20000)) {
            ADD_FAILURE() << "the server still runs 20 s after its last live client let go";
            if (DWORD pid = opcclient::ProcessIdOf(OPC_ITEMS_HOST_EXE)) testsupport::TChildProcess::Open(pid).End();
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
        if (hr == S_OK) current = v;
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
    testsupport::TChildProcess watcher;
    TComPtr<IOPCServer> server;
    TComPtr<IOPCItemMgt> mgt;
    TComPtr<IOPCSyncIO> sync;
    TComPtr<IConnectionPoint> point;
    DWORD cookie = 0;
    OPCHANDLE value = 0, clientCount = 0;
    TComPtr<opctest::TDataCallbackSink> sink{new opctest::TDataCallbackSink};
    LONG current = 7;  // the value the item holds
};

// Runs a step at its end, when the last reference to it goes.
class TLastReleaseSink : public opctest::TDataCallbackSink {
public:
    explicit TLastReleaseSink(std::function<void()> atEnd) : atEnd_(std::move(atEnd)) {}
    ~TLastReleaseSink() override { atEnd_(); }

private:
    std::function<void()> atEnd_;
};

HRESULT AsyncRead(opctest::TClientGroup& group) {
    TComPtr<IOPCAsyncIO2> io;
    HRESULT hr = group.Items.As(io);
    if (FAILED(hr)) return hr;
    DWORD cancel = 0;
    HRESULT* errors = nullptr;
    hr = io->Read(1, &group.Item, 5, &cancel, &errors);
    TTaskMem<HRESULT> errorsOwner(errors);
    return hr;
}

HRESULT AsyncWrite(opctest::TClientGroup& group, LONG v) {
    TComPtr<IOPCAsyncIO2> io;
    HRESULT hr = group.Items.As(io);
    if (FAILED(hr)) return hr;
    VARIANT written;
    V_VT(&written) = VT_I4;
    V_I4(&written) = v;
    DWORD cancel = 0;
    HRESULT* errors = nullptr;
    hr = io->Write(1, &group.Item, &written, 6, &cancel, &errors);
    TTaskMem<HRESULT> errorsOwner(errors);
    return hr;
}

}  // namespace

TEST_F(ClientDeath, AKilledSubscriberGoesAtItsFirstFailedCallbackWhileTheOtherClientKeepsWorking) {
    ASSERT_TRUE(PumpUntil([&] { return Received(7); }, 10000));
    EXPECT_EQ(ClientCount(), 1);
    StartWatcher();
    // the answer to its subscription: nothing more is called back after it
    ASSERT_TRUE(PumpUntil([&] { return Count(WatcherOutput(), "Dev.Cerpadlo = 7 ") == 1; }, 20000)) << WatcherOutput();
    EXPECT_EQ(ClientCount(), 2);

    ASSERT_TRUE(watcher.Kill(9));
    ASSERT_TRUE(watcher.Wait(10000));
    watcher.End();
    // nothing changes, nothing is called back: the dead client's objects stay, as Wine tells the server nothing
    EXPECT_FALSE(PumpUntil([&] { return ClientCount() != 2; }, 500));

    // the change goes to both groups; the callback into the dead process fails and its server object goes
    ASSERT_EQ(Write(11), S_OK);
    EXPECT_TRUE(PumpUntil([&] { return Received(11); }, 10000));
    EXPECT_TRUE(PumpUntil([&] { return ClientCount() == 1; }, 10000));
    ASSERT_EQ(Write(12), S_OK);
    EXPECT_TRUE(PumpUntil([&] { return Received(12); }, 10000));
}

// The client frees the sink of one of its groups without unadvising it: its object is disconnected while the server
// still holds a proxy to it, so the next callback of each kind answers that this object is gone. The server drops
// that group's connection alone: the group takes a new sink, and the client's other group and its server object
// go on as before.
TEST_F(ClientDeath, AFreedSinkCostsOnlyItsOwnGroupsConnection) {
    struct TCase {
        const char* Callback;
        std::function<HRESULT(opctest::TClientGroup&)> Trigger;
    };
    const TCase cases[] = {
        {"data change", [&](opctest::TClientGroup&) { return Write(current + 1); }},
        {"read completion", [&](opctest::TClientGroup& g) { return AsyncRead(g); }},
        // the value it already has, so that no data change comes first
        {"write completion", [&](opctest::TClientGroup& g) { return AsyncWrite(g, current); }},
    };
    ASSERT_TRUE(PumpUntil([&] { return Received(7); }, 10000));
    LONG check = 100;
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Callback);
        opctest::TClientGroup other;
        ASSERT_EQ(other.Add(server.get(), L"C", 50, 2), S_OK);
        TComPtr<opctest::TDataCallbackSink> freed{new opctest::TDataCallbackSink};
        ASSERT_EQ(other.Advise(freed.get()), S_OK);
        ASSERT_EQ(other.AddItem(OPC_ITEMS_READ_WRITE), S_OK);
        ASSERT_TRUE(PumpUntil([&] { return !freed->Deliveries.empty(); }, 10000));  // the one report until a change
        ASSERT_EQ(CoDisconnectObject(static_cast<IOPCDataCallback*>(freed.get()), 0), S_OK);

        ASSERT_EQ(c.Trigger(other), S_OK);
        TComPtr<opctest::TDataCallbackSink> next{new opctest::TDataCallbackSink};
        HRESULT advised = E_FAIL;
        EXPECT_TRUE(PumpUntil([&] { return (advised = other.Advise(next.get())) == S_OK; }, 10000))
            << std::hex << advised;
        EXPECT_TRUE(PumpUntil([&] { return !next->Deliveries.empty(); }, 10000));

        EXPECT_EQ(ClientCount(), 1);
        ASSERT_EQ(Write(++check), S_OK);
        EXPECT_TRUE(PumpUntil([&] { return Received(check); }, 10000));
        other.Release();
        EXPECT_EQ(server->RemoveGroup(other.Handle, TRUE), S_OK);
    }
}

// The same for an advise sink of the data streams: its calls return nothing, so the server never learns that it is
// gone. The sink stays advised until the client unadvises it, and costs the client nothing.
TEST_F(ClientDeath, AFreedStreamSinkStaysAdvisedAndCostsTheClientNothing) {
    ASSERT_TRUE(PumpUntil([&] { return Received(7); }, 10000));
    opctest::TClientGroup other;
    ASSERT_EQ(other.Add(server.get(), L"C", 50, 2), S_OK);
    TComPtr<IDataObject> data;
    ASSERT_EQ(other.Items.As(data), S_OK);
    FORMATETC format = {static_cast<CLIPFORMAT>(RegisterClipboardFormatW(L"OPCSTMFORMATDATA")), nullptr,
                        DVASPECT_CONTENT, -1, TYMED_HGLOBAL};
    TComPtr<opctest::TStreamSink> freed{new opctest::TStreamSink};
    DWORD connection = 0;
    ASSERT_EQ(data->DAdvise(&format, 0, freed.get(), &connection), S_OK);
    ASSERT_EQ(other.AddItem(OPC_ITEMS_READ_WRITE), S_OK);
    ASSERT_TRUE(PumpUntil([&] { return !freed->Calls.empty(); }, 10000));
    ASSERT_EQ(CoDisconnectObject(static_cast<IAdviseSink*>(freed.get()), 0), S_OK);

    for (LONG v : {41, 42}) {
        ASSERT_EQ(Write(v), S_OK);
        EXPECT_TRUE(PumpUntil([&] { return Received(v); }, 10000)) << v;
    }
    EXPECT_EQ(ClientCount(), 1);
    EXPECT_EQ(data->DUnadvise(connection), S_OK);
}

// A server object that goes lets go of its groups' sinks: calls out of the server, during which it serves the
// client's calls. Here the sink of a listed group, at its end, lets go of the client's last reference to a removed
// group of the same server object. The server gives up both groups once, goes on serving the other client and ends
// at that client's last release (the fixture's end waits for it).
TEST_F(ClientDeath, AGroupLetGoOfWhileItsServerObjectGoesIsGivenUpOnce) {
    // in this order, so that the server object goes first, while all that the sink's end uses still stands
    opctest::TClientGroup listed, removed;
    bool sinkEnded = false;
    TComPtr<IOPCServer> ending;
    ASSERT_EQ(opcclient::CreateLocalServer(OPC_ITEMS_PROGID, ending), S_OK);
    EXPECT_EQ(ClientCount(), 2);
    ASSERT_EQ(removed.Add(ending.get(), L"Removed", 1000, 2), S_OK);
    EXPECT_EQ(ending->RemoveGroup(removed.Handle, FALSE), OPC_S_INUSE);
    ASSERT_EQ(listed.Add(ending.get(), L"Listed", 1000, 1), S_OK);
    {
        TComPtr<opctest::TDataCallbackSink> lastOut{new TLastReleaseSink([&] {
            sinkEnded = true;
            removed.Release();
        })};
        ASSERT_EQ(listed.Advise(lastOut.get()), S_OK);
        ASSERT_EQ(listed.AddItem(OPC_ITEMS_READ_WRITE), S_OK);
        ASSERT_TRUE(PumpUntil([&] { return !lastOut->Deliveries.empty(); }, 10000));
    }
    // only the server holds the sink now, and nothing of the listed group is held
    listed.Cookie = 0;
    listed.Release();
    EXPECT_FALSE(sinkEnded);

    ending.Reset();
    EXPECT_TRUE(sinkEnded);
    EXPECT_FALSE(removed.Items);
    EXPECT_EQ(ClientCount(), 1);
    ASSERT_EQ(Write(31), S_OK);
    EXPECT_TRUE(PumpUntil([&] { return Received(31); }, 10000));
}
