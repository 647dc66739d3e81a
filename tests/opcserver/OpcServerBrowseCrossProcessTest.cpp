// Browsing and item properties of dactoserver as an OPC client reaches them across the process boundary: the test
// host's two-device space (OpcEngineTwoDevices.h) through the proxy/stub DLL.
#include <windows.h>
#include <oleauto.h>

#include <gtest/gtest.h>

#include <cmath>
#include <iterator>
#include <string>
#include <vector>

#include "OpcEngineDa.h"
#include "platform/win/com_ptr.h"
#include "platform/win/task_mem.h"
#include "tests/support/browse_names.h"
#include "tests/support/com_test_fixture.h"
#include "tests/support/opc_client.h"

using platform::TComPtr;
using platform::TTaskMem;
using platform::TTaskString;
using platform::TTaskStringArray;
using TNames = std::vector<std::wstring>;

namespace {

// Drives a server running in a process of its own through its browse and property interfaces and
// compares what arrives with a small known item space. SetUp registers the program, creates the
// object by ProgID and queries the two further interfaces from it; the tests then work on these
// pointers. The browse position is state of the server object, so a ChangeBrowsePosition call
// shapes the later Browse, Names and ItemId calls of the same test. A derived fixture starts the
// same server under heap checks, for counts too large to marshal.
class BrowseAcrossProcesses : public opcclient::TComTest {
protected:
    // Registration has to come before creation, because the ProgID is looked up in the registry. A
    // failed ASSERT leaves SetUp at once, and gtest then skips the test body but still runs
    // TearDown.
    void SetUp() override {
        ASSERT_EQ(opcclient::RunProgram(opcclient::SiblingPath(L"dactoserver.exe"), L"/RegServer"), 0);
        ASSERT_EQ(opcclient::CreateLocalServer(L"dactoserver.TVirlo80.1", server), S_OK);
        ASSERT_EQ(server.As(browse), S_OK);
        ASSERT_EQ(server.As(properties), S_OK);
    }
    // The interfaces go in the reverse of the order in which SetUp got them.
    void TearDown() override {
        properties.Reset();
        browse.Reset();
        server.Reset();
    }

    // With the defaults VT_EMPTY and 0 neither the data type nor the access rights filter the
    // result. The HRESULT is passed on so that a test can tell an empty result, S_FALSE, from a
    // refusal.
    HRESULT Browse(OPCBROWSETYPE type, TNames& names, VARTYPE typeFilter = VT_EMPTY, DWORD access = 0) {
        return opcclient::BrowseNames(*browse.get(), type, names, typeFilter, access);
    }
    // Drops the HRESULT, so a failed browse shows up here just as a list that differs from the
    // expected one.
    TNames Names(OPCBROWSETYPE type) {
        TNames names;
        Browse(type, names);
        return names;
    }
    std::wstring ItemId(const wchar_t* name) {
        // GetItemID takes a writable string, hence the copy. For an empty name &in[0] still points
        // at a terminating zero.
        std::wstring in = name;
        TTaskString id;
        HRESULT hr = browse->GetItemID(&in[0], id.Out());
        if (hr != S_OK) return (id ? L"<handed out> " : L"<none> ") + std::to_wstring(hr);
        return id ? std::wstring(id.get()) : L"<null>";
    }

    TComPtr<IOPCServer> server;
    TComPtr<IOPCBrowseServerAddressSpace> browse;
    TComPtr<IOPCItemProperties> properties;
};

// GetSystemTime gives UTC, which the conversion keeps. The result counts days, so one minute is
// 1/1440 of a unit, the tolerance used for the timestamp property.
double UtcNowAsOleDate() {
    SYSTEMTIME now;
    GetSystemTime(&now);
    double date = 0;
    SystemTimeToVariantTime(&now, &date);
    return date;
}

}  // namespace

