// Groups in process: names, rates, deadband, how a group dies, clones, and the server object's group operations.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "opcserver/core/opc_error_codes.h"
#include "tests/opcserver/OpcEngineGroupTestSupport.h"
#include "tests/support/group_state.h"

using namespace opcserver;
using namespace opctest;
using platform::TComPtr;
using testsupport::GroupStateOf;
using testsupport::TGroupState;

namespace {

// A state query that returns anything but S_OK yields "?", so one string comparison tells both
// whether a group still answers and what it is called.
std::wstring NameOf(IOPCGroupStateMgt* group) {
    TGroupState state = GroupStateOf(group);
    return state.Result == S_OK ? state.Name : L"?";
}

// The result of CreateGroupEnumerator is not looked at: a pointer left null skips the loop and
// gives an empty list, the same as an enumerator with nothing in it. Names are asked for singly,
// which is why Next may be given a null count pointer.
std::vector<std::wstring> EnumeratedNames(IOPCServer* server, OPCENUMSCOPE scope) {
    TComPtr<IEnumString> names;
    server->CreateGroupEnumerator(scope, IID_IEnumString, reinterpret_cast<IUnknown**>(names.Out()));
    std::vector<std::wstring> r;
    LPOLESTR name = nullptr;
    while (names && names->Next(1, &name, nullptr) == S_OK) r.push_back(TakeString(name));
    return r;
}

}  // namespace

TEST_F(GroupTest, NamesAreTrimmedMadeUpWhenEmptyAndUniqueInAnyLetterCase) {
    // The returned group pointer dies with this statement, yet the next line must still collide
    // with "Pump": the server object's list keeps a group alive, not the client's reference.
    EXPECT_EQ(NameOf(Add(L"  Pump \t").Group.get()), L"Pump");
    EXPECT_EQ(Add(L"PUMP").Result, OPC_E_DUPLICATENAME);
    // Taking "group0" in lower case blocks the first made-up name. The null name below would
    // otherwise become Group0; it gets Group1, and the blank one, empty once trimmed, gets Group2.
    EXPECT_EQ(NameOf(Add(L"group0").Group.get()), L"group0");
    EXPECT_EQ(NameOf(Add(nullptr).Group.get()), L"Group1");
    EXPECT_EQ(NameOf(Add(L"   ").Group.get()), L"Group2");
    // a character the ANSI code page has no exact counterpart for is refused, not mapped to a look-alike
    TAdded odd = Add(L"Pump\x0159");
    EXPECT_EQ(odd.Result, E_INVALIDARG);
    EXPECT_FALSE(odd.Group);
    // The names come back sorted without regard to case, not in order of creation: Pump was added
    // first and is listed last.
    EXPECT_EQ(EnumeratedNames(server.get(), OPC_ENUM_ALL),
              (std::vector<std::wstring>{L"group0", L"Group1", L"Group2", L"Pump"}));
    for (const wchar_t* name : {L"pump", L"PUMP", L"Pump"}) {
        TComPtr<IOPCItemMgt> found;
        EXPECT_EQ(server->GetGroupByName(name, IID_IOPCItemMgt, reinterpret_cast<IUnknown**>(found.Out())), S_OK);
        EXPECT_TRUE(found);
    }
    TComPtr<IUnknown> none;
    // A lookup does not trim. AddGroup would have turned " Pump" into "Pump", but here the blank
    // makes it an unknown name. The next call finds the group and fails on the interface instead,
    // so the two errors stay distinct.
    EXPECT_EQ(server->GetGroupByName(L" Pump", IID_IOPCGroupStateMgt, none.Out()), E_INVALIDARG);
    EXPECT_EQ(server->GetGroupByName(L"Pump", IID_IOPCPublicGroupStateMgt, none.Out()), E_NOINTERFACE);
    EXPECT_FALSE(none);
}

