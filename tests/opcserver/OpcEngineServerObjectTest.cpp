// The server object in process: life and notifications, status, texts, locales, client name, group operations.
#include <gtest/gtest.h>

#include "opcserver/core/opc_error_codes.h"
#include "platform/win/task_mem.h"
#include "tests/opcserver/OpcEngineComTestSupport.h"

using namespace opcserver;
using namespace opctest;
using platform::TComPtr;
using platform::TTaskMem;

// Calls the server object's COM interfaces directly and checks result codes, out parameters and
// what the item server recorded. Apart from this first test, a fixture supplies one object held
// through server, common and container. Its creation is already entry 0 in Notifications, so the
// expected counts include it. The pointer in that entry leads to the client record, which some
// tests read to see the effect of a call. Memory handed out by a call belongs to the test, which
// passes it to TakeString or TTaskMem or frees it itself.
TEST(ServerObjectCreation, FailsWithoutAnItemServer) {
    platform::TComInit com;
    TComPtr<IOPCServer> server;
    EXPECT_EQ(TServerImpl::CreateInstance(IID_IOPCServer, server.OutVoid()), E_FAIL);
    EXPECT_FALSE(server);
}

TEST_F(ServerObjectTest, JoinsTheClientsAnnouncesItselfAndLeavesAtTheLastRelease) {
    ASSERT_EQ(itemServer->Notifications.size(), 1u);
    EXPECT_EQ(itemServer->Notifications[0].first, ncClientConnected);
    auto* client = static_cast<const TClientInfo*>(itemServer->Notifications[0].second);
    EXPECT_EQ(client->ServerState, 1u);
    EXPECT_EQ(client->LocaleId, 0x800u);
    {
        // The list is read under its lock, and the inner scope releases the guard before another
        // client joins and leaves.
        platform::TCsGuard guard = itemServer->Clients().Lock();
        ASSERT_EQ(itemServer->Clients().Items().size(), 1u);
        EXPECT_EQ(itemServer->Clients().Items()[0], client);
    }
    TComPtr<IOPCServer> second;
    ASSERT_EQ(TServerImpl::CreateInstance(IID_IOPCServer, second.OutVoid()), S_OK);
    // The second client adds entries 1 and 2, its connect and its disconnect, while the first is
    // still connected.
    second.Reset();
    container.Reset();
    common.Reset();
    // Three pointers hold the first object, so its disconnect, entry 3, comes only when the last
    // of them is reset.
    server.Reset();
    ASSERT_EQ(itemServer->Notifications.size(), 4u);
    EXPECT_EQ(itemServer->Notifications[2].first, ncClientDisconnected);
    // The client pointer is compared as an address only; the object behind it is gone by now and
    // must not be read.
    EXPECT_EQ(itemServer->Notifications[3], std::make_pair(2, static_cast<const void*>(client)));
    platform::TCsGuard guard = itemServer->Clients().Lock();
    EXPECT_TRUE(itemServer->Clients().Items().empty());
}

TEST_F(ServerObjectTest, OffersItsFiveInterfacesAsOneObject) {
    TComPtr<IUnknown> a, b;
    ASSERT_EQ(common->QueryInterface(IID_IUnknown, a.OutVoid()), S_OK);
    ASSERT_EQ(container->QueryInterface(IID_IUnknown, b.OutVoid()), S_OK);
    // COM identity: whichever interface is asked, IUnknown must come back as the same pointer, or
    // clients would take the object for two.
    EXPECT_EQ(a.get(), b.get());
    for (const IID* iid : {&IID_IOPCBrowseServerAddressSpace, &IID_IOPCItemProperties}) {
        TComPtr<IUnknown> offered, same;
        ASSERT_EQ(server->QueryInterface(*iid, offered.OutVoid()), S_OK);
        ASSERT_EQ(offered->QueryInterface(IID_IUnknown, same.OutVoid()), S_OK);
        EXPECT_EQ(same.get(), a.get());
    }
    TComPtr<IUnknown> none;
    EXPECT_EQ(server->QueryInterface(IID_IOPCGroupStateMgt, none.OutVoid()), E_NOINTERFACE);
    // A refused interface must leave the out pointer null.
    EXPECT_FALSE(none);
}

