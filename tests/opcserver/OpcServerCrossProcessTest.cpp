// The server object of dactoserver as an OPC client reaches it: created by ProgID, called across the process
// boundary through the proxy/stub DLL.
#include <windows.h>
#include <ocidl.h>
#include <olectl.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "OpcEngineComn.h"
#include "OpcEngineDa.h"
#include "platform/win/com_ptr.h"
#include "platform/win/task_mem.h"
#include "tests/opcserver/OpcServerClientSupport.h"
#include "tests/support/com_test_fixture.h"
#include "tests/support/opc_client.h"

using opctest::AvailableLocales;
using opctest::TakeString;
using opctest::TPlainSink;
using opctest::TServerInterfaces;
using opctest::TShutdownSink;
using platform::TComPtr;
using platform::TTaskMem;

namespace {

// Reaches the server by this ProgID and checks that status, error texts, locales, group queries
// and connection points come through marshaling with the right codes and cleared outputs. The
// fixture registers the program and creates a new server object for each test, so a locale or an
// advised sink carries over between the lines of one test but not to the next.
// RegisteredServerVersion follows the same ProgID through the registry to the program file, which
// gives the status test its expected version numbers.
const wchar_t kProgId[] = L"dactoserver.TVirlo80.1";

// The fixed file version of the program registered as the server's local server; zeros when it has none.
struct TVersion {
    WORD Major = 0, Minor = 0, Build = 0;
};
// Goes from ProgID to CLSID, from there to the command under LocalServer32 and on to the version
// resource of that file. Each step that fails returns the zeros set by default.
TVersion RegisteredServerVersion() {
    TVersion version;
    CLSID clsid;
    if (FAILED(CLSIDFromProgID(kProgId, &clsid))) return version;
    // A GUID in text form takes 38 characters and a terminator, so 40 is enough.
    wchar_t guid[40];
    StringFromGUID2(clsid, guid, 40);
    auto path = opcclient::ClassesDefault(std::wstring(L"CLSID\\") + guid + L"\\LocalServer32");
    if (!path) return version;
    std::wstring file = *path;
    // The registered path may be quoted. For "ab" /x in quotes as shown, the closing quote is at
    // index 3, so substr(1, 2) leaves ab.
    if (file.size() >= 2 && file.front() == L'"') file = file.substr(1, file.find(L'"', 1) - 1);
    DWORD ignored = 0;
    DWORD size = GetFileVersionInfoSizeW(file.c_str(), &ignored);
    std::vector<BYTE> block(size);
    VS_FIXEDFILEINFO* fixed = nullptr;
    UINT fixedSize = 0;
    // size is 0 for a file without version information; testing it first keeps the empty block
    // from being read.
    if (size && GetFileVersionInfoW(file.c_str(), 0, size, block.data()) &&
        VerQueryValueW(block.data(), L"\\", reinterpret_cast<void**>(&fixed), &fixedSize) && fixed) {
        version.Major = HIWORD(fixed->dwFileVersionMS);
        version.Minor = LOWORD(fixed->dwFileVersionMS);
        version.Build = LOWORD(fixed->dwFileVersionLS);
    }
    return version;
}

// dactoserver_host (see there) in place of the program.
class ServerAcrossProcesses : public opcclient::TComTest, protected TServerInterfaces {
protected:
    void SetUp() override {
        // registered anew for each test: every start of another copy of dactoserver registers that copy
        ASSERT_EQ(opcclient::RunProgram(opcclient::SiblingPath(L"dactoserver.exe"), L"/RegServer"), 0);
        ASSERT_EQ(opcclient::CreateLocalServer(kProgId, server), S_OK);
        ASSERT_EQ(QueryTheOtherInterfaces(), S_OK);
    }
    void TearDown() override { ReleaseInterfaces(); }
};

}  // namespace