TEST_F(BrowseAcrossProcesses, TwoDevicesFlatAndHierarchically) {
    OPCNAMESPACETYPE organisation{};
    ASSERT_EQ(browse->QueryOrganization(&organisation), S_OK);
    EXPECT_EQ(organisation, OPC_NS_HIERARCHIAL);
    const TNames all{L"D1.A.x", L"D1.A.y", L"D1.B", L"D2.Stav", L"D2.Teplota"};
    TNames names;
    ASSERT_EQ(Browse(OPC_FLAT, names), S_OK);
    EXPECT_EQ(names, all);
    EXPECT_EQ(Names(OPC_BRANCH), (TNames{L"D1", L"D2"}));
    // The root holds branches but no leaves: a success with nothing to list. names still carries
    // the five ids of the flat browse, so the check for emptiness also shows that the old content
    // was dropped.
    EXPECT_EQ(Browse(OPC_LEAF, names), S_FALSE);
    EXPECT_TRUE(names.empty());

    ASSERT_EQ(browse->ChangeBrowsePosition(OPC_BROWSE_DOWN, L"D1"), S_OK);
    EXPECT_EQ(Names(OPC_BRANCH), TNames{L"A"});
    EXPECT_EQ(Names(OPC_LEAF), TNames{L"B"});
    ASSERT_EQ(browse->ChangeBrowsePosition(OPC_BROWSE_DOWN, L"A"), S_OK);
    EXPECT_EQ(Names(OPC_LEAF), (TNames{L"x", L"y"}));
    // OPC_BROWSE_TO takes a full id and jumps from D1.A straight to D2, without going up first.
    ASSERT_EQ(browse->ChangeBrowsePosition(OPC_BROWSE_TO, L"D2"), S_OK);
    EXPECT_EQ(Names(OPC_LEAF), (TNames{L"Stav", L"Teplota"}));
    EXPECT_EQ(browse->ChangeBrowsePosition(OPC_BROWSE_UP, L""), S_OK);
    // The first step up led from D2 to the root, and above the root there is nothing.
    EXPECT_EQ(browse->ChangeBrowsePosition(OPC_BROWSE_UP, L""), E_FAIL);
    // A leaf, a device that does not exist and a direction one past OPC_BROWSE_TO are refused in
    // turn. The refused moves must leave the position at the root, which the branch list after
    // them confirms.
    EXPECT_EQ(browse->ChangeBrowsePosition(OPC_BROWSE_DOWN, L"D1.B"), E_INVALIDARG);
    EXPECT_EQ(browse->ChangeBrowsePosition(OPC_BROWSE_TO, L"D3"), E_INVALIDARG);
    EXPECT_EQ(browse->ChangeBrowsePosition(static_cast<OPCBROWSEDIRECTION>(4), L"D1"), E_INVALIDARG);
    EXPECT_EQ(Names(OPC_BRANCH), (TNames{L"D1", L"D2"}));

    // a second client has a position of its own
    TComPtr<IOPCServer> other;
    ASSERT_EQ(opcclient::CreateLocalServer(L"dactoserver.TVirlo80.1", other), S_OK);
    TComPtr<IOPCBrowseServerAddressSpace> otherBrowse;
    ASSERT_EQ(other.As(otherBrowse), S_OK);
    ASSERT_EQ(otherBrowse->ChangeBrowsePosition(OPC_BROWSE_DOWN, L"D2"), S_OK);
    // Had the move of otherBrowse to D2 shifted this client too, the list would be empty, since D2
    // holds leaves but no branches.
    EXPECT_EQ(Names(OPC_BRANCH), (TNames{L"D1", L"D2"}));
}