TEST_F(ServerObjectTest, StatusReportsTheItemServersTimesVendorAndTheProgramVersion) {
    // Stops the clock at a known value so that the current time can be compared exactly.
    itemServer->FixedClock = true;
    itemServer->Clock = FILETIME{0x11111111, 0x01D00000};
    OPCSERVERSTATUS* raw = nullptr;
    ASSERT_EQ(server->GetStatus(&raw), S_OK);
    // Frees the structure only. The vendor string is a separate allocation, which TakeString deals
    // with below.
    TTaskMem<OPCSERVERSTATUS> status(raw);
    EXPECT_EQ(CompareFileTime(&status->ftStartTime, &itemServer->StartTime), 0);
    EXPECT_EQ(status->ftCurrentTime.dwLowDateTime, 0x11111111u);
    // Nothing has been sent to this client yet, so the last update time is still zero in both
    // halves.
    EXPECT_EQ(status->ftLastUpdateTime.dwLowDateTime, 0u);
    EXPECT_EQ(status->ftLastUpdateTime.dwHighDateTime, 0u);
    EXPECT_EQ(status->dwServerState, OPC_STATUS_RUNNING);
    EXPECT_EQ(status->dwGroupCount, 0u);
    EXPECT_EQ(status->dwBandWidth, 0xFFFFFFFFu);
    // the test program's own file version is 1.1.5.12; the third number is not reported
    EXPECT_EQ(status->wMajorVersion, 1);
    EXPECT_EQ(status->wMinorVersion, 1);
    EXPECT_EQ(status->wBuildNumber, 12);
    EXPECT_EQ(status->wReserved, 0);
    EXPECT_EQ(TakeString(status->szVendorInfo), L"Test vendor Test server");
    EXPECT_EQ(server->GetStatus(nullptr), E_POINTER);
}

TEST_F(ServerObjectTest, ErrorStringsOfBothInterfaces) {
    LPWSTR text = nullptr;
    ASSERT_EQ(server->GetErrorString(OPC_S_CLAMP, 0x409, &text), S_OK);
    EXPECT_EQ(TakeString(text), L"A value passed to WRITE was accepted but the output was clamped.");
    ASSERT_EQ(common->GetErrorString(OPC_E_INVALIDITEMID, &text), S_OK);
    EXPECT_EQ(TakeString(text), L"The item definition doesn't conform to the server's syntax.");
    // A junk pointer goes in to show that a failing call overwrites it with null; otherwise a
    // client might free or read it.
    text = reinterpret_cast<LPWSTR>(1);
    EXPECT_EQ(server->GetErrorString(static_cast<HRESULT>(0xC0047777), 0x409, &text), E_INVALIDARG);
    EXPECT_EQ(text, nullptr);
    EXPECT_EQ(common->GetErrorString(static_cast<HRESULT>(0xC0047777), &text), E_INVALIDARG);
    EXPECT_EQ(text, nullptr);
}

TEST_F(ServerObjectTest, CommonGetErrorStringAsksInTheClientsLocale) {
    LCID user = GetUserDefaultLCID();
    ASSERT_EQ(common->SetLocaleID(user), S_OK);
    LPWSTR text = nullptr;
    // a system text comes in the asked language; the client's locale is the one asked for
    ASSERT_EQ(common->GetErrorString(HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND), &text), S_OK);
    std::wstring viaCommon = TakeString(text);
    // Asks for the same code with the locale named explicitly; equal texts show that the common
    // interface used the one set above.
    ASSERT_EQ(server->GetErrorString(HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND), user, &text), S_OK);
    EXPECT_EQ(TakeString(text), viaCommon);
    EXPECT_FALSE(viaCommon.empty());
}

TEST_F(ServerObjectTest, OnlyTheThreeAvailableLocalesAreAccepted) {
    struct {
        LCID Locale;
        HRESULT Result;
    } cases[] = {
        {0x800, S_OK},     {GetSystemDefaultLCID(), S_OK}, {GetUserDefaultLCID(), S_OK}, {0x400, E_INVALIDARG},
        {0, E_INVALIDARG}, {0x0C0A0C0A, E_INVALIDARG},
    };
    for (auto c : cases) {
        // The locale carries over from case to case, so a refused value is checked against what
        // was in force just before. After the accepted user default, for instance, 0x400 is
        // refused and the user default stays.
        LCID before = 0;
        ASSERT_EQ(common->GetLocaleID(&before), S_OK);
        EXPECT_EQ(common->SetLocaleID(c.Locale), c.Result) << std::hex << c.Locale;
        LCID after = 0;
        ASSERT_EQ(common->GetLocaleID(&after), S_OK);
        EXPECT_EQ(after, c.Result == S_OK ? c.Locale : before) << std::hex << c.Locale;
    }
    EXPECT_EQ(AvailableLocales(common.get()), (std::vector<LCID>{0x800, GetSystemDefaultLCID(), GetUserDefaultLCID()}));
}

