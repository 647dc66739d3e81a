// The old data access as a client in another process uses it, through the system's OLE marshalling of the advise
// sink and its global-memory medium: each format advised, reads, writes and their streams, a removed group.
#include <windows.h>
#include <olectl.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "OpcEngineDa.h"
#include "platform/win/com_ptr.h"
#include "platform/win/task_mem.h"
#include "platform/win/variant.h"
#include "tests/opcserver/OpcStreamSink.h"
#include "tests/support/byte_layout.h"
#include "tests/support/com_test_fixture.h"
#include "tests/support/opc_client.h"
#include "tests/support/opcitems_host_ids.h"
#include "tests/support/pump_until.h"

using opctest::TStreamCall;
using opctest::TStreamSink;
using platform::TComPtr;
using platform::TVariant;

namespace {

// Drives asynchronous reads, writes and refreshes on a server in its own process, and checks the
// bytes that reach the client's advise sinks. The fixture registers and starts the server, fills
// one group with two items and makes three sinks; a test advises some of them, sends requests,
// waits for their streams and reads the recorded blocks at fixed offsets. The connection number
// ties this together: it indexes the format name and the sink, and it is the cookie that advising
// must return. The sinks accumulate their calls, so an expected count includes whatever came since
// the last clear.
const wchar_t* const kFormatNames[] = {L"OPCSTMFORMATDATA", L"OPCSTMFORMATDATATIME", L"OPCSTMFORMATWRITECOMPLETE"};

// Registering a name that is already registered returns the existing number, so client and server
// agree on a format by its name alone and repeated calls here give equal values.
CLIPFORMAT Format(DWORD connection) {
    return static_cast<CLIPFORMAT>(RegisterClipboardFormatW(kFormatNames[connection]));
}

class CrossProcessAsyncIO : public opcclient::TComTest {
protected:
    void SetUp() override {
        // Registration comes first, because the next step finds the server through its ProgID.
        ASSERT_EQ(opcclient::RunProgram(opcclient::SiblingPath(OPC_ITEMS_HOST_EXE), L"/RegServer"), 0);
        ASSERT_EQ(opcclient::CreateLocalServer(OPC_ITEMS_PROGID, server), S_OK);
        DWORD rate = 0;
        // no tick within a test: every stream is one the test asked for
        ASSERT_EQ(server->AddGroup(L"DA1", TRUE, 3600000, 5, nullptr, nullptr, 0x409, &groupHandle, &rate,
                                   IID_IOPCItemMgt, reinterpret_cast<IUnknown**>(mgt.Out())),
                  S_OK);
        ASSERT_EQ(mgt.As(io), S_OK);
        ASSERT_EQ(mgt.As(data), S_OK);
        // szItemID is a pointer to writable text, so the names live in local strings that must
        // outlive AddItems.
        std::wstring ids[] = {OPC_ITEMS_READ_WRITE, OPC_ITEMS_READ_ONLY};
        OPCITEMDEF defs[2] = {};
        for (int i = 0; i < 2; ++i) {
            defs[i].szItemID = &ids[i][0];
            defs[i].bActive = TRUE;
            // Client handles 100 and 101 come back in the streams and identify the items there.
            // The server handles go into h in the same order: h[0] is the read-write item, h[1]
            // the read-only one.
            defs[i].hClient = static_cast<OPCHANDLE>(100 + i);
        }
        OPCITEMRESULT* results = nullptr;
        HRESULT* errors = nullptr;
        ASSERT_EQ(mgt->AddItems(2, defs, &results, &errors), S_OK);
        for (int i = 0; i < 2; ++i) h.push_back(results[i].hServer);
        CoTaskMemFree(results);
        CoTaskMemFree(errors);
        for (auto& s : sinks) s = TComPtr<TStreamSink>(new TStreamSink);
    }
    void TearDown() override {
        // Every interface is let go of before the wait, since a reference still held here would
        // keep the server process running.
        io.Reset();
        data.Reset();
        mgt.Reset();
        server.Reset();
        EXPECT_TRUE(opcclient::WaitUntilNoProcess(OPC_ITEMS_HOST_EXE));
    }
    // Pumps until the sinks hold count streams, then a little longer, so that a stream too many would show.
    bool WaitForStreams(size_t count) {
        // Counts over all three sinks, so a stream sent to the wrong one still counts; tests that
        // care where it went check each sink as well.
        auto total = [&] {
            size_t n = 0;
            for (const auto& s : sinks) n += s->Calls.size();
            return n;
        };
        bool reached = testsupport::PumpUntil([&] { return total() >= count; }, 10000);
        // Messages are pumped during these 300 ms too, so that a late call is dispatched and
        // counted. With a count of 0 the wait above ends at once and this period does all the
        // checking.
        DWORD until = GetTickCount() + 300;
        while (GetTickCount() < until) {
            testsupport::PumpMessages();
            Sleep(10);
        }
        return reached && total() == count;
    }
    OPCHANDLE AddItem(const wchar_t* id, OPCHANDLE client) {
        std::wstring name = id;
        OPCITEMDEF def = {};
        def.szItemID = &name[0];
        def.bActive = TRUE;
        def.hClient = client;
        OPCITEMRESULT* results = nullptr;
        HRESULT* errors = nullptr;
        EXPECT_EQ(mgt->AddItems(1, &def, &results, &errors), S_OK);
        // 0 stands for no handle when the call gave no results; the failed expectation above does
        // not end the test.
        OPCHANDLE handle = results ? results[0].hServer : 0;
        CoTaskMemFree(results);
        CoTaskMemFree(errors);
        return handle;
    }
    HRESULT Advise(DWORD connection) {
        FORMATETC f = {Format(connection), nullptr, DVASPECT_CONTENT, -1, TYMED_HGLOBAL};
        // Starts at a value that is no connection, so a cookie left unwritten fails the check. The
        // cookie follows the format and not the order of advising: a test that advises only
        // connection 1 still expects 1.
        DWORD got = 0xFF;
        HRESULT hr = data->DAdvise(&f, 0, sinks[connection].get(), &got);
        EXPECT_EQ(got, connection);
        return hr;
    }