TEST_F(BrowseAcrossProcesses, Filters) {
    // One row per filter combination. Asking for writable items drops D1.A.y and D2.Teplota, the
    // same two that VT_R8 selects; VT_I4 matches nothing and gives S_FALSE. The branch row expects
    // both devices in spite of its two filters. The last two rows pass a browse type and an access
    // mask of 4, each just outside its defined values.
    struct {
        OPCBROWSETYPE Type;
        VARTYPE TypeFilter;
        DWORD Access;
        HRESULT Result;
        TNames Names;
    } cases[] = {
        {OPC_FLAT, VT_EMPTY, OPC_WRITEABLE, S_OK, {L"D1.A.x", L"D1.B", L"D2.Stav"}},
        {OPC_FLAT, VT_R8, 0, S_OK, {L"D1.A.y", L"D2.Teplota"}},
        {OPC_FLAT, VT_I4, 0, S_FALSE, {}},
        {OPC_BRANCH, VT_BSTR, OPC_WRITEABLE, S_OK, {L"D1", L"D2"}},
        {static_cast<OPCBROWSETYPE>(4), VT_EMPTY, 0, E_INVALIDARG, {}},
        {OPC_FLAT, VT_EMPTY, 4, E_INVALIDARG, {}},
    };
    for (const auto& c : cases) {
        TNames names;
        // The type and filter in the message tell which row failed.
        EXPECT_EQ(Browse(c.Type, names, c.TypeFilter, c.Access), c.Result) << c.Type << " " << c.TypeFilter;
        EXPECT_EQ(names, c.Names) << c.Type << " " << c.TypeFilter;
    }
}

TEST_F(BrowseAcrossProcesses, ItemIdsComeBackAsFullIds) {
    // The position D1.A matters below: "x" is found relative to it, while "Teplota" lies under D2
    // and is not found from here.
    ASSERT_EQ(browse->ChangeBrowsePosition(OPC_BROWSE_TO, L"D1.A"), S_OK);
    EXPECT_EQ(ItemId(L"x"), L"D1.A.x");
    EXPECT_EQ(ItemId(L"D1.B"), L"D1.B");
    // The lookup ignores case and answers with the spelling of the item space.
    EXPECT_EQ(ItemId(L"d2"), L"D2");
    EXPECT_EQ(ItemId(L""), L"");
    EXPECT_EQ(ItemId(L"Teplota"), L"<none> " + std::to_wstring(E_INVALIDARG));
    // U+0100 is an A with a macron. A conversion that maps it to the plain letter would turn this
    // id into the existing D1.A.x, so the refusal shows that no such mapping takes place.
    EXPECT_EQ(ItemId(L"D1.\x0100.x"), L"<none> " + std::to_wstring(E_INVALIDARG));
    TComPtr<IEnumString> paths;
    EXPECT_EQ(browse->BrowseAccessPaths(L"D1.B", paths.Out()), E_NOTIMPL);
    EXPECT_FALSE(paths);
}

// A variable of the environment that the server started from here inherits, for the length of SetUp.
class TEnvironmentSetting {
public:
    TEnvironmentSetting(const wchar_t* name, const wchar_t* value) : name_(name) {
        wchar_t old[512] = {};
        DWORD length = GetEnvironmentVariableW(name, old, 512);
        // GetEnvironmentVariableW returns 0 for a missing variable and the needed size when the
        // buffer is too small, so had_ stands for a value that was read in full.
        had_ = length > 0 && length < 512;
        if (had_) old_ = old;
        SetEnvironmentVariableW(name, value);
    }
    // A null value deletes the variable, which brings back the state in which it was not set.
    ~TEnvironmentSetting() { SetEnvironmentVariableW(name_, had_ ? old_.c_str() : nullptr); }
    // A copy would restore the variable a second time, at the end of its own life.
    TEnvironmentSetting(const TEnvironmentSetting&) = delete;
    TEnvironmentSetting& operator=(const TEnvironmentSetting&) = delete;

private:
    // Kept as a pointer, so the name must outlive the object; a literal does.
    const wchar_t* name_;
    bool had_ = false;
    std::wstring old_;
};

// The server under the system's heap checks, which stop it at the first write past a block: a server that
// writes into the stub's wrapped array answers no call after it.
class HeapCheckedBrowse : public BrowseAcrossProcesses {
protected:
    void SetUp() override {
        // A process receives its environment when it is created, so the variable must be set
        // before the base SetUp starts the server. Restoring it afterwards does not reach the
        // running process.
        TEnvironmentSetting checks(L"WINEDEBUG", L"-all,err+heap,warn+heap");
        BrowseAcrossProcesses::SetUp();
    }
};