// Covers a name with characters above 0xFF, a plain one, and null, which is stored as an empty
// name.
TEST_F(ServerObjectTest, EverySetClientNameStoresAndNotifies) {
    const void* client = itemServer->Notifications.at(0).second;
    for (const wchar_t* name : {L"Plant HMI \x010C\x0159", L"Plant HMI", static_cast<const wchar_t*>(nullptr)}) {
        ASSERT_EQ(common->SetClientName(name), S_OK);
        EXPECT_EQ(static_cast<const TClientInfo*>(client)->ClientName, name ? name : L"");
        EXPECT_EQ(itemServer->Notifications.back(), std::make_pair(3, client));
    }
    // One connect plus three name changes; the null name notifies as well.
    EXPECT_EQ(itemServer->Notifications.size(), 4u);
}

TEST_F(ServerObjectTest, GroupOperationsWithoutGroups) {
    TComPtr<IUnknown> unk;
    EXPECT_EQ(server->GetGroupByName(L"Pump", IID_IOPCGroupStateMgt, unk.Out()), E_INVALIDARG);
    // A null name is answered like an unknown one and isn't dereferenced.
    EXPECT_EQ(server->GetGroupByName(nullptr, IID_IOPCGroupStateMgt, unk.Out()), E_INVALIDARG);
    EXPECT_FALSE(unk);
    EXPECT_EQ(server->RemoveGroup(0x12345678, FALSE), E_INVALIDARG);
    EXPECT_EQ(server->RemoveGroup(0, TRUE), E_INVALIDARG);
}

TEST_F(ServerObjectTest, GroupEnumeratorsAreHandedOutEmptyForEveryScope) {
    // 0 and 7 lie just outside the OPCENUMSCOPE values 1 to 6; they are not refused either.
    for (int scope = 0; scope <= 7; ++scope) {
        TComPtr<IEnumUnknown> unknowns;
        // S_FALSE is a success code here: it says the enumerator is empty, but the pointer is
        // still set and has to be released.
        ASSERT_EQ(server->CreateGroupEnumerator(static_cast<OPCENUMSCOPE>(scope), IID_IEnumUnknown,
                                                reinterpret_cast<IUnknown**>(unknowns.Out())),
                  S_FALSE);
        ASSERT_TRUE(unknowns);
        IUnknown* element = nullptr;
        // Starts at 9 so that the 0 below can only come from Next writing it.
        ULONG fetched = 9;
        EXPECT_EQ(unknowns->Next(1, &element, &fetched), S_FALSE);
        EXPECT_EQ(fetched, 0u);
        TComPtr<IEnumString> names;
        ASSERT_EQ(server->CreateGroupEnumerator(static_cast<OPCENUMSCOPE>(scope), IID_IEnumString,
                                                reinterpret_cast<IUnknown**>(names.Out())),
                  S_FALSE);
        ASSERT_TRUE(names);
    }
    TComPtr<IUnknown> other;
    EXPECT_EQ(server->CreateGroupEnumerator(OPC_ENUM_ALL, IID_IOPCGroupStateMgt, other.Out()), E_NOINTERFACE);
    EXPECT_FALSE(other);
}

TEST_F(ServerObjectTest, LastUpdateTimeIsStampedByTheItemServersClock) {
    itemServer->FixedClock = true;
    itemServer->Clock = FILETIME{5, 6};
    // The recorded const void* must first become the TClientInfo it was taken from and only then
    // the derived TServerImpl. A direct cast from void* would skip the address adjustment that
    // multiple inheritance may need.
    auto* impl = static_cast<TServerImpl*>(
        const_cast<TClientInfo*>(static_cast<const TClientInfo*>(itemServer->Notifications.at(0).second)));
    FILETIME stamped{};
    // Hands the stamp back through its argument and also keeps it in the object, where GetStatus
    // finds it.
    impl->TouchLastUpdate(stamped);
    EXPECT_EQ(stamped.dwLowDateTime, 5u);
    OPCSERVERSTATUS* raw = nullptr;
    ASSERT_EQ(server->GetStatus(&raw), S_OK);
    TTaskMem<OPCSERVERSTATUS> status(raw);
    // The owner above releases only the structure, so the unused vendor string is freed by hand.
    CoTaskMemFree(status->szVendorInfo);
    EXPECT_EQ(status->ftLastUpdateTime.dwLowDateTime, 5u);
    EXPECT_EQ(status->ftLastUpdateTime.dwHighDateTime, 6u);
}