TEST_F(GroupTest, RatesBelowTheMinimumAreRaisedAndReported) {
    struct {
        DWORD Requested, Revised;
        HRESULT Result;
    } cases[] = {
        {0, 20, OPC_S_UNSUPPORTEDRATE}, {19, 20, OPC_S_UNSUPPORTEDRATE}, {20, 20, S_OK}, {1000, 1000, S_OK},
        {0x7FFFFFFF, 0x7FFFFFFF, S_OK},
    };
    for (auto c : cases) {
        TAdded added = Add(nullptr, c.Requested);
        EXPECT_EQ(added.Result, c.Result) << c.Requested;
        EXPECT_EQ(added.Rate, c.Revised) << c.Requested;
        DWORD revised = 0;
        // Half the first rate gives SetState a request of its own: 1000 becomes 500 and stands,
        // while 20 becomes 10 and is raised to 20. Both calls must keep the same minimum.
        DWORD requested = c.Requested / 2;
        EXPECT_EQ(added.Group->SetState(&requested, &revised, nullptr, nullptr, nullptr, nullptr, nullptr),
                  requested < 20 ? OPC_S_UNSUPPORTEDRATE : S_OK);
        EXPECT_EQ(revised, std::max<DWORD>(requested, 20));
    }
    // With all pointers null there is nothing to change, and that counts as success.
    EXPECT_EQ(Add(nullptr).Group->SetState(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr), S_OK);
}

TEST_F(GroupTest, StateOfANewGroupAndTheDeadbandRule) {
    TIME_ZONE_INFORMATION zone{};
    GetTimeZoneInformation(&zone);
    TAdded added = Add(L"Tank", 500, TRUE);
    TGroupState state = GroupStateOf(added.Group.get());
    ASSERT_EQ(state.Result, S_OK);
    EXPECT_EQ(state.Name, L"Tank");
    EXPECT_EQ(state.Rate, 500u);
    EXPECT_EQ(state.Active, TRUE);
    // The expected bias is read from the machine, so the check holds in whatever time zone the
    // test runs. It is the plain Bias, without the daylight part.
    EXPECT_EQ(state.TimeBias, zone.Bias);
    EXPECT_EQ(state.Deadband, 0.0f);
    EXPECT_EQ(state.Locale, 0x409u);
    EXPECT_EQ(state.Client, 7u);
    EXPECT_EQ(state.Server, added.Handle);

    // The upper bound is exact: 100 passes and the slightly larger 100.0001 does not. Below zero a
    // vanishingly small -1e-21 is accepted and stored unchanged, while -0.5 is refused. NaN
    // compares false with both bounds, so a check that merely looks for values outside the range
    // would let it through.
    struct {
        FLOAT Value;
        HRESULT Result;
    } cases[] = {
        {100.0f, S_OK},
        {100.0001f, E_INVALIDARG},
        {-1e-21f, S_OK},
        {-0.5f, E_INVALIDARG},
        {std::numeric_limits<FLOAT>::quiet_NaN(), E_INVALIDARG},
    };
    for (auto c : cases) {
        // The rows build on each other: a refused value must leave what the last accepted row
        // stored, which is 100 after the second row and -1e-21 after the last two.
        FLOAT before = Impl(added.Group.get()).PercentDeadband;
        LCID newLcid = 0x407;
        EXPECT_EQ(added.Group->SetState(nullptr, nullptr, nullptr, nullptr, &c.Value, &newLcid, nullptr), c.Result);
        EXPECT_EQ(Impl(added.Group.get()).PercentDeadband, c.Result == S_OK ? c.Value : before);
        // a refused deadband ends the call before the later settings
        EXPECT_EQ(Impl(added.Group.get()).LocaleId, c.Result == S_OK ? 0x407u : 0x409u);
        // An accepted row has left 0x407 here. Without putting 0x409 back, the next refused row
        // could not show that its locale was never applied.
        Impl(added.Group.get()).LocaleId = 0x409;
    }
    FLOAT bad = 101;
    LONG one = 1;
    OPCHANDLE handle = 0;
    DWORD rate = 0;
    EXPECT_EQ(server->AddGroup(L"Bad", TRUE, 100, 1, &one, &bad, 0, &handle, &rate, IID_IOPCGroupStateMgt,
                               reinterpret_cast<IUnknown**>(added.Group.Out())),
              E_INVALIDARG);
    EXPECT_FALSE(added.Group);
    // The refused AddGroup must not leave its name in the list, or this would answer
    // OPC_E_DUPLICATENAME.
    EXPECT_EQ(Add(L"Bad").Result, S_OK);
}