// Counts whose array of pointers passes 2^32: the stub's array for them wraps to a few bytes, so the server must
// refuse them before it writes anything, and it goes on serving. Returning, the stub itself fails such a count.
TEST_F(HeapCheckedBrowse, EnumeratorsRefuseCountsThatNoPointerArrayHolds) {
    // Either side may refuse first: the server with E_INVALIDARG, or the marshaling code with its
    // invalid bound error.
    const HRESULT kRefused[] = {E_INVALIDARG, HRESULT_FROM_WIN32(RPC_S_INVALID_BOUND)};
    auto refused = [&](HRESULT hr) { return hr == kRefused[0] || hr == kRefused[1]; };
    const TNames all = Names(OPC_FLAT);
    ASSERT_GT(all.size(), 2u);
    TComPtr<IOPCGroupStateMgt> group;
    OPCHANDLE handle = 0;
    DWORD revised = 0;
    // Gives the group enumerator below something to hand out. Without a group, Next would have
    // nothing to write, whatever the count.
    ASSERT_EQ(server->AddGroup(L"G", TRUE, 1000, 1, nullptr, nullptr, 0, &handle, &revised, IID_IOPCGroupStateMgt,
                               reinterpret_cast<IUnknown**>(group.Out())),
              S_OK);
    TComPtr<IConnectionPointContainer> container;
    ASSERT_EQ(server.As(container), S_OK);
    for (int round = 0; round < 20; ++round) {
        // With pointers of 4 bytes, 0x40000000 * 4 wraps to 0 bytes and 0x40000001 * 4 to 4 bytes.
        for (ULONG celt : {0x40000000u, 0x40000001u}) {
            TComPtr<IEnumString> names;
            ASSERT_EQ(browse->BrowseOPCItemIDs(OPC_FLAT, L"", VT_EMPTY, 0, names.Out()), S_OK);
            LPOLESTR strings[64] = {};
            // The 9 is a marker: after a refusal fetched may have been set to 0 or left alone, but
            // no other number is accepted.
            ULONG fetched = 9;
            EXPECT_PRED1(refused, names->Next(celt, strings, &fetched)) << std::hex << celt;
            EXPECT_TRUE(fetched == 0 || fetched == 9) << fetched;
            // TTaskString takes over whatever the slot holds, so a string handed out by mistake is
            // freed as well as reported.
            for (LPOLESTR string : strings) EXPECT_EQ(TTaskString(string).get(), nullptr);
            TNames rest;
            // The loop goes by fetched and not by the result, because a last batch of fewer than
            // 64 names comes with S_FALSE and still has to be collected.
            while (names->Next(64, strings, &fetched), fetched > 0)
                for (ULONG i = 0; i < fetched; ++i) rest.push_back(TTaskString(strings[i]).get());
            EXPECT_EQ(rest, all);  // the refused call moved nothing

            TComPtr<IEnumUnknown> groups;
            ASSERT_EQ(server->CreateGroupEnumerator(OPC_ENUM_ALL, IID_IEnumUnknown,
                                                    reinterpret_cast<IUnknown**>(groups.Out())),
                      S_OK);
            IUnknown* unknowns[4] = {};
            fetched = 9;
            EXPECT_PRED1(refused, groups->Next(celt, unknowns, &fetched));
            EXPECT_TRUE(fetched == 0 || fetched == 9) << fetched;
            EXPECT_EQ(unknowns[0], nullptr);

            TComPtr<IEnumConnectionPoints> points;
            ASSERT_EQ(container->EnumConnectionPoints(points.Out()), S_OK);
            // One slot stands behind a count of over a billion, so this call relies on being
            // refused before anything is copied back.
            IConnectionPoint* point = nullptr;
            fetched = 9;
            EXPECT_PRED1(refused, points->Next(celt, &point, &fetched));
            EXPECT_TRUE(fetched == 0 || fetched == 9) << fetched;
            EXPECT_EQ(point, nullptr);
        }
    }
    // After 40 refusals from each enumerator the server still answers, with the same list.
    EXPECT_EQ(Names(OPC_FLAT), all);
}