    TComPtr<IOPCServer> server;
    OPCHANDLE groupHandle = 0;
    TComPtr<IOPCItemMgt> mgt;
    TComPtr<IOPCAsyncIO> io;
    TComPtr<IDataObject> data;
    std::vector<OPCHANDLE> h;
    TComPtr<TStreamSink> sinks[3];
};

}  // namespace

TEST_F(CrossProcessAsyncIO, EachFormatGetsItsStreams) {
    for (DWORD c = 0; c < 3; ++c) ASSERT_EQ(Advise(c), S_OK) << c;
    // the refreshes of the new advice: one per data format; connection 2's goes to the sink of connection 0
    ASSERT_TRUE(WaitForStreams(3));
    ASSERT_EQ(sinks[0]->Calls.size(), 2u);
    ASSERT_EQ(sinks[1]->Calls.size(), 1u);
    // Both data formats start with the same 20 bytes: block size at 0, item count at 4, client
    // group handle at 8, transaction id at 12, status at 16. A refresh carries a transaction id
    // other than 0.
    for (const TStreamCall* c : {&sinks[0]->Calls[0], &sinks[1]->Calls[0]}) {
        EXPECT_EQ(c->Tymed, static_cast<DWORD>(TYMED_HGLOBAL));
        EXPECT_EQ(c->U32(4), 2u);
        EXPECT_EQ(c->U32(8), 5u);
        EXPECT_NE(c->U32(12), 0u);
    }
    EXPECT_EQ(sinks[0]->Calls[0].Format.cfFormat, Format(0));
    EXPECT_EQ(sinks[0]->Calls[1].Format.cfFormat, Format(2));
    EXPECT_EQ(sinks[1]->Calls[0].Format.cfFormat, Format(1));
    // Item headers follow at 20. They take 12 bytes without a time stamp, so the second client
    // handle is at 20 + 12 = 32; with the time stamp they take 20, which puts it at 40.
    EXPECT_EQ(sinks[0]->Calls[0].U32(20), 100u);
    EXPECT_EQ(sinks[0]->Calls[0].U32(32), 101u);
    EXPECT_EQ(sinks[1]->Calls[0].U32(40), 101u);
    for (auto& s : sinks) s->Calls.clear();

    DWORD writeId = 0;
    HRESULT* errors = nullptr;
    VARIANT values[2] = {TVariant::I4(40).Detach(), TVariant::I4(1).Detach()};
    // The call succeeds and returns no error array although the second item is read-only: that
    // refusal arrives only in the write-complete stream.
    ASSERT_EQ(io->Write(0, 2, h.data(), values, &writeId, &errors), S_OK);
    EXPECT_EQ(errors, nullptr);
    ASSERT_TRUE(WaitForStreams(1));
    ASSERT_EQ(sinks[2]->Calls.size(), 1u);
    // This layout has no leading size: count, group, transaction id and status, then a client
    // handle and a result for each item, 16 + 2 * 8 = 32 bytes. The status stays 0 although one
    // item was refused.
    testsupport::TByteLayout record;
    record.U32(2).U32(5).U32(writeId).U32(0);
    record.U32(100).U32(S_OK).U32(101).U32(static_cast<std::uint32_t>(OPC_E_BADRIGHTS));
    EXPECT_EQ(sinks[2]->Calls[0].Bytes, record.b);
    EXPECT_EQ(sinks[2]->Calls[0].Format.cfFormat, Format(2));

    DWORD readId = 0;
    ASSERT_EQ(io->Read(1, OPC_DS_DEVICE, 1, h.data(), &readId, &errors), S_OK);
    // Two, because the write's stream has not been cleared from sink 2.
    ASSERT_TRUE(WaitForStreams(2));
    ASSERT_EQ(sinks[1]->Calls.size(), 1u);
    const TStreamCall& read = sinks[1]->Calls[0];
    testsupport::TByteLayout header;
    // The value starts at 20 + 20 = 40 and the block ends at 56. These 32 bytes stop before the
    // item's time stamp at 32 to 39, which differs from run to run.
    header.U32(20 + 20 + 16).U32(1).U32(5).U32(readId).U32(0).U32(100).U32(40).U16(0xC0).U16(0);
    ASSERT_EQ(read.Bytes.size(), 56u);
    EXPECT_EQ(std::vector<std::uint8_t>(read.Bytes.begin(), read.Bytes.begin() + 32), header.b);
    // Comparing all 32 bits also requires the reserved word after the type to be zero. The value
    // itself lies 8 bytes into the VARIANT, at 48.
    EXPECT_EQ(read.U32(40), static_cast<std::uint32_t>(VT_I4));
    EXPECT_EQ(read.U32(48), 40u);
    EXPECT_EQ(io->Cancel(readId), E_FAIL);  // already run

    for (DWORD c = 0; c < 3; ++c) EXPECT_EQ(data->DUnadvise(c), S_OK);
    // Starts at 5, so that the 0 expected below shows that the failed call wrote it.
    DWORD id = 5;
    EXPECT_EQ(io->Refresh(0, OPC_DS_CACHE, &id), CONNECT_E_NOCONNECTION);
    EXPECT_EQ(id, 0u);
}

