// IOPCAsyncIO2 in process: requests are queued and run from the message loop, report to the data sink with the
// client's transaction id, can be cancelled by their id only while queued, and never run for a group given up.
#include <gtest/gtest.h>

#include <olectl.h>

#include "opcserver/OpcEngineServer_Task.h"
#include "opcserver/core/opc_error_codes.h"
#include "tests/opcserver/OpcEngineIOTestSupport.h"

using namespace opcserver;
using namespace opctest;
using platform::TComPtr;
using platform::TTaskMem;
using platform::TVariant;

namespace {

// Sends reads, writes and refreshes through a group's IOPCAsyncIO2 and checks what the data sink
// and the fake device saw after the message loop ran. A request passes its checks, gets an id and
// waits as a task; RunTasks carries it out, and the outcome shows in sink->Calls and
// itemServer->Writes. Tests act between the request and RunTasks, by cancelling, disconnecting or
// removing, to fix which of these still reach a queued task. SetUp adds the items before it
// connects the sink, and many tests rely on both.
class AsyncIO2Test : public IOTest {
protected:
    void SetUp() override {
        IOTest::SetUp();
        h = AddAll({{L"x.a"}, {L"x.b"}, {L"x.ro"}, {L"x.wo", FALSE}});
        Connect();
    }
    // The handles come by value and are gone when the helper returns, before RunTasks, so a task
    // that kept the caller's array would fail here.
    HRESULT Read(std::vector<OPCHANDLE> handles, DWORD transaction, DWORD* id) {
        HRESULT* errors = nullptr;
        HRESULT hr = async->Read(static_cast<DWORD>(handles.size()), handles.data(), transaction, id, &errors);
        EXPECT_EQ(errors, nullptr);  // without the option a success hands out no array
        CoTaskMemFree(errors);
        return hr;
    }
    // The VARIANTs are bitwise copies that own nothing. A temporary TVariant in the argument list
    // lives until the call is over, so the server has to copy the values before it returns.
    HRESULT Write(std::vector<OPCHANDLE> handles, std::vector<VARIANT> values, DWORD transaction, DWORD* id) {
        HRESULT* errors = nullptr;
        HRESULT hr =
            async->Write(static_cast<DWORD>(handles.size()), handles.data(), values.data(), transaction, id, &errors);
        CoTaskMemFree(errors);
        return hr;
    }
    TGroupImpl& Group() { return Impl(group.get()); }

    // Server handles in the order added; the client handles reported for them are 11, 12, 13 and
    // 14. x.ro refuses writes, x.wo refuses reads and starts inactive.
    std::vector<OPCHANDLE> h;
};

}  // namespace

TEST_F(AsyncIO2Test, ReadReportsEachItemAfterTheCallReturned) {
    DWORD id = 0;
    // An unknown handle does not stop the request. It keeps its place in the answer, with client
    // handle 0 and its own error.
    ASSERT_EQ(Read({h[0], 0xBAD, h[1], h[3]}, 77, &id), S_OK);
    EXPECT_NE(id, 0u);
    EXPECT_TRUE(sink->Calls.empty());
    itemServer->Items["x.a"].Value = TVariant::I4(8);  // read when the task runs, from the device
    RunTasks();
    ASSERT_EQ(sink->Calls.size(), 1u);
    const TSinkCall& c = sink->Calls[0];
    EXPECT_EQ(c.Kind, TCallKind::ReadComplete);
    EXPECT_EQ(c.TransactionId, 77u);
    EXPECT_EQ(c.Group, 7u);
    // Two of the four entries failed, so the overall result is S_FALSE, not a failure code.
    EXPECT_EQ(c.MasterError, S_FALSE);
    EXPECT_EQ(c.MasterQuality, S_FALSE);
    EXPECT_EQ(c.Clients, (std::vector<OPCHANDLE>{11, 0, 12, 14}));
    EXPECT_EQ(c.Errors, (std::vector<HRESULT>{S_OK, OPC_E_INVALIDHANDLE, S_OK, OPC_E_BADRIGHTS}));
    EXPECT_EQ(V_I4(&c.Values[0].get()), 8);
    // Index 2 is x.b, which is read without error but with a quality other than good.
    EXPECT_EQ(c.Qualities[2], 0x08);
    // The id went stale when the task ran.
    EXPECT_EQ(async->Cancel2(id), E_FAIL);
}