TEST_F(BrowseAcrossProcesses, PropertiesOfAVariable) {
    wchar_t id[] = L"D2.Teplota";
    DWORD count = 0;
    TTaskMem<DWORD> ids;
    LPWSTR* rawDescriptions = nullptr;
    TTaskMem<VARTYPE> types;
    ASSERT_EQ(properties->QueryAvailableProperties(id, &count, ids.Out(), &rawDescriptions, types.Out()), S_OK);
    // The wrapper needs the count to free each string and then the array, so it can be built just
    // after the call has filled both.
    TTaskStringArray descriptions(rawDescriptions, count);
    ASSERT_EQ(count, 6u);
    const wchar_t* texts[] = {L"Item Canonical Data Type", L"Item Value",         L"Item Quality",
                              L"Item Timestamp",           L"Item Access Rights", L"Item Server Scan Rate"};
    // These are the types of the property values: a VARTYPE travels as VT_I2, and the item value
    // has the variable's own type, here VT_R8.
    const VARTYPE announced[] = {VT_I2, VT_R8, VT_I2, VT_DATE, VT_I4, VT_R4};
    for (DWORD i = 0; i < count; ++i) {
        EXPECT_EQ(ids[i], i + 1);
        ASSERT_NE(descriptions[i], nullptr);
        EXPECT_STREQ(descriptions[i], texts[i]);
        EXPECT_EQ(types[i], announced[i]);
    }

    // Ids 1 to 6 exist and 7 does not. The call as a whole still returns S_OK, and the unknown id
    // is reported in its own error slot with an empty VARIANT.
    DWORD wanted[] = {1, 2, 3, 4, 5, 6, 7};
    VARIANT* rawValues = nullptr;
    TTaskMem<HRESULT> errors;
    double before = UtcNowAsOleDate();
    ASSERT_EQ(properties->GetItemProperties(id, 7, wanted, &rawValues, errors.Out()), S_OK);
    TTaskMem<VARIANT> values(rawValues);
    ASSERT_TRUE(values);
    ASSERT_TRUE(errors);
    for (DWORD i = 0; i < 6; ++i) EXPECT_EQ(errors[i], S_OK) << i;
    EXPECT_EQ(errors[6], OPC_E_INVALID_PID);
    EXPECT_EQ(V_VT(&values[6]), VT_EMPTY);
    ASSERT_EQ(V_VT(&values[0]), VT_I2);
    // The value of property 1 is itself a type code: the number of VT_R8, carried in a VT_I2.
    EXPECT_EQ(V_I2(&values[0]), VT_R8);
    ASSERT_EQ(V_VT(&values[1]), VT_R8);
    // 21.5 has an exact binary form, so plain equality is enough.
    EXPECT_EQ(V_R8(&values[1]), 21.5);
    ASSERT_EQ(V_VT(&values[2]), VT_I2);
    EXPECT_EQ(V_I2(&values[2]), 0xC0);
    ASSERT_EQ(V_VT(&values[3]), VT_DATE);
    EXPECT_LT(std::fabs(V_DATE(&values[3]) - before), 1.0 / 1440);  // in UTC, within a minute
    ASSERT_EQ(V_VT(&values[4]), VT_I4);
    EXPECT_EQ(V_I4(&values[4]), OPC_READABLE);
    ASSERT_EQ(V_VT(&values[5]), VT_R4);
    EXPECT_EQ(V_R4(&values[5]), 20.0f);
    // TTaskMem frees the array but not what a VARIANT in it may own, so each one is cleared before
    // the array goes.
    for (DWORD i = 0; i < 7; ++i) VariantClear(&values[i]);

    LPWSTR* rawNewIds = nullptr;
    TTaskMem<HRESULT> lookupErrors;
    // These properties exist but have no item ids of their own, so each entry fails and the call
    // returns S_FALSE, unlike GetItemProperties above.
    ASSERT_EQ(properties->LookupItemIDs(id, 3, wanted, &rawNewIds, lookupErrors.Out()), S_FALSE);
    TTaskStringArray newIds(rawNewIds, 3);
    ASSERT_NE(rawNewIds, nullptr);
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(newIds[i], nullptr);
        EXPECT_EQ(lookupErrors[i], OPC_E_INVALID_PID);
    }
}