TEST_F(ServerAcrossProcesses, StatusOfARunningServerWithItsVendorAndVersion) {
    OPCSERVERSTATUS* raw = nullptr;
    ASSERT_EQ(server->GetStatus(&raw), S_OK);
    ASSERT_NE(raw, nullptr);
    TTaskMem<OPCSERVERSTATUS> status(raw);
    // The vendor text is an allocation of its own inside the status block. TakeString frees the
    // text, status frees the block.
    EXPECT_EQ(TakeString(status->szVendorInfo), L"Norvane s.r.o. Virlo OPC Server");
    EXPECT_EQ(status->dwServerState, OPC_STATUS_RUNNING);
    EXPECT_EQ(status->dwGroupCount, 0u);
    EXPECT_EQ(status->dwBandWidth, 0xFFFFFFFFu);
    // The two halves are joined with OR, so the result is 0 just when both are: no update has been
    // sent yet.
    EXPECT_EQ(status->ftLastUpdateTime.dwLowDateTime | status->ftLastUpdateTime.dwHighDateTime, 0u);
    EXPECT_LE(CompareFileTime(&status->ftStartTime, &status->ftCurrentTime), 0);
    // the numbers of the server program's own file, whichever program is registered
    TVersion version = RegisteredServerVersion();
    EXPECT_EQ(status->wMajorVersion, version.Major);
    EXPECT_EQ(status->wMinorVersion, version.Minor);
    EXPECT_EQ(status->wBuildNumber, version.Build);

    // a second client reaches the same program: the same start time
    TComPtr<IOPCServer> second;
    ASSERT_EQ(opcclient::CreateLocalServer(kProgId, second), S_OK);
    OPCSERVERSTATUS* raw2 = nullptr;
    ASSERT_EQ(second->GetStatus(&raw2), S_OK);
    TTaskMem<OPCSERVERSTATUS> status2(raw2);
    // The second vendor text is not compared but still has to be freed, before status2 frees the
    // block that points to it.
    CoTaskMemFree(status2->szVendorInfo);
    EXPECT_EQ(CompareFileTime(&status->ftStartTime, &status2->ftStartTime), 0);
}

TEST_F(ServerAcrossProcesses, ErrorStringsCrossTheBoundary) {
    struct {
        HRESULT Code;
        const wchar_t* Text;
    } cases[] = {
        {OPC_E_INVALIDHANDLE, L"The value of the handle is invalid."},
        {OPC_S_CLAMP, L"A value passed to WRITE was accepted but the output was clamped."},
        {OPC_E_INVALID_PID, L"The server does not recognise the passed property ID."},
    };
    for (auto c : cases) {
        LPWSTR text = nullptr;
        // IOPCServer takes the locale as an argument, while IOPCCommon has no such parameter; both
        // must give the same text.
        ASSERT_EQ(server->GetErrorString(c.Code, 0x409, &text), S_OK);
        EXPECT_EQ(TakeString(text), c.Text);
        ASSERT_EQ(common->GetErrorString(c.Code, &text), S_OK);
        EXPECT_EQ(TakeString(text), c.Text);
    }
    LPWSTR text = nullptr;
    ASSERT_EQ(server->GetErrorString(HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND), 0x409, &text), S_OK);
    std::wstring system = TakeString(text);
    // The text comes from Windows in the language of the system, so the test looks just at its
    // closing line break. The length check comes first because substr would throw on a shorter
    // text.
    ASSERT_GE(system.size(), 2u);
    EXPECT_EQ(system.substr(system.size() - 2), L"\r\n");
    // text still holds the address that TakeString freed, so finding null afterwards proves that
    // the failed call cleared it.
    EXPECT_EQ(server->GetErrorString(static_cast<HRESULT>(0xC0047777), 0x409, &text), E_INVALIDARG);
    EXPECT_EQ(text, nullptr);
    EXPECT_EQ(common->GetErrorString(static_cast<HRESULT>(0xC0047777), &text), E_INVALIDARG);
    EXPECT_EQ(text, nullptr);
}

TEST_F(ServerAcrossProcesses, LocalesAndClientName) {
    EXPECT_EQ(common->SetLocaleID(0x400), E_INVALIDARG);
    LCID locale = 0;
    ASSERT_EQ(common->GetLocaleID(&locale), S_OK);
    // The refused 0x400 must leave the locale at its starting value 0x800.
    EXPECT_EQ(locale, 0x800u);
    ASSERT_EQ(common->SetLocaleID(GetUserDefaultLCID()), S_OK);
    ASSERT_EQ(common->GetLocaleID(&locale), S_OK);
    EXPECT_EQ(locale, GetUserDefaultLCID());
    // The list is expected without removing duplicates: where the system and the user default are
    // the same, that number appears twice.
    EXPECT_EQ(AvailableLocales(common.get()), (std::vector<LCID>{0x800, GetSystemDefaultLCID(), GetUserDefaultLCID()}));
    // Letters beyond ASCII and an empty name are both accepted.
    EXPECT_EQ(common->SetClientName(L"Plant HMI \x010C\x0159"), S_OK);
    EXPECT_EQ(common->SetClientName(L""), S_OK);
}