TEST_F(AsyncIO2Test, WriteCopiesTheValuesAndReportsPerItem) {
    LONG referenced = 21;
    VARIANT byRef;
    VariantInit(&byRef);
    // The value is reached through a pointer to referenced, so a plain bitwise copy would see
    // later changes to that variable.
    V_VT(&byRef) = VT_I4 | VT_BYREF;
    V_I4REF(&byRef) = &referenced;
    // a reference to a reference: its copy fails
    VARIANT inner;
    VariantInit(&inner);
    V_VT(&inner) = VT_VARIANT | VT_BYREF;
    V_VARIANTREF(&inner) = &byRef;
    VARIANT bad;
    VariantInit(&bad);
    V_VT(&bad) = VT_VARIANT | VT_BYREF;
    V_VARIANTREF(&bad) = &inner;
    VARIANT empty;
    VariantInit(&empty);
    DWORD id = 0;
    {
        TVariant text = TVariant::Bstr(L"31");
        // Five writes with five fates: the text "31" becomes 31, byRef gives 21, bad cannot be
        // copied, empty has no usable type, and x.ro takes no writes. The call still answers S_OK,
        // because these failures belong to the single items.
        ASSERT_EQ(Write({h[0], h[3], h[0], h[0], h[2]}, {text.get(), byRef, bad, empty, TVariant::I4(1).get()}, 5, &id),
                  S_OK);
    }  // the client's string is gone before the task runs
    // Changed after the call; the 21 expected below shows that the value was fetched when the
    // request was made.
    referenced = 99;
    EXPECT_TRUE(itemServer->Writes.empty());
    RunTasks();
    // Two of the five values reach the device, in the order requested.
    ASSERT_EQ(itemServer->Writes.size(), 2u);
    EXPECT_EQ(V_I4(&itemServer->Writes[0].second.get()), 31);
    EXPECT_EQ(V_I4(&itemServer->Writes[1].second.get()), 21);
    ASSERT_EQ(sink->Calls.size(), 1u);
    const TSinkCall& c = sink->Calls[0];
    EXPECT_EQ(c.Kind, TCallKind::WriteComplete);
    EXPECT_EQ(c.TransactionId, 5u);
    EXPECT_EQ(c.MasterError, S_FALSE);
    // Entries follow the request, not the set of items: x.a was named three times, so 11 appears
    // three times.
    EXPECT_EQ(c.Clients, (std::vector<OPCHANDLE>{11, 14, 11, 11, 13}));
    ASSERT_EQ(c.Errors.size(), 5u);
    EXPECT_EQ(c.Errors[0], S_OK);
    EXPECT_EQ(c.Errors[1], S_OK);
    // The failed copy is reported in its own place and does not keep the later items from being
    // handled.
    EXPECT_TRUE(FAILED(c.Errors[2]));
    EXPECT_EQ(c.Errors[3], OPC_E_BADTYPE);
    EXPECT_EQ(c.Errors[4], OPC_E_BADRIGHTS);
}

TEST_F(AsyncIO2Test, CancelledTasksNeverRunAndStaleIdsCancelNothing) {
    TAdded otherGroup = Add(L"Other");
    TComPtr<IOPCAsyncIO2> otherAsync;
    otherGroup.Group.As(otherAsync);
    Connect(otherGroup.Group.get());
    DWORD first = 0, second = 0;
    ASSERT_EQ(Write({h[0]}, {TVariant::I4(1).get()}, 1, &first), S_OK);
    // The first cancel takes the task out; the second finds nothing under that id.
    EXPECT_EQ(async->Cancel2(first), S_OK);
    EXPECT_EQ(async->Cancel2(first), E_FAIL);
    RunTasks();
    EXPECT_TRUE(itemServer->Writes.empty());
    EXPECT_TRUE(sink->Calls.empty());  // no completion, and no OnCancelComplete either

    ASSERT_EQ(Read({h[0]}, 2, &second), S_OK);
    // A new request must not get the id just freed, or a client still holding the old id could
    // cancel the wrong task.
    EXPECT_NE(second, first);
    EXPECT_EQ(async->Cancel2(first), E_FAIL);
    // 0 is what a refused request hands out, so it must not match a task.
    EXPECT_EQ(async->Cancel2(0), E_FAIL);
    EXPECT_EQ(async->Cancel2(0xFFFFFFFF), E_FAIL);
    // another group's task is not this group's to cancel
    EXPECT_EQ(otherAsync->Cancel2(second), E_FAIL);
    DWORD refreshId = 0;
    // A refresh gets an id of the same kind as a read, and cancelling is bound to its group in the
    // same way.
    ASSERT_EQ(async->Refresh2(OPC_DS_CACHE, 3, &refreshId), S_OK);
    EXPECT_EQ(otherAsync->Cancel2(refreshId), E_FAIL);
    EXPECT_EQ(async->Cancel2(refreshId), S_OK);
    RunTasks();
    // Of the write, the read and the refresh, the read with transaction id 2 is the one left to
    // report.
    ASSERT_EQ(sink->Calls.size(), 1u);
    EXPECT_EQ(sink->Calls[0].TransactionId, 2u);
    EXPECT_EQ(async->Cancel2(second), E_FAIL);  // already run
}