TEST_F(GroupTest, AGroupWithoutTheAskedInterfaceIsAnnouncedRemovedAndLeavesItsNameFree) {
    OPCHANDLE handle = 0;
    DWORD rate = 0;
    TComPtr<IUnknown> unk;
    EXPECT_EQ(server->AddGroup(L"Pump", TRUE, 1000, 1, nullptr, nullptr, 0, &handle, &rate, IID_IOPCServer, unk.Out()),
              E_NOINTERFACE);
    EXPECT_FALSE(unk);
    // The group is created and announced before its interface is queried, so the failure has to be
    // followed by a removal notice. The item server then sees a matching pair.
    EXPECT_EQ(Codes(), (std::vector<int>{ncClientConnected, ncGroupAdded, ncGroupRemoved}));
    EXPECT_EQ(Add(L"Pump").Result, S_OK);
}

TEST_F(GroupTest, ReleasingAListedGroupKeepsItRemovingItDestroysItOrMarksItInUse) {
    TAdded free = Add(L"Free");
    OPCHANDLE freeHandle = free.Handle;
    free.Group.Reset();
    TComPtr<IOPCGroupStateMgt> again;
    // The client's last reference is gone by now, and the group is still found by name because it
    // is still listed.
    ASSERT_EQ(server->GetGroupByName(L"free", IID_IOPCGroupStateMgt, reinterpret_cast<IUnknown**>(again.Out())), S_OK);
    again.Reset();
    // With no client reference left, RemoveGroup destroys the group inside the call, so the notice
    // is already there when it returns.
    size_t before = itemServer->Notifications.size();
    EXPECT_EQ(server->RemoveGroup(freeHandle, FALSE), S_OK);
    EXPECT_EQ(itemServer->Notifications.size(), before + 1);
    EXPECT_EQ(itemServer->Notifications.back().first, ncGroupRemoved);
    EXPECT_EQ(server->RemoveGroup(freeHandle, FALSE), E_INVALIDARG);

    // Force changes the answer and nothing else: S_OK instead of OPC_S_INUSE. Either way the held
    // object lives on, detached from the list, and refuses calls until its last release.
    for (BOOL force : {FALSE, TRUE}) {
        TAdded held = Add(L"Held");
        EXPECT_EQ(server->RemoveGroup(held.Handle, force), force ? S_OK : OPC_S_INUSE);
        // the name is free at once and the status no longer counts it
        TAdded next = Add(L"HELD");
        EXPECT_EQ(next.Result, S_OK);
        OPCSERVERSTATUS* raw = nullptr;
        ASSERT_EQ(server->GetStatus(&raw), S_OK);
        platform::TTaskMem<OPCSERVERSTATUS> status(raw);
        // The vendor text is an allocation of its own inside the structure, so it is freed apart
        // from the block that the owner above frees.
        CoTaskMemFree(status->szVendorInfo);
        EXPECT_EQ(status->dwGroupCount, 1u);
        EXPECT_EQ(NameOf(held.Group.get()), L"?");
        EXPECT_EQ(held.Group->SetName(L"Other"), E_FAIL);
        TComPtr<IUnknown> clone;
        EXPECT_EQ(held.Group->CloneGroup(L"C", IID_IUnknown, clone.Out()), E_FAIL);
        // Counted after RemoveGroup, so the single new notice must come from the release below.
        // For a held group ncGroupRemoved marks the end of the object, not its leaving the list.
        before = itemServer->Notifications.size();
        held.Group.Reset();
        ASSERT_EQ(itemServer->Notifications.size(), before + 1);
        EXPECT_EQ(itemServer->Notifications.back().first, ncGroupRemoved);
        // Takes the second group out of the list, so that the next pass again finds a group count
        // of 1.
        EXPECT_EQ(server->RemoveGroup(next.Handle, TRUE), S_OK);
    }
}

