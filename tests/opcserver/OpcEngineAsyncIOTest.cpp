// IOPCAsyncIO in process: requests are checked and queued, run from the message loop, and answer through the advise
// sinks of the group's data object with streams laid out byte for byte; the transaction id is the task's identity.
#include <gtest/gtest.h>

#include <olectl.h>

#include "opcserver/core/OpcEngineTypes.h"
#include "opcserver/core/opc_error_codes.h"
#include "opcserver/server_registration.h"
#include "tests/opcserver/OpcEngineIOTestSupport.h"
#include "tests/opcserver/OpcStreamSink.h"
#include "tests/support/byte_layout.h"

using namespace opcserver;
using namespace opctest;
using platform::TComPtr;
using platform::TVariant;
using testsupport::TByteLayout;

namespace {

using TBytes = std::vector<std::uint8_t>;

// The VARIANT's reserved words and upper data word hold whatever the server's memory held; they are cleared on
// both sides of a comparison.
TBytes Masked(TBytes bytes, const std::vector<std::uint32_t>& valueOffsets) {
    // Each offset is the start of a 16-byte VARIANT: bytes 0 to 1 hold the type, 2 to 7 the
    // reserved words, 8 to 11 the data used here and 12 to 15 the upper half.
    for (std::uint32_t off : valueOffsets) {
        // An offset that does not fit is skipped, so a stream that is too short fails the
        // comparison instead of being written past its end.
        if (off + 16 > bytes.size()) continue;
        std::fill(bytes.begin() + off + 2, bytes.begin() + off + 8, 0);
        std::fill(bytes.begin() + off + 12, bytes.begin() + off + 16, 0);
    }
    return bytes;
}

// A 16-byte VARIANT of a type whose data is 4 bytes.
TByteLayout& Variant4(TByteLayout& b, VARTYPE vt, std::uint32_t data) { return b.U16(vt).Zeros(6).U32(data).Zeros(4); }

// Gives each test a group with four items, its IOPCAsyncIO and data object, and three stream
// sinks. A test calls Advise for the connections it wants, makes its requests through io, runs the
// tasks and then compares the bytes each sink received. Requests name a connection, and that
// connection decides the stream's layout and, with some redirection, the sink.
class AsyncIOTest : public IOTest {
protected:
    void SetUp() override {
        IOTest::SetUp();
        // Must come before the first Advise, which takes its format from ClipFormats.
        RegisterOpcClipFormats();
        h = AddAll({{L"x.a"}, {L"x.b"}, {L"x.ro"}, {L"x.wo", FALSE}});
        ASSERT_EQ(group.As(io), S_OK);
        ASSERT_EQ(group.As(data), S_OK);
        // One sink per connection, so a test can tell which connection a stream was sent on.
        for (auto& s : sinks) s = TComPtr<TStreamSink>(new TStreamSink);
    }
    void TearDown() override {
        // Both are references to the group, so they go before the base class tears down what the
        // group belongs to.
        io.Reset();
        data.Reset();
        IOTest::TearDown();
    }
    // The initial refresh of the advice has run and is forgotten (a refresh of connection 2 reaches sink 0).
    void Advise(DWORD connection) {
        FORMATETC f = {ClipFormats[connection], nullptr, DVASPECT_CONTENT, -1, TYMED_HGLOBAL};
        DWORD got = 0;
        ASSERT_EQ(data->DAdvise(&f, 0, sinks[connection].get(), &got), S_OK);
        // The format fixes the connection number, not the order of advising: Advise(2) gets 2 even
        // when nothing else is advised.
        ASSERT_EQ(got, connection);
        RunTasks();
        for (auto& s : sinks) s->Calls.clear();
    }
    HRESULT Read(DWORD connection, OPCDATASOURCE source, std::vector<OPCHANDLE> handles, DWORD* id,
                 std::vector<HRESULT>* errorsOut = nullptr) {
        HRESULT* errors = nullptr;
        HRESULT hr = io->Read(connection, source, static_cast<DWORD>(handles.size()), handles.data(), id, &errors);
        if (errorsOut && errors) errorsOut->assign(errors, errors + handles.size());
        // A caller that passes no errorsOut thereby also states that the server handed out no
        // array.
        if (!errorsOut) {
            EXPECT_EQ(errors, nullptr);
        }
        CoTaskMemFree(errors);
        return hr;
    }
    HRESULT Write(DWORD connection, std::vector<OPCHANDLE> handles, std::vector<VARIANT> values, DWORD* id) {
        HRESULT* errors = nullptr;
        HRESULT hr =
            io->Write(connection, static_cast<DWORD>(handles.size()), handles.data(), values.data(), id, &errors);
        CoTaskMemFree(errors);
        return hr;
    }
    // Adds up the calls on all three sinks, so a test can state that nobody was called, whichever
    // connection was used.
    size_t CallCount() const {
        size_t n = 0;
        for (const auto& s : sinks) n += s->Calls.size();
        return n;
    }