TEST_F(AsyncIO2Test, RequestsAreCheckedBeforeAnythingIsQueued) {
    // Detach leaves a plain VARIANT for the test to own. A VT_I4 holds no memory, so no
    // VariantClear is needed.
    VARIANT value = TVariant::I4(1).Detach();
    DWORD id = 5;
    // The outputs start as a non-null pointer and 5, so the null and 0 checked below prove that a
    // refused call resets them.
    HRESULT* errors = reinterpret_cast<HRESULT*>(1);
    EXPECT_EQ(async->Read(0, h.data(), 1, &id, &errors), E_INVALIDARG);
    EXPECT_EQ(errors, nullptr);
    EXPECT_EQ(id, 0u);
    EXPECT_EQ(async->Read(1, nullptr, 1, &id, &errors), E_INVALIDARG);
    // With 4 bytes per entry this count needs 0x200000000 bytes, which wraps to 0 in 32 bits. It
    // must be refused before an array is sized or read, since h holds four handles.
    EXPECT_EQ(async->Read(0x80000000u, h.data(), 1, &id, &errors), E_OUTOFMEMORY);
    EXPECT_EQ(async->Read(1, h.data(), 1, nullptr, &errors), E_POINTER);
    EXPECT_EQ(async->Read(1, h.data(), 1, &id, nullptr), E_POINTER);
    EXPECT_EQ(async->Write(0, h.data(), &value, 1, &id, &errors), E_INVALIDARG);
    EXPECT_EQ(async->Write(1, h.data(), nullptr, 1, &id, &errors), E_INVALIDARG);
    EXPECT_EQ(async->Write(0x80000000u, h.data(), &value, 1, &id, &errors), E_OUTOFMEMORY);
    // The valid sources are 1 for the cache and 2 for the device; 0 and 3 are the values just
    // outside.
    for (OPCDATASOURCE source : {static_cast<OPCDATASOURCE>(0), static_cast<OPCDATASOURCE>(3)})
        EXPECT_EQ(async->Refresh2(source, 1, &id), E_INVALIDARG);
    EXPECT_EQ(async->Refresh2(OPC_DS_CACHE, 1, nullptr), E_POINTER);
    EXPECT_EQ(async->GetEnable(nullptr), E_POINTER);
    // Looks into the group itself: none of the refusals left a task waiting.
    EXPECT_TRUE(Group().PendingTasks.empty());

    // From here on the arguments are valid, and the missing sink is the reason for each refusal.
    Disconnect();
    // 7 is neither TRUE nor FALSE, so it shows that a failed GetEnable leaves the output as it
    // was.
    BOOL enabled = 7;
    EXPECT_EQ(async->Read(1, h.data(), 1, &id, &errors), CONNECT_E_NOCONNECTION);
    EXPECT_EQ(async->Write(1, h.data(), &value, 1, &id, &errors), CONNECT_E_NOCONNECTION);
    EXPECT_EQ(async->Refresh2(OPC_DS_CACHE, 1, &id), CONNECT_E_NOCONNECTION);
    EXPECT_EQ(async->SetEnable(FALSE), CONNECT_E_NOCONNECTION);
    EXPECT_EQ(async->GetEnable(&enabled), CONNECT_E_NOCONNECTION);
    EXPECT_EQ(enabled, 7);
    RunTasks();
    EXPECT_TRUE(sink->Calls.empty());
    EXPECT_TRUE(itemServer->Writes.empty());
}