TEST_F(CrossProcessAsyncIO, ARemovedGroupRefusesEveryRequest) {
    ASSERT_EQ(Advise(0), S_OK);
    ASSERT_TRUE(WaitForStreams(1));
    // Without force the removal answers in-use, as the client still holds the group's interfaces.
    // They can still be called, but each request must now fail.
    ASSERT_EQ(server->RemoveGroup(groupHandle, FALSE), OPC_S_INUSE);
    DWORD id = 5;
    HRESULT* errors = nullptr;
    EXPECT_EQ(io->Refresh(0, OPC_DS_CACHE, &id), E_FAIL);
    EXPECT_EQ(id, 0u);
    EXPECT_EQ(io->Read(0, OPC_DS_CACHE, 1, h.data(), &id, &errors), E_FAIL);
    EXPECT_EQ(errors, nullptr);
    VARIANT value = TVariant::I4(3).Detach();
    EXPECT_EQ(io->Write(0, 1, h.data(), &value, &id, &errors), E_FAIL);
    // Still the one stream from advising: no refused request sent anything.
    EXPECT_TRUE(WaitForStreams(1));
}

TEST_F(CrossProcessAsyncIO, AnInactiveGroupStoresTheSinkWithoutARefresh) {
    BOOL inactive = FALSE;
    DWORD revised = 0;
    TComPtr<IOPCGroupStateMgt> state;
    ASSERT_EQ(mgt.As(state), S_OK);
    // Null arguments leave a setting as it is, so only the active flag changes.
    ASSERT_EQ(state->SetState(nullptr, &revised, &inactive, nullptr, nullptr, nullptr, nullptr), S_OK);
    ASSERT_EQ(Advise(1), S_OK);
    EXPECT_TRUE(WaitForStreams(0));
    DWORD id = 0;
    HRESULT* errors = nullptr;
    // An explicit read is answered even while the group is inactive, under the id returned here.
    ASSERT_EQ(io->Read(1, OPC_DS_CACHE, 2, h.data(), &id, &errors), S_OK);
    ASSERT_TRUE(WaitForStreams(1));
    EXPECT_EQ(sinks[1]->Calls[0].U32(12), id);
}