    // Same items and client handles as 11, 12, 13 and 14 for x.a, x.b, x.ro and x.wo.
    std::vector<OPCHANDLE> h;
    TComPtr<IOPCAsyncIO> io;
    TComPtr<IDataObject> data;
    // Indexed by connection number.
    TComPtr<TStreamSink> sinks[3];
};

}  // namespace

TEST_F(AsyncIOTest, ReadSendsTheLayoutOfItsConnection) {
    Advise(0);
    Advise(1);
    DWORD id = 0;
    ASSERT_EQ(Read(0, OPC_DS_DEVICE, {h[0], h[2]}, &id), S_OK);
    EXPECT_NE(id, 0u);
    EXPECT_EQ(CallCount(), 0u);  // never inside the call that asked
    RunTasks();
    ASSERT_EQ(sinks[0]->Calls.size(), 1u);
    EXPECT_TRUE(sinks[1]->Calls.empty());
    const TStreamCall& c = sinks[0]->Calls[0];
    EXPECT_EQ(c.Format.cfFormat, ClipFormats[0]);
    EXPECT_EQ(c.Format.ptd, nullptr);
    EXPECT_EQ(c.Format.dwAspect, static_cast<DWORD>(DVASPECT_CONTENT));
    EXPECT_EQ(c.Format.lindex, -1);
    EXPECT_EQ(c.Format.tymed, static_cast<DWORD>(TYMED_HGLOBAL));
    EXPECT_EQ(c.Tymed, static_cast<DWORD>(TYMED_HGLOBAL));
    EXPECT_FALSE(c.ReleaserSet);
    TByteLayout want;
    // The group header is 20 bytes: total size, item count, the client's group handle, transaction
    // id and status. The size is 20 + 2 * 12 + 2 * 16 = 76.
    want.U32(76).U32(2).U32(7).U32(id).U32(0);
    // An item header without a time is 12 bytes: client handle, offset of the value from the start
    // of the stream, quality and a reserved word. The values follow both headers, at 20 + 24 = 44
    // and 60.
    want.U32(11).U32(44).U16(0xC0).U16(0);
    want.U32(13).U32(60).U16(0xC0).U16(0);
    Variant4(want, VT_I4, 5);
    Variant4(want, VT_I4, 1);
    EXPECT_EQ(Masked(c.Bytes, {44, 60}), want.b);

    ASSERT_EQ(Read(1, OPC_DS_DEVICE, {h[0], h[2]}, &id), S_OK);
    RunTasks();
    ASSERT_EQ(sinks[1]->Calls.size(), 1u);
    TBytes stream = sinks[1]->Calls[0].Bytes;
    EXPECT_EQ(sinks[1]->Calls[0].Format.cfFormat, ClipFormats[1]);
    ASSERT_EQ(stream.size(), 92u);
    // With a time each item header takes 20 bytes, so they start at 20 and 40, and the 8-byte time
    // sits 12 bytes in. It differs from run to run, so it is checked to be set and then cleared
    // for the comparison.
    for (size_t header : {20u, 40u}) {
        EXPECT_NE(sinks[1]->Calls[0].U32(header + 12) | sinks[1]->Calls[0].U32(header + 16), 0u) << header;
        std::fill(stream.begin() + header + 12, stream.begin() + header + 20, 0);
    }
    TByteLayout timed;
    // 20 + 2 * 20 + 2 * 16 = 92, with the values at 60 and 76.
    timed.U32(92).U32(2).U32(7).U32(id).U32(0);
    timed.U32(11).U32(60).U16(0xC0).U16(0).Zeros(8);
    timed.U32(13).U32(76).U16(0xC0).U16(0).Zeros(8);
    Variant4(timed, VT_I4, 5);
    Variant4(timed, VT_I4, 1);
    EXPECT_EQ(Masked(stream, {60, 76}), timed.b);
}

