// The COM server layer seen from a client: registration switches, the OPC categories and the vendor key, and the
// end of a server that COM started.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "OpcEngineComn.h"
#include "OpcEngineDa.h"
#include "platform/comserver/class_registry.h"
#include "platform/win/com_ptr.h"
#include "platform/win/handle.h"
#include "tests/opcclient/probe_ids.h"
#include "tests/support/com_test_fixture.h"
#include "tests/support/opc_client.h"
#include "tests/support/pump_until.h"

using platform::TComPtr;
using platform::comserver::GuidText;

namespace {

const std::wstring kProgId = OPC_PROBE_PROGID;
const std::wstring kClassKey = L"CLSID\\" + GuidText(CLSID_OpcProbe);

std::wstring ProbePath() { return opcclient::SiblingPath(OPC_PROBE_EXE); }

int RunProbe(const wchar_t* switchText) { return opcclient::RunProgram(ProbePath(), switchText); }

bool ClassInCategory(const CATID& category) { return opcclient::InCategory(category, CLSID_OpcProbe); }

// Leaves the probe registered, whatever a test did to its entries.
class ServerLifecycleTest : public opcclient::TComTest {
protected:
    void TearDown() override {
        EXPECT_TRUE(opcclient::WaitUntilNoProcess(OPC_PROBE_EXE));
        EXPECT_EQ(0, RunProbe(L"/RegServer"));
    }
};

TEST_F(ServerLifecycleTest, RegServerWritesTheClassProgIdCategoriesAndVendor) {
    ASSERT_EQ(0, RunProbe(L"/RegServer"));
    EXPECT_EQ(L"" OPC_PROBE_DESCRIPTION, opcclient::ClassesDefault(kClassKey));
    EXPECT_EQ(L"\"" + ProbePath() + L"\"", opcclient::ClassesDefault(kClassKey + L"\\LocalServer32"));
    EXPECT_EQ(kProgId, opcclient::ClassesDefault(kClassKey + L"\\ProgID"));
    EXPECT_EQ(L"" OPC_PROBE_DESCRIPTION, opcclient::ClassesDefault(kProgId));
    EXPECT_EQ(GuidText(CLSID_OpcProbe), opcclient::ClassesDefault(kProgId + L"\\CLSID"));
    EXPECT_EQ(L"", opcclient::ClassesDefault(kProgId + L"\\Opc"));
    EXPECT_EQ(L"" OPC_PROBE_VENDOR, opcclient::ClassesDefault(kProgId + L"\\Opc\\Vendor"));
    // as OPC server browsers find servers
    EXPECT_TRUE(ClassInCategory(CATID_OPCDAServer20));
    EXPECT_TRUE(ClassInCategory(CATID_OPCDAServer10));
}

TEST_F(ServerLifecycleTest, SwitchesTakeDashOrSlashInAnyCase) {
    struct Case {
        const wchar_t* unregister;
        const wchar_t* reregister;
    };
    const Case cases[] = {
        {L"/UnregServer", L"/RegServer"}, {L"-unregserver", L"-regserver"}, {L"/UNREGSERVER", L"-REGSERVER"}};
    for (const Case& c : cases) {
        ASSERT_EQ(0, RunProbe(c.unregister)) << c.unregister;
        EXPECT_FALSE(opcclient::ClassesDefault(kClassKey)) << c.unregister;
        ASSERT_EQ(0, RunProbe(c.reregister)) << c.reregister;
        EXPECT_TRUE(opcclient::ClassesDefault(kClassKey)) << c.reregister;
    }
}

TEST_F(ServerLifecycleTest, UnregServerRemovesOurKeysAndLeavesTheCategories) {
    ASSERT_EQ(0, RunProbe(L"/RegServer"));
    ASSERT_EQ(0, RunProbe(L"/UnregServer"));
    for (const std::wstring& key : {kClassKey, kProgId}) {
        EXPECT_FALSE(opcclient::ClassesDefault(key)) << std::string(key.begin(), key.end());
    }
    EXPECT_FALSE(ClassInCategory(CATID_OPCDAServer20));
    EXPECT_FALSE(ClassInCategory(CATID_OPCDAServer10));
    // other servers still need the categories themselves
    for (const CATID& category : {CATID_OPCDAServer20, CATID_OPCDAServer10}) {
        EXPECT_TRUE(opcclient::ClassesDefault(L"Component Categories\\" + GuidText(category)));
    }
}

TEST_F(ServerLifecycleTest, AnExistingVendorEntryStaysAsItIs) {
    ASSERT_EQ(0, RunProbe(L"/RegServer"));
    ASSERT_NO_THROW(platform::comserver::WriteClassesKey(kProgId + L"\\Opc\\Vendor", L"Another vendor"));
    ASSERT_EQ(0, RunProbe(L"/RegServer"));
    EXPECT_EQ(L"Another vendor", opcclient::ClassesDefault(kProgId + L"\\Opc\\Vendor"));
    // without the Opc key the vendor is written again
    ASSERT_NO_THROW(platform::comserver::DeleteClassesKey(kProgId + L"\\Opc\\Vendor"));
    ASSERT_NO_THROW(platform::comserver::DeleteClassesKey(kProgId + L"\\Opc"));
    ASSERT_EQ(0, RunProbe(L"/RegServer"));
    EXPECT_EQ(L"" OPC_PROBE_VENDOR, opcclient::ClassesDefault(kProgId + L"\\Opc\\Vendor"));
}

TEST_F(ServerLifecycleTest, ServerStartedByComEndsAtTheLastRelease) {
    {
        TComPtr<IOPCServer> first, second;
        ASSERT_EQ(S_OK, opcclient::CreateLocalServer(OPC_PROBE_PROGID, first));
        ASSERT_EQ(S_OK, opcclient::CreateLocalServer(OPC_PROBE_PROGID, second));
        first.Reset();
        TComPtr<IOPCCommon> common;
        ASSERT_EQ(S_OK, second.As(common));  // one object still holds the process
        LCID lcid = 0;
        EXPECT_EQ(S_OK, common->GetLocaleID(&lcid));
    }
    EXPECT_TRUE(opcclient::WaitUntilNoProcess(OPC_PROBE_EXE));
}

TEST_F(ServerLifecycleTest, ServerStartedByTheUserOutlivesItsClients) {
    std::wstring commandLine = L"\"" + ProbePath() + L"\"";
    STARTUPINFOW startup = {};
    startup.cb = sizeof(startup);
    PROCESS_INFORMATION info = {};
    ASSERT_TRUE(
        CreateProcessW(nullptr, &commandLine[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &info));
    platform::THandle process(info.hProcess);
    platform::THandle thread(info.hThread);
    // a client reaches the running program once its class object is registered; before that COM would start
    // a second one
    platform::THandle ready;
    ASSERT_TRUE(testsupport::PumpUntil(
        [&] {
            ready.reset(OpenEventW(SYNCHRONIZE, FALSE, OPC_PROBE_READY_EVENT));
            return static_cast<bool>(ready);
        },
        10000));
    ASSERT_EQ(WAIT_OBJECT_0, WaitForSingleObject(ready.get(), 10000));
    TComPtr<IOPCServer> server;
    ASSERT_EQ(S_OK, opcclient::CreateLocalServer(OPC_PROBE_PROGID, server));
    server.Reset();
    EXPECT_EQ(WAIT_TIMEOUT, WaitForSingleObject(process.get(), 1000));
    // ended the way its user ends it, so that its class object is revoked: Wine keeps the registration of a
    // killed server and sends the next client to it
    PostThreadMessageW(info.dwThreadId, WM_QUIT, 0, 0);
    EXPECT_EQ(WAIT_OBJECT_0, WaitForSingleObject(process.get(), 10000));
}

}  // namespace