TEST_F(AsyncIO2Test, RefreshOfTheActiveItemsOnly) {
    DWORD id = 9;
    BOOL inactive = FALSE, active = TRUE;
    // With the group inactive a refresh is refused, although three of its items are active.
    ASSERT_EQ(group->SetState(nullptr, nullptr, &inactive, nullptr, nullptr, nullptr, nullptr), S_OK);
    EXPECT_EQ(async->Refresh2(OPC_DS_CACHE, 1, &id), E_FAIL);
    EXPECT_EQ(id, 0u);
    ASSERT_EQ(group->SetState(nullptr, nullptr, &active, nullptr, nullptr, nullptr, nullptr), S_OK);
    // Now the group is active and its items are not: these three are switched off, and x.wo was
    // added inactive. A refresh with nothing to send fails at once and queues no empty task.
    PerHandle(3, [&](HRESULT** e) { return mgt->SetActiveState(3, h.data(), FALSE, e); });
    EXPECT_EQ(async->Refresh2(OPC_DS_DEVICE, 1, &id), E_FAIL);
    EXPECT_EQ(id, 0u);
    EXPECT_TRUE(Group().PendingTasks.empty());

    PerHandle(3, [&](HRESULT** e) { return mgt->SetActiveState(3, h.data(), TRUE, e); });
    // SetEnable gates only the tick's deliveries
    ASSERT_EQ(async->SetEnable(FALSE), S_OK);
    BOOL enabled = TRUE;
    ASSERT_EQ(async->GetEnable(&enabled), S_OK);
    EXPECT_EQ(enabled, FALSE);
    // Accepted although the callback is disabled, and delivered below.
    ASSERT_EQ(async->Refresh2(OPC_DS_CACHE, 44, &id), S_OK);
    // removed between the request and its run: left out
    PerHandle(1, [&](HRESULT** e) { return mgt->RemoveItems(1, &h[2], e); });
    RunTasks();
    ASSERT_EQ(sink->Calls.size(), 1u);
    const TSinkCall& c = sink->Calls[0];
    EXPECT_EQ(c.Kind, TCallKind::DataChange);
    EXPECT_EQ(c.TransactionId, 44u);
    // S_FALSE comes from x.b, whose quality is not good; reading gave no error, so MasterError
    // stays S_OK.
    EXPECT_EQ(c.MasterQuality, S_FALSE);
    EXPECT_EQ(c.MasterError, S_OK);
    // x.ro was removed and x.wo is inactive, which leaves x.a and x.b.
    EXPECT_EQ(c.Clients, (std::vector<OPCHANDLE>{11, 12}));
}

TEST_F(AsyncIO2Test, AGroupGivenUpRunsNoneOfItsTasks) {
    DWORD id = 0;
    ASSERT_EQ(Read({h[0]}, 1, &id), S_OK);
    ASSERT_EQ(Write({h[0]}, {TVariant::I4(3).get()}, 2, &id), S_OK);
    // removed while the client holds it: its tasks still run
    ASSERT_EQ(server->RemoveGroup(groupHandle, FALSE), OPC_S_INUSE);
    RunTasks();
    EXPECT_EQ(sink->Calls.size(), 2u);
    EXPECT_EQ(itemServer->Writes.size(), 1u);
    // Kept aside because the refused Read that follows writes to id.
    DWORD ran = id;
    // The removed group takes no new requests, even though those already queued were carried out.
    EXPECT_EQ(Read({h[0]}, 1, &id), E_FAIL);
    EXPECT_EQ(async->Cancel2(ran), E_FAIL);

    TAdded other = Add(L"Forced");
    TComPtr<IOPCAsyncIO2> otherAsync;
    other.Group.As(otherAsync);
    Connect(other.Group.get());
    std::vector<OPCHANDLE> oh = [&] {
        TAddItemsResult r = AddItems(ItemMgt(other.Group.get()).get(), {{L"x.a"}});
        return std::vector<OPCHANDLE>{r.Items[0].hServer};
    }();
    HRESULT* errors = nullptr;
    VARIANT value = TVariant::I4(4).Detach();
    ASSERT_EQ(otherAsync->Write(1, oh.data(), &value, 3, &id, &errors), S_OK);
    // Forced removal, unlike the removal above, drops the queued write at once, so its id can no
    // longer be cancelled.
    ASSERT_EQ(server->RemoveGroup(other.Handle, TRUE), S_OK);
    EXPECT_EQ(otherAsync->Cancel2(id), E_FAIL);
    RunTasks();
    EXPECT_TRUE(sink->Calls.empty());
    // Still the one write from the first half; the value 4 never arrived.
    EXPECT_EQ(itemServer->Writes.size(), 1u);
}