TEST_F(AsyncIOTest, ItemsThatCannotBeReadGoOutWithQualityZero) {
    Advise(1);
    DWORD id = 0;
    itemServer->Items["x.b"].Value = TVariant::Bstr(L"abc");
    ASSERT_EQ(Read(1, OPC_DS_DEVICE, {h[3], h[1]}, &id), S_OK);  // x.wo cannot be read
    TComPtr<IOPCItemMgt> keep = mgt;
    HRESULT* removed = nullptr;
    ASSERT_EQ(mgt->RemoveItems(1, &h[3], &removed), S_OK);  // and is gone before the task runs
    CoTaskMemFree(removed);
    RunTasks();
    ASSERT_EQ(sinks[1]->Calls.size(), 1u);
    TBytes stream = sinks[1]->Calls[0].Bytes;
    // Clears the time of the second item, x.b. The first item's time is left alone, because it
    // must already be zero.
    std::fill(stream.begin() + 40 + 12, stream.begin() + 40 + 20, 0);
    TByteLayout want;
    // The last two terms are the string: 4 bytes of length and 8 for "abc" with its terminator,
    // which makes 104 in all. The status at the end is 1, S_FALSE, because not all items are good.
    want.U32(20 + 40 + 16 + 16 + 4 + 8).U32(2).U32(7).U32(id).U32(1);
    // x.wo keeps its place although it is gone: client handle 0, quality 0, no time, and an offset
    // that leads to a VT_NULL value.
    want.U32(0).U32(60).U16(0).U16(0).Zeros(8);
    want.U32(12).U32(76).U16(0x08).U16(0).Zeros(8);
    want.U16(VT_NULL).Zeros(14);
    // The text follows the last VARIANT instead of being part of it.
    want.U16(VT_BSTR).Zeros(14).Text(u"abc", false);
    // the string's pointer means nothing to the client
    std::fill(stream.begin() + 76 + 8, stream.begin() + 76 + 12, 0);
    EXPECT_EQ(Masked(stream, {60, 76}), want.b);
}

TEST_F(AsyncIOTest, AnInvalidHandleQueuesNothing) {
    Advise(0);
    DWORD id = 99;
    std::vector<HRESULT> errors;
    // Unlike IOPCAsyncIO2, one bad handle stops the whole request. The array tells which one it
    // was, and the id is 0 because there is no task.
    EXPECT_EQ(Read(0, OPC_DS_CACHE, {h[0], 0xBAD, h[1]}, &id, &errors), S_FALSE);
    EXPECT_EQ(id, 0u);
    EXPECT_EQ(errors, (std::vector<HRESULT>{S_OK, OPC_E_INVALIDHANDLE, S_OK}));
    id = 99;
    // Called directly, since the Write helper frees the array without showing it.
    HRESULT* writeErrors = nullptr;
    OPCHANDLE handles[] = {0xBAD};
    // A bitwise copy of a temporary; it stays valid because a VT_I4 points to nothing.
    VARIANT values[] = {TVariant::I4(1).get()};
    EXPECT_EQ(io->Write(0, 1, handles, values, &id, &writeErrors), S_FALSE);
    EXPECT_EQ(id, 0u);
    ASSERT_NE(writeErrors, nullptr);
    EXPECT_EQ(writeErrors[0], OPC_E_INVALIDHANDLE);
    CoTaskMemFree(writeErrors);
    RunTasks();
    EXPECT_EQ(CallCount(), 0u);
    EXPECT_TRUE(itemServer->Writes.empty());
}

TEST_F(AsyncIOTest, TheOptionHandsOutZerosOnSuccess) {
    // Set before the request; without it the same successful Read hands out no array.
    itemServer->Options = 1u << AsyncErrorArray;
    Advise(0);
    DWORD id = 0;
    std::vector<HRESULT> errors;
    ASSERT_EQ(Read(0, OPC_DS_CACHE, {h[0], h[1]}, &id, &errors), S_OK);
    EXPECT_EQ(errors, (std::vector<HRESULT>{S_OK, S_OK}));
}