TEST_F(GroupTest, AStaleGroupHandleNamesNoNewerGroup) {
    TAdded first = Add(L"First");
    OPCHANDLE stale = first.Handle;
    first.Group.Reset();
    ASSERT_EQ(server->RemoveGroup(stale, FALSE), S_OK);
    // the next group may well get the freed memory; it does not get the handle
    TAdded second = Add(L"Second");
    EXPECT_NE(second.Handle, stale);
    // Force is set, so if the old handle did match the newer group, that group would be lost here.
    EXPECT_EQ(server->RemoveGroup(stale, TRUE), E_INVALIDARG);
    EXPECT_EQ(NameOf(second.Group.get()), L"Second");
    // A handle made from the object's address could return together with reused memory, so it must
    // differ from the address cut down to handle size.
    EXPECT_NE(second.Handle, static_cast<OPCHANDLE>(reinterpret_cast<UINT_PTR>(&Impl(second.Group.get()))));
}

TEST_F(GroupTest, SetNameRenamesWithinTheServerObjectsList) {
    TAdded a = Add(L"Alpha");
    TAdded b = Add(L"Beta");
    // The order matters: the refused names come first and must leave the group as Alpha. "alpha"
    // is a duplicate even though the group itself holds that name, and a null or blank name is
    // refused where AddGroup would make one up. The last row renames the group.
    struct {
        const wchar_t* Name;
        HRESULT Result;
    } cases[] = {
        {L"alpha", OPC_E_DUPLICATENAME}, {L"BETA", OPC_E_DUPLICATENAME}, {nullptr, E_INVALIDARG},
        {L"  ", E_INVALIDARG},           {L"Gamma\x0159", E_INVALIDARG}, {L" Gamma ", S_OK},
    };
    for (auto c : cases) EXPECT_EQ(a.Group->SetName(c.Name), c.Result);
    EXPECT_EQ(NameOf(a.Group.get()), L"Gamma");
    TComPtr<IUnknown> unk;
    // The rename moves the group within the list: the old name stops matching at once and can be
    // used for a new group below.
    EXPECT_EQ(server->GetGroupByName(L"Alpha", IID_IUnknown, unk.Out()), E_INVALIDARG);
    EXPECT_EQ(server->GetGroupByName(L"gamma", IID_IUnknown, unk.Out()), S_OK);
    EXPECT_EQ(Add(L"Alpha").Result, S_OK);
}

TEST_F(GroupTest, CloneIsInactiveWithTheSameSettingsAndUnknownInterfacesLeaveNothing) {
    // The source is active and has a rate of its own, so the checks can tell the settings a clone
    // takes over from the active state, which it does not.
    TAdded source = Add(L"Source", 250, TRUE);
    FLOAT deadband = 5;
    ASSERT_EQ(source.Group->SetState(nullptr, nullptr, nullptr, nullptr, &deadband, nullptr, nullptr), S_OK);
    TComPtr<IOPCGroupStateMgt> clone;
    ASSERT_EQ(source.Group->CloneGroup(nullptr, IID_IOPCGroupStateMgt, reinterpret_cast<IUnknown**>(clone.Out())),
              S_OK);
    TGroupImpl& c = Impl(clone.get());
    EXPECT_EQ(c.GroupName, "Group0");
    EXPECT_FALSE(c.Active);
    EXPECT_EQ(c.UpdateRate, 250u);
    EXPECT_EQ(c.PercentDeadband, 5.0f);
    EXPECT_EQ(c.ClientGroupHandle, 7u);
    EXPECT_EQ(c.LocaleId, 0x409u);
    TComPtr<IUnknown> none;
    // The clone named Copy fails on its interface and must vanish again: it is absent from the
    // enumeration below, and its name can then be added.
    EXPECT_EQ(source.Group->CloneGroup(L"Copy", IID_IOPCServer, none.Out()), E_NOINTERFACE);
    EXPECT_EQ(source.Group->CloneGroup(L"source", IID_IUnknown, none.Out()), OPC_E_DUPLICATENAME);
    EXPECT_FALSE(none);
    EXPECT_EQ(EnumeratedNames(server.get(), OPC_ENUM_ALL), (std::vector<std::wstring>{L"Group0", L"Source"}));
    EXPECT_EQ(Add(L"Copy").Result, S_OK);
}

