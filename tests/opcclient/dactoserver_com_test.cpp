// dactoserver as OPC clients and server browsers meet it: found by its ProgID and in the OPC categories, created
// across the process boundary, ended after its last release, and removed by /UnregServer.
#include <gtest/gtest.h>

#include <comcat.h>
#include <string>

#include "OpcEngineComn.h"
#include "OpcEngineDa.h"
#include "com_test_fixture.h"
#include "opc_client.h"
#include "opcserver/opc.h"
#include "platform/comserver/class_registry.h"
#include "platform/win/com_ptr.h"
#include "platform/win/handle.h"
#include "platform/win/task_mem.h"

using platform::TComPtr;
using platform::TTaskMem;
using platform::TTaskString;
using platform::comserver::GuidText;

namespace {

const std::wstring kProgId = L"dactoserver.TVirlo80.1";
const std::wstring kClassKey = L"CLSID\\" + GuidText(opcserver::CLSID_TVirlo80);

bool InCategory(const CATID& category, const CLSID& clsid) {
    TComPtr<ICatInformation> info;
    if (FAILED(CoCreateInstance(CLSID_StdComponentCategoriesMgr, nullptr, CLSCTX_INPROC_SERVER, IID_ICatInformation,
                                info.OutVoid()))) {
        return false;
    }
    CATID wanted[1] = {category};
    TComPtr<IEnumGUID> classes;
    if (FAILED(info->EnumClassesOfCategories(1, wanted, static_cast<ULONG>(-1), nullptr, classes.Out()))) return false;
    CLSID found;
    ULONG fetched = 0;
    while (classes->Next(1, &found, &fetched) == S_OK && fetched == 1) {
        if (found == clsid) return true;
    }
    return false;
}

void WriteFileBytes(const std::wstring& path, const std::string& bytes) {
    platform::TFileHandle file(
        CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
    ASSERT_TRUE(file);
    DWORD written = 0;
    ASSERT_TRUE(WriteFile(file.get(), bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr));
    ASSERT_EQ(bytes.size(), written);
}

// A copy of the program in a folder of its own with an empty device list, registered from there, so that COM
// starts this copy and its logs stay out of the build. The program registered before is registered again at the
// end, for the other tests of the class.
class DactoserverCom : public opcclient::TComTest {
protected:
    void SetUp() override {
        if (auto server = opcclient::ClassesDefault(kClassKey + L"\\LocalServer32")) {
            previous_ = *server;
            if (previous_.size() >= 2 && previous_.front() == L'"' && previous_.back() == L'"') {
                previous_ = previous_.substr(1, previous_.size() - 2);
            }
        }
        wchar_t base[MAX_PATH + 1];
        ASSERT_GT(GetTempPathW(MAX_PATH, base), 0u);
        folder_ = std::wstring(base) + L"dactocom" + std::to_wstring(GetCurrentProcessId()) + L"\\";
        CreateDirectoryW(folder_.c_str(), nullptr);
        program_ = folder_ + L"dactoserver.exe";
        ASSERT_TRUE(CopyFileW(DACTOSERVER_EXE, program_.c_str(), FALSE));
        WriteFileBytes(folder_ + L"dactoserver.ini", "[MAIN]\r\nPocetDacto=0\r\n");
        ASSERT_EQ(0, opcclient::RunProgram(program_, L"/RegServer"));
    }

    void TearDown() override {
        EXPECT_TRUE(opcclient::WaitUntilNoProcess(L"dactoserver.exe"));
        opcclient::RunProgram(program_, L"/UnregServer");
        if (!previous_.empty() && GetFileAttributesW(previous_.c_str()) != INVALID_FILE_ATTRIBUTES) {
            EXPECT_EQ(0, opcclient::RunProgram(previous_, L"/RegServer"));
        }
        for (const wchar_t* file : {L"dactoserver.exe", L"dactoserver.ini", L"dacto_log.txt", L"paket_log.txt"}) {
            DeleteFileW((folder_ + file).c_str());
        }
        RemoveDirectoryW(folder_.c_str());
    }

    std::wstring folder_;
    std::wstring program_;
    std::wstring previous_;
};

TEST_F(DactoserverCom, RegistersItsProgIdCategoriesAndVendor) {
    EXPECT_EQ(L"Virlo OPC Server", opcclient::ClassesDefault(kClassKey));
    EXPECT_EQ(L"\"" + program_ + L"\"", opcclient::ClassesDefault(kClassKey + L"\\LocalServer32"));
    EXPECT_EQ(kProgId, opcclient::ClassesDefault(kClassKey + L"\\ProgID"));
    EXPECT_EQ(GuidText(opcserver::CLSID_TVirlo80), opcclient::ClassesDefault(kProgId + L"\\CLSID"));
    EXPECT_EQ(L"Norvane s.r.o.", opcclient::ClassesDefault(kProgId + L"\\Opc\\Vendor"));
    EXPECT_TRUE(InCategory(CATID_OPCDAServer20, opcserver::CLSID_TVirlo80));
    EXPECT_TRUE(InCategory(CATID_OPCDAServer10, opcserver::CLSID_TVirlo80));
}

TEST_F(DactoserverCom, AClientCreatesItByProgIdAndItEndsAfterTheLastRelease) {
    {
        TComPtr<IOPCServer> server;
        ASSERT_EQ(S_OK, opcclient::CreateLocalServer(kProgId.c_str(), server));
        TTaskMem<OPCSERVERSTATUS> status;
        ASSERT_EQ(S_OK, server->GetStatus(status.Out()));
        ASSERT_TRUE(status);
        TTaskString vendor(status->szVendorInfo);
        EXPECT_EQ(OPC_STATUS_RUNNING, status->dwServerState);
        ASSERT_TRUE(vendor);
        EXPECT_EQ(L"Norvane s.r.o. Virlo OPC Server", std::wstring(vendor.get()));

        TComPtr<IOPCCommon> common;
        ASSERT_EQ(S_OK, server.As(common));
        TTaskString text;
        ASSERT_EQ(S_OK, common->GetErrorString(OPC_E_INVALIDITEMID, text.Out()));
        ASSERT_TRUE(text);
        EXPECT_EQ(L"The item definition doesn't conform to the server's syntax.", std::wstring(text.get()));
        EXPECT_TRUE(opcclient::ProcessRuns(L"dactoserver.exe"));
    }
    EXPECT_TRUE(opcclient::WaitUntilNoProcess(L"dactoserver.exe", 20000));
}

struct TWindowSearch {
    DWORD process;
    const char* className;
    HWND found;
};

BOOL CALLBACK MatchWindow(HWND window, LPARAM context) {
    auto* search = reinterpret_cast<TWindowSearch*>(context);
    DWORD owner = 0;
    GetWindowThreadProcessId(window, &owner);
    char name[64] = {};
    GetClassNameA(window, name, sizeof name);
    if (owner != search->process || lstrcmpA(name, search->className) != 0) return TRUE;
    search->found = window;
    return FALSE;
}

// The top-level window of a class that a process owns; null when it has none.
HWND WindowOf(DWORD process, const char* className) {
    TWindowSearch search{process, className, nullptr};
    EnumWindows(MatchWindow, reinterpret_cast<LPARAM>(&search));
    return search.found;
}

HWND WaitForWindowOf(DWORD process, const char* className) {
    for (int i = 0; i < 400; ++i) {
        if (HWND window = WindowOf(process, className)) return window;
        Sleep(50);
    }
    return nullptr;
}

TEST_F(DactoserverCom, ClosingTheWindowWhileAClientIsConnectedAsksFirst) {
    TComPtr<IOPCServer> server;
    ASSERT_EQ(S_OK, opcclient::CreateLocalServer(kProgId.c_str(), server));
    DWORD process = opcclient::ProcessIdOf(L"dactoserver.exe");
    ASSERT_NE(0u, process);
    HWND form = WaitForWindowOf(process, "PlatformForm");
    ASSERT_TRUE(form);

    // "No": the program goes on serving its client
    PostMessageW(form, WM_CLOSE, 0, 0);
    HWND box = WaitForWindowOf(process, "#32770");
    ASSERT_TRUE(box);
    PostMessageW(box, WM_COMMAND, MAKEWPARAM(IDNO, BN_CLICKED), reinterpret_cast<LPARAM>(GetDlgItem(box, IDNO)));
    TTaskMem<OPCSERVERSTATUS> status;
    ASSERT_EQ(S_OK, server->GetStatus(status.Out()));
    TTaskString vendor(status->szVendorInfo);
    EXPECT_TRUE(IsWindow(form));

    // "Yes": it ends although the client still holds its object
    PostMessageW(form, WM_CLOSE, 0, 0);
    box = WaitForWindowOf(process, "#32770");
    ASSERT_TRUE(box);
    PostMessageW(box, WM_COMMAND, MAKEWPARAM(IDYES, BN_CLICKED), reinterpret_cast<LPARAM>(GetDlgItem(box, IDYES)));
    EXPECT_TRUE(opcclient::WaitUntilNoProcess(L"dactoserver.exe", 20000));
}

TEST_F(DactoserverCom, UnregServerRemovesWhatRegServerWrote) {
    ASSERT_EQ(0, opcclient::RunProgram(program_, L"/UnregServer"));
    EXPECT_FALSE(opcclient::ClassesDefault(kClassKey));
    EXPECT_FALSE(opcclient::ClassesDefault(kProgId));
    EXPECT_FALSE(InCategory(CATID_OPCDAServer20, opcserver::CLSID_TVirlo80));
    EXPECT_FALSE(InCategory(CATID_OPCDAServer10, opcserver::CLSID_TVirlo80));
    CLSID clsid;
    EXPECT_TRUE(FAILED(CLSIDFromProgID(kProgId.c_str(), &clsid)));
}

}  // namespace