TEST_F(AsyncIOTest, WriteCompletesOnConnectionTwoWithTheClientsTransactionId) {
    Advise(0);
    Advise(2);
    DWORD id = 0;
    // Asked on connection 0, yet the completion must arrive at the sink of connection 2.
    ASSERT_EQ(Write(0, {h[3], h[2]}, {TVariant::I4(4).get(), TVariant::I4(6).get()}, &id), S_OK);
    EXPECT_NE(id, 0u);
    EXPECT_EQ(CallCount(), 0u);
    RunTasks();
    // x.ro refuses the write, so x.wo's value is the one that reaches the device.
    ASSERT_EQ(itemServer->Writes.size(), 1u);
    EXPECT_EQ(V_I4(&itemServer->Writes[0].second.get()), 4);
    EXPECT_TRUE(sinks[0]->Calls.empty());
    ASSERT_EQ(sinks[2]->Calls.size(), 1u);
    EXPECT_EQ(sinks[2]->Calls[0].Format.cfFormat, ClipFormats[2]);
    TByteLayout want;
    // A write stream starts with 16 bytes: item count, group handle, transaction id and a status,
    // with no total size. The status is 0 here although x.ro failed; that shows in the item's own
    // entry.
    want.U32(2).U32(7).U32(id).U32(0);
    // Each item takes 8 bytes, its client handle and its result.
    want.U32(14).U32(S_OK);
    want.U32(13).U32(static_cast<std::uint32_t>(OPC_E_BADRIGHTS));
    EXPECT_EQ(sinks[2]->Calls[0].Bytes, want.b);
}

TEST_F(AsyncIOTest, WritesAreCarriedOutWithoutAWriteSink) {
    // A sink on connection 1 is enough for the write to be accepted there; nobody listens on 2,
    // where the completion would go.
    Advise(1);
    DWORD id = 0;
    LONG referenced = 9;
    VARIANT byRef;
    VariantInit(&byRef);
    V_VT(&byRef) = VT_I4 | VT_BYREF;
    V_I4REF(&byRef) = &referenced;
    ASSERT_EQ(Write(1, {h[0]}, {byRef}, &id), S_OK);
    referenced = 99;  // the value was taken when the call was made
    RunTasks();
    ASSERT_EQ(itemServer->Writes.size(), 1u);
    EXPECT_EQ(V_I4(&itemServer->Writes[0].second.get()), 9);
    EXPECT_EQ(CallCount(), 0u);
}

TEST_F(AsyncIOTest, CancelledRequestsSendNothing) {
    Advise(0);
    Advise(2);
    DWORD write = 0, read = 0, refresh = 0;
    ASSERT_EQ(Write(2, {h[0]}, {TVariant::I4(1).get()}, &write), S_OK);
    ASSERT_EQ(Read(0, OPC_DS_CACHE, {h[0]}, &read), S_OK);
    ASSERT_EQ(io->Refresh(0, OPC_DS_CACHE, &refresh), S_OK);
    EXPECT_EQ(io->Cancel(write), S_OK);
    EXPECT_EQ(io->Cancel(write), E_FAIL);
    // A refresh can be cancelled by its id just as a write can, while the read queued between them
    // stays.
    EXPECT_EQ(io->Cancel(refresh), S_OK);
    EXPECT_EQ(io->Cancel(0), E_FAIL);
    RunTasks();
    EXPECT_TRUE(itemServer->Writes.empty());
    EXPECT_TRUE(sinks[2]->Calls.empty());
    ASSERT_EQ(sinks[0]->Calls.size(), 1u);
    // Offset 12 holds the transaction id, which shows that the surviving stream is the read's.
    EXPECT_EQ(sinks[0]->Calls[0].U32(12), read);
    EXPECT_EQ(io->Cancel(read), E_FAIL);  // already run
}