TEST_F(BrowseAcrossProcesses, PropertiesOfIdsThatNameNoVariable) {
    DWORD wanted[] = {1, 2};
    // An unknown device, an existing id in the wrong case and the U+0100 id. Case counts here,
    // whereas GetItemID accepted "d2" for D2.
    for (std::wstring id : {L"D9.nic", L"d2.teplota", L"D1.\x0100.x"}) {
        DWORD count = 0;
        DWORD* ids = nullptr;
        LPWSTR* descriptions = nullptr;
        VARTYPE* types = nullptr;
        EXPECT_EQ(properties->QueryAvailableProperties(&id[0], &count, &ids, &descriptions, &types),
                  OPC_E_INVALIDITEMID);
        // After a failure the outputs must be zero and null, so that a client has nothing to free.
        EXPECT_EQ(count, 0u);
        EXPECT_EQ(ids, nullptr);
        EXPECT_EQ(descriptions, nullptr);
        EXPECT_EQ(types, nullptr);
        VARIANT* values = nullptr;
        HRESULT* errors = nullptr;
        EXPECT_EQ(properties->GetItemProperties(&id[0], 2, wanted, &values, &errors), OPC_E_INVALIDITEMID);
        EXPECT_EQ(values, nullptr);
        EXPECT_EQ(errors, nullptr);
        LPWSTR* newIds = nullptr;
        EXPECT_EQ(properties->LookupItemIDs(&id[0], 2, wanted, &newIds, &errors), OPC_E_INVALIDITEMID);
        EXPECT_EQ(newIds, nullptr);
        EXPECT_EQ(errors, nullptr);
    }
    wchar_t id[] = L"D1.B";
    VARIANT* values = nullptr;
    HRESULT* errors = nullptr;
    // D1.B is a real variable, so the refusal comes from the count of zero.
    EXPECT_EQ(properties->GetItemProperties(id, 0, wanted, &values, &errors), E_INVALIDARG);
    EXPECT_EQ(values, nullptr);
}

TEST_F(BrowseAcrossProcesses, UnknownPropertyIdsAndLargeCountsGetAnErrorPerEntry) {
    wchar_t id[] = L"D2.Teplota";
    // every known id once, the unknown ones between them, then the whole list many times over
    const DWORD pattern[] = {0, 1, 0xFFFFFFFFu, 2, 7, 3, 0x80000000u, 4, 100, 5, 6};
    // The pattern has 11 entries, so the loop stops after 1819 copies with 20009 entries.
    std::vector<DWORD> wanted;
    while (wanted.size() < 20000) wanted.insert(wanted.end(), std::begin(pattern), std::end(pattern));
    // The first pass reads just the leading copy of the pattern, the second the whole list.
    for (DWORD count : {static_cast<DWORD>(std::size(pattern)), static_cast<DWORD>(wanted.size())}) {
        VARIANT* rawValues = nullptr;
        TTaskMem<HRESULT> errors;
        ASSERT_EQ(properties->GetItemProperties(id, count, wanted.data(), &rawValues, errors.Out()), S_OK) << count;
        TTaskMem<VARIANT> values(rawValues);
        ASSERT_TRUE(values);
        for (DWORD i = 0; i < count; ++i) {
            bool known = wanted[i] >= 1 && wanted[i] <= 6;
            ASSERT_EQ(errors[i], known ? S_OK : OPC_E_INVALID_PID) << i << " id " << wanted[i];
            if (!known) {
                EXPECT_EQ(V_VT(&values[i]), VT_EMPTY) << i;
            }
            VariantClear(&values[i]);
        }
        LPWSTR* rawNewIds = nullptr;
        TTaskMem<HRESULT> lookupErrors;
        // Known and unknown ids fare alike in this lookup: each entry gets OPC_E_INVALID_PID and a
        // null string.
        ASSERT_EQ(properties->LookupItemIDs(id, count, wanted.data(), &rawNewIds, lookupErrors.Out()), S_FALSE);
        TTaskStringArray newIds(rawNewIds, count);
        for (DWORD i = 0; i < count; ++i) {
            ASSERT_EQ(lookupErrors[i], OPC_E_INVALID_PID) << i;
            EXPECT_EQ(newIds[i], nullptr);
        }
    }
}
