// dactoserver as OPC clients and server browsers meet it: found by its ProgID and in the OPC categories, created
// across the process boundary, ended after its last release, and removed by /UnregServer.
#include <gtest/gtest.h>

#include <string>

#include "OpcEngineComn.h"
#include "OpcEngineDa.h"
#include "opcserver/opc.h"
#include "platform/comserver/class_registry.h"
#include "platform/win/com_ptr.h"
#include "platform/win/handle.h"
#include "platform/win/interfaced_object.h"
#include "platform/win/task_mem.h"
#include "platform/win/text.h"
#include "tests/opcclient/dactoserver_copy.h"
#include "tests/support/log_files.h"
#include "tests/support/opc_client.h"
#include "tests/support/pump_until.h"
#include "tests/support/temp_folder.h"
#include "tests/support/window_search.h"

using opcclient::InCategory;
using platform::TComPtr;
using platform::TTaskMem;
using platform::TTaskString;
using platform::comserver::GuidText;

namespace {

// References bind without reading the strings, so they do not depend on when the header's
// constants, one of them put together at start-up, are initialised.
const std::wstring& kProgId = opcclient::kDactoserverProgId;
const std::wstring& kClassKey = opcclient::kDactoserverClassKey;

// Gives these tests a suite name of their own. For each test the base registers a fresh copy of
// the program with an empty device list and unregisters it afterwards.
class DactoserverCom : public opcclient::TDactoserverCopy {};

// SetUp has already run /RegServer, so the test just reads what that left in the registry.
TEST_F(DactoserverCom, RegistersItsProgIdCategoriesAndVendor) {
    EXPECT_EQ(L"Virlo OPC Server", opcclient::ClassesDefault(kClassKey));
    // The path stands in quotes so that blanks in it do not split the command line; the base's
    // SetUp strips the same quotes when it remembers an earlier registration.
    EXPECT_EQ(L"\"" + program_ + L"\"", opcclient::ClassesDefault(kClassKey + L"\\LocalServer32"));
    EXPECT_EQ(kProgId, opcclient::ClassesDefault(kClassKey + L"\\ProgID"));
    EXPECT_EQ(GuidText(opcserver::CLSID_TVirlo80), opcclient::ClassesDefault(kProgId + L"\\CLSID"));
    EXPECT_EQ(L"Norvane s.r.o.", opcclient::ClassesDefault(kProgId + L"\\Opc\\Vendor"));
    EXPECT_TRUE(InCategory(CATID_OPCDAServer20, opcserver::CLSID_TVirlo80));
    EXPECT_TRUE(InCategory(CATID_OPCDAServer10, opcserver::CLSID_TVirlo80));
}

TEST_F(DactoserverCom, AClientCreatesItByProgIdAndItEndsAfterTheLastRelease) {
    {
        // The block's end releases server and common. The wait after it tests the ending by last
        // release, so no interface pointer may be declared outside the block.
        TComPtr<IOPCServer> server;
        ASSERT_EQ(S_OK, opcclient::CreateLocalServer(kProgId.c_str(), server));
        TTaskMem<OPCSERVERSTATUS> status;
        ASSERT_EQ(S_OK, server->GetStatus(status.Out()));
        ASSERT_TRUE(status);
        // The vendor text is a task memory block of its own beside the status structure, and the
        // caller has to free it; a TTaskString takes it over.
        TTaskString vendor(status->szVendorInfo);
        EXPECT_EQ(OPC_STATUS_RUNNING, status->dwServerState);
        ASSERT_TRUE(vendor);
        EXPECT_EQ(L"Norvane s.r.o. Virlo OPC Server", std::wstring(vendor.get()));
        // from the program's file version 1.1.5.12; the third number is not reported
        EXPECT_EQ(1, status->wMajorVersion);
        EXPECT_EQ(1, status->wMinorVersion);
        EXPECT_EQ(12, status->wBuildNumber);

        TComPtr<IOPCCommon> common;
        ASSERT_EQ(S_OK, server.As(common));
        TTaskString text;
        ASSERT_EQ(S_OK, common->GetErrorString(OPC_E_INVALIDITEMID, text.Out()));
        ASSERT_TRUE(text);
        EXPECT_EQ(L"The item definition doesn't conform to the server's syntax.", std::wstring(text.get()));
        // Looked at while the client still holds its pointers, so that the wait below starts from
        // a process that was really there.
        EXPECT_TRUE(opcclient::ProcessRuns(L"dactoserver.exe"));
    }
    EXPECT_TRUE(opcclient::WaitUntilNoProcess(L"dactoserver.exe", 20000));
}

// The window appears on the program's own thread, after the call that started it has returned.
HWND WaitForWindowOf(DWORD process, const char* className) {
    // The lambda stores each look's result here, so the last one is returned: the window, or null
    // after 20 seconds, which the callers' ASSERT_TRUE catches.
    HWND window = nullptr;
    testsupport::PumpUntil([&] { return (window = testsupport::WindowOf(process, className)) != nullptr; }, 20000);
    return window;
}

TEST_F(DactoserverCom, ClosingTheWindowWhileAClientIsConnectedAsksFirst) {
    TComPtr<IOPCServer> server;
    ASSERT_EQ(S_OK, opcclient::CreateLocalServer(kProgId.c_str(), server));
    // The process is found by its file name, so one instance at a time is assumed; the wait in
    // TearDown is there to keep the program of an earlier test from being picked.
    DWORD process = opcclient::ProcessIdOf(L"dactoserver.exe");
    ASSERT_NE(0u, process);
    HWND form = WaitForWindowOf(process, "PlatformForm");
    ASSERT_TRUE(form);

    // "No": the program goes on serving its client
    PostMessageW(form, WM_CLOSE, 0, 0);
    // #32770 is the system's window class for dialog boxes, message boxes included.
    HWND box = WaitForWindowOf(process, "#32770");
    ASSERT_TRUE(box);
    // What a click on the button would send: its id in the low word, BN_CLICKED in the high word
    // and its handle as the parameter. It is posted, not sent, so that this thread does not wait
    // for the program to handle it.
    PostMessageW(box, WM_COMMAND, MAKEWPARAM(IDNO, BN_CLICKED), reinterpret_cast<LPARAM>(GetDlgItem(box, IDNO)));
    TTaskMem<OPCSERVERSTATUS> status;
    // The call has to cross to the program and back, so it shows more than the window still being
    // there.
    ASSERT_EQ(S_OK, server->GetStatus(status.Out()));
    TTaskString vendor(status->szVendorInfo);
    EXPECT_TRUE(IsWindow(form));

    // "Yes": it ends although the client still holds its object
    PostMessageW(form, WM_CLOSE, 0, 0);
    box = WaitForWindowOf(process, "#32770");
    ASSERT_TRUE(box);
    PostMessageW(box, WM_COMMAND, MAKEWPARAM(IDYES, BN_CLICKED), reinterpret_cast<LPARAM>(GetDlgItem(box, IDYES)));
    // server is still referenced here, so this end cannot be the usual one after the last release.
    EXPECT_TRUE(opcclient::WaitUntilNoProcess(L"dactoserver.exe", 20000));
}

// Advise needs a real IOPCShutdown object on the client's side. Whether the request comes is not
// checked; the sink is there so that the engine holds a reference into this process when it ends.
class TShutdownSink final : public platform::TInterfacedObject<IOPCShutdown> {
public:
    STDMETHODIMP ShutdownRequest(LPCWSTR) override { return S_OK; }
};

TEST_F(DactoserverCom, EndingWhileAClientHoldsServerObjectsGroupsAndItemsLeavesNoneBehindAndExitsCleanly) {
    // one device without a port, whose REAL variable is announced as a WORD
    const std::string device = folder_.Write("kotelna.ini", testsupport::IniText({
                                                                "[Main]",
                                                                "ServerName=Kotelna",
                                                                "COMPortTyp=2",
                                                                "PocetPromenych=1",
                                                                "PocetTypu=1",
                                                                "Verze=2",
                                                                "[Typy]",
                                                                "Nazev#1=REAL",
                                                                "Konst#1=1",
                                                                "OLEKonst#1=0",
                                                                "[Promene]",
                                                                "Nazev#1=Teplota",
                                                                "DatovyTyp#1=REAL",
                                                                "Adresovani#1=KLValue",
                                                            }));
    // Devices are numbered from 0 in this list, whereas the types and variables inside a device
    // file are numbered from 1.
    folder_.Write("dactoserver.ini", testsupport::IniText({"[MAIN]", "PocetDacto=1", "ININame#0=" + device}));
    TComPtr<IOPCServer> server;
    ASSERT_EQ(S_OK, opcclient::CreateLocalServer(kProgId.c_str(), server));
    TComPtr<IOPCServer> second;  // a second client object, released by nobody before the end
    ASSERT_EQ(S_OK, opcclient::CreateLocalServer(kProgId.c_str(), second));
    // objects of the engine that the client holds beside its server object, one of them holding the client's sink
    TComPtr<IConnectionPointContainer> container;
    ASSERT_EQ(S_OK, server.As(container));
    TComPtr<IConnectionPoint> point;
    ASSERT_EQ(S_OK, container->FindConnectionPoint(IID_IOPCShutdown, point.Out()));
    TComPtr<TShutdownSink> sink(new TShutdownSink);
    DWORD cookie = 0;
    // The cookie is not used again: the connection is meant to be still open when the program
    // ends.
    ASSERT_EQ(S_OK, point->Advise(sink.get(), &cookie));
    TComPtr<IEnumConnectionPoints> points;
    ASSERT_EQ(S_OK, container->EnumConnectionPoints(points.Out()));
    // a group with an item of the device, an enumerator over its items and one over the groups
    TComPtr<IOPCItemMgt> items;
    OPCHANDLE serverGroup = 0;
    DWORD revisedRate = 0;
    ASSERT_EQ(S_OK, server->AddGroup(L"Kotel", TRUE, 1000, 1, nullptr, nullptr, 0, &serverGroup, &revisedRate,
                                     IID_IOPCItemMgt, reinterpret_cast<LPUNKNOWN*>(items.Out())));
    // The definition takes pointers to writable text, hence arrays instead of literals.
    wchar_t id[] = L"Kotelna.Teplota";
    wchar_t path[] = L"";
    OPCITEMDEF def{};
    def.szItemID = id;
    def.szAccessPath = path;
    def.bActive = TRUE;
    def.hClient = 5;
    TTaskMem<OPCITEMRESULT> results;
    TTaskMem<HRESULT> errors;
    ASSERT_EQ(S_OK, items->AddItems(1, &def, results.Out(), errors.Out()));
    ASSERT_TRUE(results);
    // The blob is a separate allocation inside the result. CoTaskMemFree accepts null, so no check
    // is needed.
    CoTaskMemFree(results[0].pBlob);
    EXPECT_EQ(VT_R8, results[0].vtCanonicalDataType);  // the type its reads will have, though none came yet
    TComPtr<IEnumOPCItemAttributes> attributes;
    ASSERT_EQ(S_OK,
              items->CreateEnumerator(IID_IEnumOPCItemAttributes, reinterpret_cast<LPUNKNOWN*>(attributes.Out())));
    TComPtr<IEnumUnknown> groups;
    ASSERT_EQ(S_OK, server->CreateGroupEnumerator(OPC_ENUM_ALL, IID_IEnumUnknown,
                                                  reinterpret_cast<LPUNKNOWN*>(groups.Out())));

    DWORD process = opcclient::ProcessIdOf(L"dactoserver.exe");
    ASSERT_NE(0u, process);
    // Opened before the program is told to close: a handle keeps the exit code readable after the
    // process has ended, which its id alone would not. SYNCHRONIZE is for the wait,
    // PROCESS_QUERY_INFORMATION for the exit code.
    platform::THandle running(OpenProcess(SYNCHRONIZE | PROCESS_QUERY_INFORMATION, FALSE, process));
    ASSERT_TRUE(running);
    HWND form = WaitForWindowOf(process, "PlatformForm");
    ASSERT_TRUE(form);
    PostMessageW(form, WM_CLOSE, 0, 0);
    HWND box = WaitForWindowOf(process, "#32770");
    ASSERT_TRUE(box);
    PostMessageW(box, WM_COMMAND, MAKEWPARAM(IDYES, BN_CLICKED), reinterpret_cast<LPARAM>(GetDlgItem(box, IDYES)));
    // Looks with a time-out of 0 inside the pump, because a blocking wait would keep this
    // apartment from serving calls that the ending program makes to the sink.
    ASSERT_TRUE(testsupport::PumpUntil([&] { return WaitForSingleObject(running.get(), 0) == WAIT_OBJECT_0; }, 20000));
    // Preset to a value other than 0, so that success has to come from the call.
    DWORD exitCode = STILL_ACTIVE;
    ASSERT_TRUE(GetExitCodeProcess(running.get(), &exitCode));
    EXPECT_EQ(0u, exitCode);

    // what the client still holds names nothing any more, and letting go of it is harmless
    TTaskMem<OPCSERVERSTATUS> status;
    // Any failure will do, as the process behind both proxies is gone.
    EXPECT_TRUE(FAILED(server->GetStatus(status.Out())));
    EXPECT_TRUE(FAILED(second->GetStatus(status.Out())));
    // Released by hand, in the reverse order of getting them, so that a release that goes wrong
    // does so here and not somewhere in the clean-up at the end of the test.
    groups.Reset();
    attributes.Reset();
    items.Reset();
    points.Reset();
    point.Reset();
    container.Reset();
    second.Reset();
    server.Reset();
    // nothing of the COM side failed on the way down
    for (const std::string& line :
         testsupport::FileLines(testsupport::ReadFileBytes(folder_.Path() + "dacto_log.txt"))) {
        EXPECT_EQ(line.find("exception"), std::string::npos) << line;
        EXPECT_EQ(line.find("OPCSERV"), std::string::npos) << line;
        EXPECT_EQ(line.find("left at the end"), std::string::npos) << line;  // every held object went
    }
}

TEST_F(DactoserverCom, UnregServerRemovesWhatRegServerWrote) {
    // TearDown runs /UnregServer again and does not look at its result, so removing the
    // registration here does not disturb it.
    ASSERT_EQ(0, opcclient::RunProgram(program_, L"/UnregServer"));
    EXPECT_FALSE(opcclient::ClassesDefault(kClassKey));
    EXPECT_FALSE(opcclient::ClassesDefault(kProgId));
    EXPECT_FALSE(InCategory(CATID_OPCDAServer20, opcserver::CLSID_TVirlo80));
    EXPECT_FALSE(InCategory(CATID_OPCDAServer10, opcserver::CLSID_TVirlo80));
    // Asks COM itself as well, the way a client would look the program up.
    CLSID clsid;
    EXPECT_TRUE(FAILED(CLSIDFromProgID(kProgId.c_str(), &clsid)));
}

}  // namespace