TEST_F(AsyncIOTest, RefusedRequestsQueueNothing) {
    Advise(0);
    OPCHANDLE one[] = {h[0]};
    VARIANT value[] = {TVariant::I4(1).get()};
    struct TCase {
        const char* Name;
        DWORD Connection;
        DWORD Source;
        DWORD Count;
        bool NullHandles;
        bool NullValues;
        HRESULT Result;
    };
    // Each row spoils one argument and leaves the others valid, so the result can have no other
    // cause.
    const TCase cases[] = {
        {"no sink on 1", 1, OPC_DS_CACHE, 1, false, false, CONNECT_E_NOCONNECTION},
        {"connection 3", 3, OPC_DS_CACHE, 1, false, false, CONNECT_E_NOCONNECTION},
        {"source 0", 0, 0, 1, false, false, E_INVALIDARG},
        {"source 3", 0, 3, 1, false, false, E_INVALIDARG},
        {"no items", 0, OPC_DS_CACHE, 0, false, false, E_INVALIDARG},
        {"no handles", 0, OPC_DS_CACHE, 1, true, false, E_INVALIDARG},
        {"no values", 0, OPC_DS_CACHE, 1, false, true, E_INVALIDARG},
    };
    for (const TCase& c : cases) {
        // Starts at 5 so that the 0 expected afterwards is known to come from the call.
        DWORD id = 5;
        HRESULT* errors = nullptr;
        OPCHANDLE* handles = c.NullHandles ? nullptr : one;
        // Read takes no values, so the "no values" row would succeed here.
        if (!c.NullValues) {
            EXPECT_EQ(io->Read(c.Connection, static_cast<OPCDATASOURCE>(c.Source), c.Count, handles, &id, &errors),
                      c.Result)
                << c.Name;
            EXPECT_EQ(id, 0u) << c.Name;
            EXPECT_EQ(errors, nullptr) << c.Name;
            // Refresh takes neither a count nor handles; rows that spoil those would be accepted
            // and leave a task in the queue.
            if (c.Count && handles) {
                id = 5;
                EXPECT_EQ(io->Refresh(c.Connection, static_cast<OPCDATASOURCE>(c.Source), &id), c.Result) << c.Name;
                EXPECT_EQ(id, 0u) << c.Name;
            }
        }
        // Write takes no source, so the two rows with a bad source do not apply to it.
        if (c.Source == OPC_DS_CACHE) {
            id = 5;
            EXPECT_EQ(io->Write(c.Connection, c.Count, handles, c.NullValues ? nullptr : value, &id, &errors), c.Result)
                << c.Name;
            EXPECT_EQ(id, 0u) << c.Name;
            EXPECT_EQ(errors, nullptr) << c.Name;
        }
    }
    RunTasks();
    EXPECT_EQ(CallCount(), 0u);
    EXPECT_TRUE(itemServer->Writes.empty());
}

TEST_F(AsyncIOTest, RefreshStreamsTheActiveItemsStillThere) {
    Advise(1);
    DWORD id = 0;
    ASSERT_EQ(io->Refresh(1, OPC_DS_CACHE, &id), S_OK);
    HRESULT* removed = nullptr;
    // Removed after the refresh was accepted, so the stream has to be built from the items still
    // there when the task runs.
    ASSERT_EQ(mgt->RemoveItems(1, &h[0], &removed), S_OK);
    CoTaskMemFree(removed);
    RunTasks();
    ASSERT_EQ(sinks[1]->Calls.size(), 1u);
    const TStreamCall& c = sinks[1]->Calls[0];
    EXPECT_EQ(c.U32(4), 2u);  // x.b and x.ro; x.wo is inactive, x.a removed
    EXPECT_EQ(c.U32(12), id);
    // Client handles at 20 and 40: connection 1 uses the 20-byte item headers with a time.
    EXPECT_EQ(c.U32(20), 12u);
    EXPECT_EQ(c.U32(40), 13u);
    EXPECT_EQ(c.U32(16), static_cast<std::uint32_t>(S_FALSE));  // x.b's quality is not good
}

