// The group's data object as a client in another process reaches it, through the system's own OLE marshalling:
// advising each clipboard format, the refusals, and the sinks let go again.
#include <windows.h>
#include <olectl.h>

#include <gtest/gtest.h>

#include "OpcEngineDa.h"
#include "platform/win/com_ptr.h"
#include "tests/support/advise_sink.h"
#include "tests/support/com_test_fixture.h"
#include "tests/support/opc_client.h"
#include "tests/support/pump_until.h"

using platform::TComPtr;
using testsupport::TAdviseSink;

namespace {

// Drives a group's data object from a separate process, so that format descriptions, sink pointers
// and result codes pass through COM's proxies. The fixture registers and starts the server
// executable, adds a group and keeps its IDataObject; the tests advise and unadvise through that
// pointer alone. SetUp builds a new group for each test, so the connection numbers start out free.
class DataObjectAcrossProcesses : public opcclient::TComTest {
protected:
    void SetUp() override {
        ASSERT_EQ(opcclient::RunProgram(opcclient::SiblingPath(L"dactoserver.exe"), L"/RegServer"), 0);
        ASSERT_EQ(S_OK, opcclient::CreateLocalServer(L"dactoserver.TVirlo80.1", server));
        OPCHANDLE handle = 0;
        DWORD rate = 0;
        TComPtr<IUnknown> group;
        // The group is asked for as plain IUnknown and inactive. The local pointer goes when SetUp
        // ends, which leaves data as the fixture's hold on the group.
        ASSERT_EQ(S_OK, server->AddGroup(L"da1", FALSE, 1000, 1, nullptr, nullptr, 0, &handle, &rate, IID_IUnknown,
                                         group.Out()));
        ASSERT_EQ(S_OK, group.As(data));
    }
    void TearDown() override {
        // The group's interface is let go before the server it belongs to.
        data.Reset();
        server.Reset();
    }

    TComPtr<IOPCServer> server;
    TComPtr<IDataObject> data;
};

TEST_F(DataObjectAcrossProcesses, EachFormatAdvisesItsConnectionOnce) {
    const wchar_t* names[] = {L"OPCSTMFORMATDATA", L"OPCSTMFORMATDATATIME", L"OPCSTMFORMATWRITECOMPLETE"};
    TComPtr<TAdviseSink> sink(new TAdviseSink);
    // The order of the names matters: the index of a format is also the connection number it must
    // get, 0, 1 or 2.
    for (DWORD c = 0; c < 3; ++c) {
        FORMATETC f = {static_cast<CLIPFORMAT>(RegisterClipboardFormatW(names[c])), nullptr, DVASPECT_CONTENT, -1,
                       TYMED_HGLOBAL};
        DWORD connection = 0;
        ASSERT_EQ(S_OK, data->DAdvise(&f, 0, sink.get(), &connection)) << c;
        EXPECT_EQ(c, connection);
        // A second advice on a taken format is refused, and the number handed back becomes all
        // ones, so the earlier value of c cannot pass for a new connection.
        EXPECT_EQ(CONNECT_E_ADVISELIMIT, data->DAdvise(&f, 0, sink.get(), &connection));
        EXPECT_EQ(0xFFFFFFFFu, connection);
    }
    for (DWORD c = 0; c < 3; ++c) EXPECT_EQ(S_OK, data->DUnadvise(c));
    // Connection 1 was given up in the loop above, so a second DUnadvise finds nothing.
    EXPECT_EQ(OLE_E_NOCONNECTION, data->DUnadvise(1));
    // The server's release of the sink arrives through the message loop, so the test pumps until
    // the local pointer's single reference is left.
    EXPECT_TRUE(testsupport::PumpUntil([&] { return sink->References() == 1; }));
}

TEST_F(DataObjectAcrossProcesses, RefusalsComeBack) {
    TComPtr<TAdviseSink> sink(new TAdviseSink);
    const CLIPFORMAT format = static_cast<CLIPFORMAT>(RegisterClipboardFormatW(L"OPCSTMFORMATDATA"));
    // Two media in one request are refused, although TYMED_HGLOBAL alone is accepted.
    FORMATETC both = {format, nullptr, DVASPECT_CONTENT, -1, TYMED_HGLOBAL | TYMED_ISTREAM};
    DWORD connection = 0;
    EXPECT_EQ(DV_E_FORMATETC, data->DAdvise(&both, 0, sink.get(), &connection));
    FORMATETC text = {CF_TEXT, nullptr, DVASPECT_CONTENT, -1, TYMED_HGLOBAL};
    EXPECT_EQ(DV_E_FORMATETC, data->DAdvise(&text, 0, sink.get(), &connection));
    FORMATETC good = {format, nullptr, DVASPECT_CONTENT, -1, TYMED_HGLOBAL};
    // The format is valid here, which leaves the null sink as the reason for the refusal.
    EXPECT_EQ(E_POINTER, data->DAdvise(&good, 0, nullptr, &connection));
    // None of the refused calls may have taken connection 0.
    EXPECT_EQ(OLE_E_NOCONNECTION, data->DUnadvise(0));
    STGMEDIUM medium = {};
    EXPECT_EQ(E_NOTIMPL, data->GetData(&good, &medium));
}

}  // namespace