TEST_F(ServerAcrossProcesses, GroupQueriesWithoutGroups) {
    TComPtr<IUnknown> unk;
    EXPECT_EQ(server->GetGroupByName(L"Pump", IID_IOPCGroupStateMgt, unk.Out()), E_INVALIDARG);
    EXPECT_EQ(server->RemoveGroup(0x1234, TRUE), E_INVALIDARG);
    TComPtr<IEnumString> names;
    // S_FALSE announces an empty enumeration, yet a usable enumerator is handed out with it, and
    // its Next sets fetched from 9 to 0.
    ASSERT_EQ(server->CreateGroupEnumerator(OPC_ENUM_ALL, IID_IEnumString, reinterpret_cast<IUnknown**>(names.Out())),
              S_FALSE);
    ASSERT_TRUE(names);
    LPOLESTR name = nullptr;
    ULONG fetched = 9;
    EXPECT_EQ(names->Next(1, &name, &fetched), S_FALSE);
    EXPECT_EQ(fetched, 0u);
}

TEST_F(ServerAcrossProcesses, ShutdownSinkAdviseAndUnadvise) {
    TComPtr<IConnectionPoint> point;
    ASSERT_EQ(container->FindConnectionPoint(IID_IOPCShutdown, point.Out()), S_OK);
    TComPtr<IConnectionPoint> none;
    // The server object offers no connection point for data callbacks.
    EXPECT_EQ(container->FindConnectionPoint(IID_IOPCDataCallback, none.Out()), CONNECT_E_NOCONNECTION);
    TComPtr<TShutdownSink> sink(new TShutdownSink), other(new TShutdownSink);
    DWORD cookie = 0;
    EXPECT_EQ(point->Advise(nullptr, &cookie), E_POINTER);
    ASSERT_EQ(point->Advise(sink.get(), &cookie), S_OK);
    EXPECT_EQ(cookie, 1u);
    EXPECT_EQ(point->Advise(other.get(), &cookie), CONNECT_E_ADVISELIMIT);
    // The point holds one sink at a time, and 42 is not the cookie it gave out. The expected S_OK
    // means that the sink goes whatever the number, which is why Unadvise(1) then finds nothing
    // and a new Advise succeeds.
    EXPECT_EQ(point->Unadvise(42), S_OK);
    EXPECT_EQ(point->Unadvise(1), CONNECT_E_NOCONNECTION);
    ASSERT_EQ(point->Advise(other.get(), &cookie), S_OK);
    // the server's end lets go of the sink it still holds
}

TEST_F(ServerAcrossProcesses, ASinkWithoutTheShutdownInterfaceIsRefused) {
    TComPtr<IConnectionPoint> point;
    ASSERT_EQ(container->FindConnectionPoint(IID_IOPCShutdown, point.Out()), S_OK);
    TComPtr<TPlainSink> plain(new TPlainSink);
    // Starts at 5 so that the 0 expected after the refusal must have been written by the call. The
    // Unadvise below confirms that no sink was kept.
    DWORD cookie = 5;
    EXPECT_EQ(point->Advise(plain.get(), &cookie), CONNECT_E_CANNOTCONNECT);
    EXPECT_EQ(cookie, 0u);
    EXPECT_EQ(point->Unadvise(1), CONNECT_E_NOCONNECTION);
}

TEST_F(ServerAcrossProcesses, ConnectionPointEnumeratorEdges) {
    TComPtr<IEnumConnectionPoints> points;
    ASSERT_EQ(container->EnumConnectionPoints(points.Out()), S_OK);
    IConnectionPoint* got = nullptr;
    ULONG fetched = 0;
    ASSERT_EQ(points->Next(1, &got, &fetched), S_OK);
    ASSERT_EQ(fetched, 1u);
    // Next handed over a reference; Attach adopts it without adding another.
    TComPtr<IConnectionPoint> point = TComPtr<IConnectionPoint>::Attach(got);
    IID iid{};
    ASSERT_EQ(point->GetConnectionInterface(&iid), S_OK);
    EXPECT_TRUE(IsEqualIID(iid, IID_IOPCShutdown));
    // got still holds the old address after Attach, so it is cleared to make the null check below
    // mean something.
    got = nullptr;
    EXPECT_EQ(points->Next(1, &got, &fetched), S_FALSE);
    EXPECT_EQ(fetched, 0u);
    EXPECT_EQ(got, nullptr);
    ASSERT_EQ(points->Reset(), S_OK);
    // Skipping more than is left gives S_FALSE and stops at the end, so the next fetch is empty.
    EXPECT_EQ(points->Skip(0xFFFFFFFFu), S_FALSE);
    EXPECT_EQ(points->Next(1, &got, &fetched), S_FALSE);
    TComPtr<IEnumConnectionPoints> clone;
    ASSERT_EQ(points->Clone(clone.Out()), S_OK);
    // The clone takes over the position as well, and starts at the end.
    EXPECT_EQ(clone->Next(1, &got, &fetched), S_FALSE);
}