TEST_F(GroupTest, EnumeratorsListTheGroupsByNameForThePrivateAndAllScopes) {
    Add(L"b");
    Add(L"A");
    for (int scope = 0; scope <= 7; ++scope) {
        // These scopes include private groups, alone or together with public ones. The public
        // scopes 2 and 5, and 0 and 7 outside the enumeration, list nothing and answer S_FALSE
        // instead of an error.
        bool all = scope == 1 || scope == 3 || scope == 4 || scope == 6;
        std::vector<std::wstring> expected;
        if (all) expected = {L"A", L"b"};
        EXPECT_EQ(EnumeratedNames(server.get(), static_cast<OPCENUMSCOPE>(scope)), expected) << scope;
        TComPtr<IEnumUnknown> unknowns;
        EXPECT_EQ(server->CreateGroupEnumerator(static_cast<OPCENUMSCOPE>(scope), IID_IEnumUnknown,
                                                reinterpret_cast<IUnknown**>(unknowns.Out())),
                  all ? S_OK : S_FALSE);
    }
    // an enumerator holds the groups: removing one without force answers in use
    TComPtr<IEnumUnknown> unknowns;
    ASSERT_EQ(
        server->CreateGroupEnumerator(OPC_ENUM_ALL, IID_IEnumUnknown, reinterpret_cast<IUnknown**>(unknowns.Out())),
        S_OK);
    TComPtr<IOPCGroupStateMgt> a;
    ASSERT_EQ(server->GetGroupByName(L"A", IID_IOPCGroupStateMgt, reinterpret_cast<IUnknown**>(a.Out())), S_OK);
    // The identity is the same number as the server handle, which the Add calls above did not
    // keep.
    OPCHANDLE handle = Impl(a.get()).Identity;
    // Without this release the test's own pointer would account for the in-use answer.
    a.Reset();
    EXPECT_EQ(server->RemoveGroup(handle, FALSE), OPC_S_INUSE);
}

TEST_F(GroupTest, TheServerObjectsEndLeavesHeldGroupsInertUntilTheirLastRelease) {
    TAdded held = Add(L"Held");
    TAdded removed = Add(L"Removed");
    // This group leaves the list before the server object ends, while Held is still listed at that
    // time. Both must end up equally inert.
    ASSERT_EQ(server->RemoveGroup(removed.Handle, FALSE), OPC_S_INUSE);
    Add(L"Unheld");
    // Read now because the lookup is repeated after the server object has ended, when the same
    // identity must no longer be found.
    UINT_PTR identity = Impl(held.Group.get()).Identity;
    // the engine window hands timer messages to the live group of that identity only
    EXPECT_EQ(LiveGroups.Find(identity), static_cast<TLiveGroup*>(&Impl(held.Group.get())));
    ReleaseInterfaces();
    EXPECT_EQ(LiveGroups.Find(identity), nullptr);
    // The first four codes are the connection and three added groups. Taking Removed off the list
    // added none, since it is still held.
    std::vector<int> codes = Codes();
    // disconnected first, then only the unheld group goes
    EXPECT_EQ(std::vector<int>(codes.begin() + 4, codes.end()),
              (std::vector<int>{ncClientDisconnected, ncGroupRemoved}));
    EXPECT_EQ(NameOf(held.Group.get()), L"?");
    EXPECT_EQ(NameOf(removed.Group.get()), L"?");
    // A held group outlives its server object, so its pointer back must be cleared or it would
    // dangle.
    EXPECT_EQ(Impl(held.Group.get()).OwnerServer, nullptr);
    held.Group.Reset();
    removed.Group.Reset();
    codes = Codes();
    // Six codes were there before the two releases; each of those adds exactly one removal notice,
    // even with the server object gone.
    EXPECT_EQ(std::vector<int>(codes.begin() + 6, codes.end()), (std::vector<int>{ncGroupRemoved, ncGroupRemoved}));
}