TEST_F(AsyncIOTest, AdviceStartsWithARefreshOfTheActiveGroup) {
    FORMATETC f = {ClipFormats[0], nullptr, DVASPECT_CONTENT, -1, TYMED_HGLOBAL};
    DWORD connection = 0;
    // Advised directly, because the Advise helper would run and then forget the stream this test
    // is about.
    ASSERT_EQ(data->DAdvise(&f, 0, sinks[0].get(), &connection), S_OK);
    EXPECT_TRUE(sinks[0]->Calls.empty());
    RunTasks();
    ASSERT_EQ(sinks[0]->Calls.size(), 1u);
    // Three of the four items; x.wo was added inactive.
    EXPECT_EQ(sinks[0]->Calls[0].U32(4), 3u);
    // This refresh is a task with an id of its own, unlike the tick's streams, which carry 0.
    EXPECT_NE(sinks[0]->Calls[0].U32(12), 0u);
}

TEST_F(AsyncIOTest, AnInactiveGroupGetsNoRefresh) {
    BOOL inactive = FALSE;
    DWORD revised = 0;
    ASSERT_EQ(group->SetState(nullptr, &revised, &inactive, nullptr, nullptr, nullptr, nullptr), S_OK);
    // Advising works on an inactive group too; it just brings no first stream.
    Advise(0);
    DWORD id = 5;
    EXPECT_EQ(io->Refresh(0, OPC_DS_CACHE, &id), E_FAIL);
    EXPECT_EQ(id, 0u);
    // a read does not look at the group's state
    ASSERT_EQ(Read(0, OPC_DS_CACHE, {h[0]}, &id), S_OK);
    RunTasks();
    ASSERT_EQ(sinks[0]->Calls.size(), 1u);
    EXPECT_EQ(sinks[0]->Calls[0].U32(12), id);
}

TEST_F(AsyncIOTest, ConnectionTwoDataGoesToTheSinkOfConnectionZero) {
    Advise(2);
    DWORD id = 0;
    // Accepted, since connection 2 has a sink, although that sink never gets the data.
    ASSERT_EQ(io->Refresh(2, OPC_DS_CACHE, &id), S_OK);
    ASSERT_EQ(Read(2, OPC_DS_CACHE, {h[0]}, &id), S_OK);
    RunTasks();
    EXPECT_EQ(CallCount(), 0u);  // nobody on connection 0
    Advise(0);
    ASSERT_EQ(io->Refresh(2, OPC_DS_CACHE, &id), S_OK);
    DWORD readId = 0;
    ASSERT_EQ(Read(2, OPC_DS_CACHE, {h[0]}, &readId), S_OK);
    RunTasks();
    EXPECT_TRUE(sinks[2]->Calls.empty());
    ASSERT_EQ(sinks[0]->Calls.size(), 2u);
    // The sink is the same for both streams but the format is not: the refresh keeps the format of
    // connection 2, while the read goes out with that of connection 0.
    EXPECT_EQ(sinks[0]->Calls[0].Format.cfFormat, ClipFormats[2]);
    EXPECT_EQ(sinks[0]->Calls[0].U32(12), id);
    // Offset 24 is the first item's value offset. Three headers of 12 bytes put it at 20 + 36 =
    // 56, so this stream has no times.
    EXPECT_EQ(sinks[0]->Calls[0].U32(20 + 4), 20u + 3 * 12);  // 12-byte headers
    EXPECT_EQ(sinks[0]->Calls[1].Format.cfFormat, ClipFormats[0]);
    EXPECT_EQ(sinks[0]->Calls[1].U32(12), readId);
}

TEST_F(AsyncIOTest, ARemovedGroupRefusesAndRunsNothingQueued) {
    Advise(0);
    Advise(2);
    DWORD read = 0, write = 0;
    ASSERT_EQ(Read(0, OPC_DS_CACHE, {h[0]}, &read), S_OK);
    ASSERT_EQ(Write(2, {h[0]}, {TVariant::I4(3).get()}, &write), S_OK);
    // Forced removal drops both queued tasks, while the test's interface pointers stay usable and
    // answer with failures.
    ASSERT_EQ(server->RemoveGroup(groupHandle, TRUE), S_OK);
    RunTasks();
    EXPECT_EQ(CallCount(), 0u);
    EXPECT_TRUE(itemServer->Writes.empty());
    DWORD id = 5;
    EXPECT_EQ(io->Refresh(0, OPC_DS_CACHE, &id), E_FAIL);
    EXPECT_EQ(id, 0u);
    EXPECT_EQ(Read(0, OPC_DS_CACHE, {h[0]}, &id), E_FAIL);
    EXPECT_EQ(Write(2, {h[0]}, {TVariant::I4(3).get()}, &id), E_FAIL);
    // The read's task is gone, so its id cancels nothing.
    EXPECT_EQ(io->Cancel(read), E_FAIL);
}