TEST_F(CrossProcessAsyncIO, NoBlockCarriesBytesPastItsRecords) {
    h.push_back(AddItem(OPC_ITEMS_TEXT, 102));
    for (DWORD c = 0; c < 3; ++c) ASSERT_EQ(Advise(c), S_OK) << c;
    ASSERT_TRUE(WaitForStreams(3));
    // The three refreshes from advising; each round then adds a write completion, a device read
    // and a cache read, which makes 21 after six rounds.
    size_t expected = 3;
    // long strings pass through the server's heap and are freed again: what a later block is made of
    for (size_t length : {300u, 40u, 900u, 5u, 2000u, 0u}) {
        const std::wstring text(length, L'Z');
        DWORD id = 0;
        HRESULT* errors = nullptr;
        VARIANT value = TVariant::Bstr(text.c_str()).Detach();
        ASSERT_EQ(io->Write(0, 1, &h[2], &value, &id, &errors), S_OK);
        // Detach left the string to this test, and Write only reads it.
        VariantClear(&value);
        ASSERT_EQ(io->Read(1, OPC_DS_DEVICE, 3, h.data(), &id, &errors), S_OK);
        ASSERT_EQ(io->Read(0, OPC_DS_CACHE, 1, h.data(), &id, &errors), S_OK);
        expected += 3;
        ASSERT_TRUE(WaitForStreams(expected)) << length;
    }
    size_t tails = 0;
    for (DWORD c = 0; c < 3; ++c)
        for (const TStreamCall& call : sinks[c]->Calls) {
            tails += call.Tail.size();
            EXPECT_EQ(call.Tail, std::vector<std::uint8_t>(call.Tail.size(), 0))
                << "connection " << c << ", block of " << call.Bytes.size() << " bytes";
        }
    // Without any tail the comparisons above would only match empty against empty and prove
    // nothing.
    EXPECT_GT(tails, 0u) << "every block ended where its records end";
}

TEST_F(CrossProcessAsyncIO, AValueNoStreamCanCarryFailsOnlyItsItem) {
    h.push_back(AddItem(OPC_ITEMS_EMPTY_DIMENSION, 102));
    TComPtr<IOPCGroupStateMgt> state;
    ASSERT_EQ(mgt.As(state), S_OK);
    // Replaces the fixture's one-hour rate, because this test needs real ticks.
    DWORD rate = 50, revised = 0;
    ASSERT_EQ(state->SetState(&rate, &revised, nullptr, nullptr, nullptr, nullptr, nullptr), S_OK);
    ASSERT_EQ(Advise(0), S_OK);
    ASSERT_EQ(Advise(1), S_OK);
    // a two-dimensional array never equals its last value: every tick reports it, on both connections
    auto ticked = [&](DWORD c) {
        for (const TStreamCall& call : sinks[c]->Calls)
            if (call.U32(12) == 0) return true;
        return false;
    };
    ASSERT_TRUE(testsupport::PumpUntil([&] { return ticked(0) && ticked(1); }, 20000));
    struct {
        DWORD Connection;
        std::uint32_t HeaderSize;
    } connections[] = {{0, 12}, {1, 20}};
    for (const auto& c : connections) {
        for (const TStreamCall& call : sinks[c.Connection]->Calls) {
            const std::uint32_t count = call.U32(4);
            // a tick reports all three while their activation is pending, then the array alone
            ASSERT_TRUE(count == 3 || (count == 1 && call.U32(12) == 0)) << c.Connection << " " << count;
            EXPECT_EQ(call.U32(0), call.Bytes.size());
            // One item that cannot be carried turns the status of the whole block to S_FALSE,
            // while the other items keep their values.
            EXPECT_EQ(call.U32(16), static_cast<std::uint32_t>(S_FALSE));
            for (std::uint32_t i = 0; i < count; ++i) {
                // All headers come first, then all values. With three items on connection 1 the
                // headers are at 20, 40 and 60, the values at 80, 96 and 112, and the block ends
                // at 128; on connection 0 the values are at 56, 72 and 88 and the end is 104.
                const std::uint32_t header = 20 + i * c.HeaderSize;
                const std::uint32_t client = call.U32(header);
                const std::uint32_t offset = call.U32(header + 4);
                const std::uint32_t quality = call.U32(header + 8);
                // each value takes its 16 VARIANT bytes: the refused one goes out as VT_NULL
                EXPECT_EQ(offset, 20 + count * c.HeaderSize + 16 * i) << c.Connection << " " << client;
                // Expectations go by client handle and not by position, so they also hold when the
                // array is reported alone. The read covers the 16-bit quality and the reserved
                // word behind it.
                EXPECT_EQ(quality, client == 102 ? 0u : static_cast<std::uint32_t>(OPC_QUALITY_GOOD)) << client;
                const VARTYPE vt = client == 100 ? VT_I4 : client == 101 ? VT_R8 : VT_NULL;
                EXPECT_EQ(call.U32(offset) & 0xFFFF, static_cast<std::uint32_t>(vt)) << client;
                if (c.HeaderSize == 20 && client == 102) {
                    // Only the longer header has a time stamp; the OR requires both halves to be
                    // zero for the refused item.
                    EXPECT_EQ(call.U32(header + 12) | call.U32(header + 16), 0u);
                }
            }
            EXPECT_EQ(call.Bytes.size(), 20 + count * (c.HeaderSize + 16));
        }
    }
}