TEST_F(AsyncIO2Test, ARefusedPostHandsOutNoIdAndLeavesNoTask) {
    // Without the engine window a task cannot be posted, so each request fails after its arguments
    // have passed the checks.
    DestroyWindow(itemServer->EngineWindow());
    DWORD id = 5;
    VARIANT value = TVariant::I4(1).Detach();
    HRESULT* errors = nullptr;
    // With this option a success would hand out an error array, so the null pointers below show
    // that the failure path gives none away.
    itemServer->Options = OptionBit(AsyncErrorArray);
    EXPECT_EQ(async->Read(1, h.data(), 1, &id, &errors), E_FAIL);
    EXPECT_EQ(id, 0u);
    EXPECT_EQ(errors, nullptr);
    EXPECT_EQ(async->Write(1, h.data(), &value, 1, &id, &errors), E_FAIL);
    EXPECT_EQ(errors, nullptr);
    EXPECT_EQ(async->Refresh2(OPC_DS_CACHE, 1, &id), E_FAIL);
    EXPECT_EQ(id, 0u);
    // The refused task must be gone from both places that track it, the group's own list and
    // LiveTasks; an entry left in either would never be run.
    EXPECT_TRUE(Group().PendingTasks.empty());
    EXPECT_TRUE(LiveTasks.TakeAll().empty());
}

TEST_F(AsyncIO2Test, WithTheOptionASuccessHandsOutZeros) {
    itemServer->Options = OptionBit(AsyncErrorArray);
    DWORD id = 0;
    HRESULT* errors = nullptr;
    ASSERT_EQ(async->Read(2, h.data(), 1, &id, &errors), S_OK);
    // The array holds one entry per requested handle, and the caller frees it.
    ASSERT_NE(errors, nullptr);
    EXPECT_EQ(errors[0], S_OK);
    EXPECT_EQ(errors[1], S_OK);
    CoTaskMemFree(errors);
    RunTasks();
}

TEST_F(AsyncIO2Test, CallsIntoTheServerWhileACompletionIsOut) {
    DWORD first = 0, second = 0;
    ASSERT_EQ(Read({h[0], h[1]}, 1, &first), S_OK);
    ASSERT_EQ(Read({h[0]}, 2, &second), S_OK);
    sink->During = [&](const TSinkCall& call) {
        // The steps below are for the first completion. Run again, they would call through
        // pointers that are already reset.
        if (call.TransactionId != 1) return;
        // the client lets go of the group and its items, and asks for more, while the first completion is out
        DWORD more = 0;
        HRESULT* errors = nullptr;
        // Queued from inside a callback. It is accepted but never reports, because the group is
        // removed before its turn.
        EXPECT_EQ(async->Read(1, h.data(), 3, &more, &errors), S_OK);
        // The second read is still waiting while the first reports, so it can be cancelled from
        // here.
        EXPECT_EQ(async->Cancel2(second), S_OK);
        // These are the very items being reported; the running task must not depend on them after
        // this point.
        PerHandle(2, [&](HRESULT** e) { return mgt->RemoveItems(2, h.data(), e); });
        async.Reset();
        sync.Reset();
        mgt.Reset();
        group.Reset();
        // Forced, and with the test's group pointers already let go, so the running task has to
        // keep alive whatever it still needs after the callback.
        EXPECT_EQ(server->RemoveGroup(groupHandle, TRUE), S_OK);
    };
    RunTasks();
    // The second read was cancelled and the third went with the group.
    ASSERT_EQ(sink->Calls.size(), 1u);
    EXPECT_EQ(sink->Calls[0].Clients, (std::vector<OPCHANDLE>{11, 12}));
    EXPECT_EQ(itemServer->WindowExceptions, 0);
    // The handle was given up inside the callback and no longer names a group.
    EXPECT_EQ(server->RemoveGroup(groupHandle, TRUE), E_INVALIDARG);
}