TEST_F(AsyncIOTest, ASinkMayGiveUpEverythingInsideItsCall) {
    Advise(0);
    Advise(1);
    DWORD id = 0;
    ASSERT_EQ(io->Refresh(0, OPC_DS_CACHE, &id), S_OK);
    // Queued second and for another sink, so it is still waiting when the first sink's callback
    // runs.
    ASSERT_EQ(io->Refresh(1, OPC_DS_CACHE, &id), S_OK);
    sinks[0]->During = [&] {
        // Takes away in turn both advices, the items, the test's pointers and at last the group,
        // all while a stream is being delivered. The sender may not go back to any of them without
        // its own hold.
        data->DUnadvise(0);
        data->DUnadvise(1);
        HRESULT* removed = nullptr;
        mgt->RemoveItems(static_cast<DWORD>(h.size()), h.data(), &removed);
        CoTaskMemFree(removed);
        io.Reset();
        data.Reset();
        mgt.Reset();
        sync.Reset();
        async.Reset();
        group.Reset();
        server->RemoveGroup(groupHandle, TRUE);
    };
    RunTasks();
    EXPECT_EQ(sinks[0]->Calls.size(), 1u);
    EXPECT_TRUE(sinks[1]->Calls.empty());  // the second refresh went with its group
}

TEST_F(AsyncIOTest, TheTickStreamsChangesToEachDataConnection) {
    Advise(0);
    Advise(1);
    Advise(2);
    ASSERT_EQ(async->SetEnable(FALSE), CONNECT_E_NOCONNECTION);  // no data callback: only the streams listen
    Impl(group.get()).TimerTick();  // the first streams of the advice told every active item: nothing new
    EXPECT_EQ(CallCount(), 0u);
    itemServer->Items["x.a"].Value = TVariant::I4(6);
    Impl(group.get()).TimerTick();
    ASSERT_EQ(sinks[0]->Calls.size(), 1u);
    ASSERT_EQ(sinks[1]->Calls.size(), 1u);
    // Connection 2 is for write completions and gets no stream from the tick.
    EXPECT_TRUE(sinks[2]->Calls.empty());
    for (DWORD c = 0; c < 2; ++c) {
        const TStreamCall& call = sinks[c]->Calls[0];
        EXPECT_EQ(call.Format.cfFormat, ClipFormats[c]);
        EXPECT_EQ(call.U32(4), 1u);
        EXPECT_EQ(call.U32(12), 0u);  // no task
        EXPECT_EQ(call.U32(20), 11u);
    }
    // One item each: 20 + 12 + 16 = 48 bytes without a time, and 20 + 20 + 16 = 56 with one.
    EXPECT_EQ(sinks[0]->Calls[0].U32(0), 20u + 12 + 16);
    EXPECT_EQ(sinks[1]->Calls[0].U32(0), 20u + 20 + 16);
    // the first stream's sink removes the item: the second stream leaves it out
    sinks[0]->During = [&] {
        HRESULT* removed = nullptr;
        mgt->RemoveItems(1, &h[0], &removed);
        CoTaskMemFree(removed);
    };
    itemServer->Items["x.a"].Value = TVariant::I4(7);
    Impl(group.get()).TimerTick();
    EXPECT_EQ(sinks[0]->Calls.size(), 2u);
    // Still the one stream from before: with its only changed item removed, nothing is sent
    // instead of an empty stream.
    EXPECT_EQ(sinks[1]->Calls.size(), 1u);
}

TEST_F(AsyncIOTest, TheTickStreamsWhileTheDataCallbackIsDisabled) {
    Connect();
    // The switch belongs to the data callback, so the same tick skips that sink and still sends
    // the stream.
    ASSERT_EQ(async->SetEnable(FALSE), S_OK);
    Advise(0);
    itemServer->Items["x.a"].Value = TVariant::I4(6);
    Impl(group.get()).TimerTick();
    EXPECT_TRUE(sink->Calls.empty());
    EXPECT_EQ(sinks[0]->Calls.size(), 1u);
}
