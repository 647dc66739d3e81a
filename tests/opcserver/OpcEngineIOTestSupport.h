#pragma once
// A group with items of every kind of access and a connected data sink, for the reads, writes and tasks in process.
#include <windows.h>

#include <vector>

#include "opcserver/OpcEngineServer_Group.h"
#include "platform/win/com_ptr.h"
#include "tests/opcserver/OpcEngineDataSink.h"
#include "tests/opcserver/OpcEngineGroupTestSupport.h"
#include "tests/support/message_pump.h"

namespace opctest {

class IOTest : public GroupTest {
protected:
    void SetUp() override {
        GroupTest::SetUp();
        itemServer->AddTableItem("x.a", platform::TVariant::I4(5));
        itemServer->AddTableItem("x.b", platform::TVariant::R8(2.5)).Quality = 0x08;
        itemServer->AddTableItem("x.ro", platform::TVariant::I4(1), opcserver::kAccessReadable);
        itemServer->AddTableItem("x.wo", platform::TVariant::I4(2), opcserver::kAccessWriteable);
        TAdded added = Add(L"G");
        group = added.Group;
        groupHandle = added.Handle;
        mgt = ItemMgt(group.get());
        group.As(sync);
        group.As(async);
        sink = platform::TComPtr<TDataSink>(new TDataSink);
    }
    void TearDown() override {
        // engine objects go before the item server, as at the program's end
        async.Reset();
        sync.Reset();
        mgt.Reset();
        group.Reset();
        GroupTest::TearDown();
    }
    // The items' server handles; client handles count from 11.
    std::vector<OPCHANDLE> AddAll(const std::vector<TItemEntry>& entries) {
        std::vector<TItemEntry> numbered = entries;
        for (size_t i = 0; i < numbered.size(); ++i)
            if (!numbered[i].Client) numbered[i].Client = static_cast<OPCHANDLE>(11 + i);
        TAddItemsResult r = AddItems(mgt.get(), numbered);
        std::vector<OPCHANDLE> handles;
        for (const OPCITEMRESULT& item : r.Items) handles.push_back(item.hServer);
        return handles;
    }
    // The sink advised on the group (this test's group when none is named); the refresh that a new sink gets has
    // run and is forgotten.
    void Connect(IUnknown* target = nullptr) {
        platform::TComPtr<IConnectionPointContainer> container;
        ASSERT_EQ((target ? target : group.get())->QueryInterface(IID_IConnectionPointContainer, container.OutVoid()),
                  S_OK);
        platform::TComPtr<IConnectionPoint> point;
        ASSERT_EQ(container->FindConnectionPoint(IID_IOPCDataCallback, point.Out()), S_OK);
        DWORD cookie = 0;
        ASSERT_EQ(point->Advise(sink.get(), &cookie), S_OK);
        RunTasks();
        sink->Calls.clear();
    }
    void Disconnect() {
        platform::TComPtr<IConnectionPointContainer> container;
        ASSERT_EQ(group.As(container), S_OK);
        platform::TComPtr<IConnectionPoint> point;
        ASSERT_EQ(container->FindConnectionPoint(IID_IOPCDataCallback, point.Out()), S_OK);
        ASSERT_EQ(point->Unadvise(1), S_OK);
    }
    // Runs what the engine window has queued.
    void RunTasks() { testsupport::PumpMessages(); }

    platform::TComPtr<IOPCGroupStateMgt> group;
    OPCHANDLE groupHandle = 0;
    platform::TComPtr<IOPCItemMgt> mgt;
    platform::TComPtr<IOPCSyncIO> sync;
    platform::TComPtr<IOPCAsyncIO2> async;
    platform::TComPtr<TDataSink> sink;
};

}  // namespace opctest