TEST_F(AsyncIO2Test, ACallbackThatFailsEndsOnlyItsOwnTask) {
    DWORD id = 0;
    sink->Answer = E_FAIL;  // the client's own answer is not examined
    ASSERT_EQ(Read({h[0]}, 1, &id), S_OK);
    RunTasks();
    EXPECT_TRUE(itemServer->FailedCallbacks.empty());
    sink->Answer = RPC_E_DISCONNECTED;  // the sink is gone: it is dropped, the other tasks still run
    ASSERT_EQ(Read({h[0]}, 2, &id), S_OK);
    ASSERT_EQ(Write({h[0]}, {TVariant::I4(2).get()}, 3, &id), S_OK);
    RunTasks();
    // One failure for two tasks: the read met the dead sink, and after that the write had no sink
    // left to call.
    EXPECT_EQ(itemServer->FailedCallbacks, (std::vector<DWORD>{1}));
    // The two calls are the reads with ids 1 and 2; the write is carried out without a completion.
    EXPECT_EQ(sink->Calls.size(), 2u);
    ASSERT_EQ(itemServer->Writes.size(), 1u);
    EXPECT_EQ(V_I4(&itemServer->Writes[0].second.get()), 2);
}

TEST_F(AsyncIO2Test, ASinkLetGoAfterTheRequestHearsNothingButTheWriteIsDone) {
    DWORD id = 0;
    ASSERT_EQ(Write({h[0]}, {TVariant::I4(6).get()}, 1, &id), S_OK);
    ASSERT_EQ(Read({h[0]}, 2, &id), S_OK);
    // Disconnecting is not cancelling: both tasks stay queued, and the write still reaches the
    // device.
    Disconnect();
    RunTasks();
    EXPECT_TRUE(sink->Calls.empty());
    ASSERT_EQ(itemServer->Writes.size(), 1u);
    EXPECT_EQ(V_I4(&itemServer->Writes[0].second.get()), 6);
}

TEST_F(AsyncIO2Test, SetEnableGatesOnlyTheTick) {
    ASSERT_EQ(async->SetEnable(FALSE), S_OK);
    Group().TimerTick();  // a tick with nothing to tell, disabled or not
    DWORD id = 0;
    ASSERT_EQ(Read({h[0]}, 1, &id), S_OK);
    ASSERT_EQ(Write({h[0]}, {TVariant::I4(2).get()}, 2, &id), S_OK);
    ASSERT_EQ(async->Refresh2(OPC_DS_DEVICE, 3, &id), S_OK);
    RunTasks();
    // All three requests report while the callback is disabled, in the order they were made.
    ASSERT_EQ(sink->Calls.size(), 3u);
    EXPECT_EQ(sink->Calls[0].Kind, TCallKind::ReadComplete);
    EXPECT_EQ(sink->Calls[1].Kind, TCallKind::WriteComplete);
    EXPECT_EQ(sink->Calls[2].TransactionId, 3u);
    ASSERT_EQ(async->SetEnable(TRUE), S_OK);
    // One value changes, so the tick reports x.a alone.
    itemServer->Items["x.a"].Value = TVariant::I4(50);
    Group().TimerTick();
    ASSERT_EQ(sink->Calls.size(), 4u);
    EXPECT_EQ(sink->Calls[3].Kind, TCallKind::DataChange);
    // 0 marks data that answers no request.
    EXPECT_EQ(sink->Calls[3].TransactionId, 0u);
    EXPECT_EQ(sink->Calls[3].Clients, (std::vector<OPCHANDLE>{11}));
}

TEST_F(AsyncIO2Test, QueuedTasksGoWithTheItemServer) {
    DWORD id = 0;
    ASSERT_EQ(Read({h[0]}, 1, &id), S_OK);
    // The test lets go of its pointers to the group while the read is still queued.
    async.Reset();
    sync.Reset();
    mgt.Reset();
    group.Reset();
    ReleaseInterfaces();
    // the group went with its server object; its task waits, cancelled, for a message that now never comes
    EXPECT_NE(LiveTasks.Find(id), nullptr);
    // Destroying the item server has to clear out tasks whose message was never handled, or the
    // entry would stay in LiveTasks after its server.
    itemServer.reset();
    EXPECT_EQ(LiveTasks.Find(id), nullptr);
    EXPECT_TRUE(sink->Calls.empty());
}
