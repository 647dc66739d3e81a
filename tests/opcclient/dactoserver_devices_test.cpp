// dactoserver with two real devices, as an OPC client meets it: the browse space, groups, items and their properties,
// and an item's quality as its controller answers or not.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "OpcEngineDa.h"
#include "dactoserver_devices.h"
#include "platform/win/com_ptr.h"
#include "platform/win/task_mem.h"
#include "tests/support/group_state.h"
#include "tests/support/pump_until.h"

using platform::TComPtr;
using platform::TTaskMem;
using platform::TTaskString;
using platform::TTaskStringArray;
using testsupport::GroupStateOf;
using testsupport::TGroupState;

namespace opcclient {
namespace {

// BrowseNames fills the same list each time, and the browse position moves between calls, so the
// steps of this test depend on their order.
TEST_F(DactoserverDevices, BrowsesBothDevicesByServerNameAndVariable) {
    OPCNAMESPACETYPE organisation{};
    ASSERT_EQ(S_OK, browse_->QueryOrganization(&organisation));
    EXPECT_EQ(OPC_NS_HIERARCHIAL, organisation);
    TNames names;
    ASSERT_EQ(S_OK, Browse(OPC_FLAT, names));
    // Names come out in configuration order: the device of ININame#0 before that of ININame#1, and
    // within a device the variables as its file numbers them. The comparison is ordered, and this
    // fixture adds no extra boiler variables, so exactly these four are expected.
    EXPECT_EQ((TNames{kBoilerState, kBoilerWater, kExchangerPump, kExchangerWater}), names);
    ASSERT_EQ(S_OK, Browse(OPC_BRANCH, names));
    EXPECT_EQ((TNames{L"Kotelna", L"Vymenik"}), names);

    // Going down one level at a time turns the dots of an id into branches: Vymenik, then Okruh,
    // then the leaves Cerpadlo and Teplota.
    ASSERT_EQ(S_OK, browse_->ChangeBrowsePosition(OPC_BROWSE_DOWN, L"Vymenik"));
    ASSERT_EQ(S_OK, Browse(OPC_BRANCH, names));
    EXPECT_EQ(TNames{L"Okruh"}, names);
    ASSERT_EQ(S_OK, browse_->ChangeBrowsePosition(OPC_BROWSE_DOWN, L"Okruh"));
    ASSERT_EQ(S_OK, Browse(OPC_LEAF, names));
    EXPECT_EQ((TNames{L"Cerpadlo", L"Teplota"}), names);
    // GetItemID takes a non-const string, hence the local copy. Both devices have a leaf called
    // Teplota, so only the current position, Vymenik.Okruh, can make the full id out of it.
    std::wstring leaf = L"Teplota";
    TTaskString id;
    ASSERT_EQ(S_OK, browse_->GetItemID(&leaf[0], id.Out()));
    ASSERT_TRUE(id);
    EXPECT_EQ(std::wstring(kExchangerWater), id.get());
    // The position stays with the server object between calls, and the filtered browses below
    // expect names of both devices, so it has to leave Vymenik.Okruh first.
    ASSERT_EQ(S_OK, browse_->ChangeBrowsePosition(OPC_BROWSE_TO, L""));

    // the announced types by OPC type code and the rights by access text
    struct {
        // VT_EMPTY and an access of 0 each leave that filter off, as the defaults of Browse do.
        // When both are set, both must match: VT_R8 with write access finds nothing, because the
        // two "REAL" variables are "r".
        VARTYPE Type;
        DWORD Access;
        HRESULT Result;
        TNames Names;
    } filters[] = {
        {VT_UI2, 0, S_OK, {kBoilerState, kExchangerPump}},
        {VT_R8, 0, S_OK, {kBoilerWater, kExchangerWater}},
        {VT_I4, 0, S_FALSE, {}},  // a "WORD" reads as VT_I4 but browses as VT_UI2
        {VT_EMPTY, OPC_WRITEABLE, S_OK, {kBoilerState, kExchangerPump}},
        {VT_R8, OPC_WRITEABLE, S_FALSE, {}},
    };
    for (const auto& f : filters) {
        EXPECT_EQ(f.Result, Browse(OPC_FLAT, names, f.Type, f.Access)) << f.Type << " " << f.Access;
        // The list still holds the names of the row before, so the rows without names pass only if
        // a browse replaces the list instead of adding to it.
        EXPECT_EQ(f.Names, names) << f.Type << " " << f.Access;
    }
}

TEST_F(DactoserverDevices, FindsGroupsByNameInAnyLetterCase) {
    // This reference is held for the whole test, so the name is in use when the second AddGroup
    // asks for it in capitals.
    TComPtr<IOPCItemMgt> group = AddGroup(L"Kotel");
    ASSERT_TRUE(group);
    AddGroup(L"KOTEL", OPC_E_DUPLICATENAME);
    TComPtr<IOPCGroupStateMgt> found;
    ASSERT_EQ(S_OK,
              server_->GetGroupByName(L"kOTEL", IID_IOPCGroupStateMgt, reinterpret_cast<LPUNKNOWN*>(found.Out())));
    ASSERT_TRUE(found);
    TComPtr<IOPCGroupStateMgt> added;
    // The same interface is taken from the group AddGroup returned, so that both routes can be
    // compared through GroupStateOf.
    ASSERT_EQ(S_OK, group.As(added));
    // one object: the group's own name and server handle through both
    const TGroupState foundState = GroupStateOf(found.get());
    ASSERT_EQ(S_OK, foundState.Result);
    ASSERT_TRUE(foundState.HasName);
    // The lookup ignores case but the group keeps the spelling it was created with: asked for as
    // kOTEL, it answers Kotel.
    EXPECT_EQ(std::wstring(L"Kotel"), foundState.Name);
    const TGroupState addedState = GroupStateOf(added.get());
    ASSERT_EQ(S_OK, addedState.Result);
    EXPECT_EQ(addedState.Server, foundState.Server);

    TComPtr<IUnknown> none;
    // Vymenik is a device and a browse branch, but no group has that name here. A failed lookup
    // must also leave the out pointer null.
    EXPECT_EQ(E_INVALIDARG, server_->GetGroupByName(L"Vymenik", IID_IUnknown, none.Out()));
    EXPECT_FALSE(none);
}

TEST_F(DactoserverDevices, AddsAnItemOfEachDeviceWithItsCanonicalTypeAndAccess) {
    TComPtr<IOPCItemMgt> group = AddGroup(L"Both");
    ASSERT_TRUE(group);
    struct {
        const wchar_t* Id;
        HRESULT Error;
        VARTYPE Canonical;
        DWORD Access;
    } items[] = {
        {kBoilerState, S_OK, VT_I4, OPC_READABLE | OPC_WRITEABLE},
        {kBoilerWater, S_OK, VT_R8, OPC_READABLE},
        {kExchangerPump, S_OK, VT_I4, OPC_READABLE | OPC_WRITEABLE},  // "w" is no right of its own
        {kExchangerWater, S_OK, VT_R8, OPC_READABLE},
        {L"vymenik.okruh.teplota", OPC_E_INVALIDITEMID, VT_EMPTY, 0},  // ids are exact, whatever is in use
        {L"Vymenik.Okruh", OPC_E_INVALIDITEMID, VT_EMPTY, 0},          // a branch is no item
    };
    // The count follows the table, so a new row is added to the call without another change. The
    // enumerator checks further down do need the accepted rows to stay first, and their count of 4
    // to be kept in step.
    constexpr DWORD kCount = sizeof items / sizeof items[0];
    std::vector<std::wstring> ids;
    std::vector<OPCITEMDEF> defs(kCount);
    // All ids are stored before any address is taken. Growing the vector moves its strings, which
    // would leave szItemID pointing at old memory if both were done in one loop.
    for (const auto& item : items) ids.push_back(item.Id);
    for (DWORD i = 0; i < kCount; ++i) {
        defs[i].szItemID = &ids[i][0];
        defs[i].bActive = TRUE;
        defs[i].hClient = 10 + i;
    }
    TTaskMem<OPCITEMRESULT> results;
    TTaskMem<HRESULT> errors;
    // S_FALSE means that the call worked but at least one item was refused, here the last two of
    // six. The errors array tells which.
    ASSERT_EQ(S_FALSE, group->AddItems(kCount, defs.data(), results.Out(), errors.Out()));
    ASSERT_TRUE(results);
    ASSERT_TRUE(errors);
    for (DWORD i = 0; i < kCount; ++i) {
        EXPECT_EQ(items[i].Error, errors[i]) << i;
        EXPECT_EQ(items[i].Canonical, results[i].vtCanonicalDataType) << i;
        EXPECT_EQ(items[i].Access, results[i].dwAccessRights) << i;
        // Each blob is an allocation of its own, apart from the results array. CoTaskMemFree
        // ignores null, so rows without a blob need no test.
        CoTaskMemFree(results[i].pBlob);
    }

    // the group's items as its enumerator lists them, and the access property of the read-only one
    TComPtr<IEnumOPCItemAttributes> listed;
    ASSERT_EQ(S_OK, group->CreateEnumerator(IID_IEnumOPCItemAttributes, reinterpret_cast<LPUNKNOWN*>(listed.Out())));
    OPCITEMATTRIBUTES* raw = nullptr;
    ULONG fetched = 0;
    // Asking for six when only four items were accepted gives S_FALSE, the enumerator's way of
    // saying that it delivered fewer than requested.
    ASSERT_EQ(S_FALSE, listed->Next(kCount, &raw, &fetched));
    TTaskMem<OPCITEMATTRIBUTES> attributes(raw);
    ASSERT_EQ(4u, fetched);
    // Index i serves both lists, which works because the refused rows stand at the end of the
    // table. Client handles 10 to 13 show that each item kept its own.
    for (ULONG i = 0; i < fetched; ++i) {
        // The strings get their owners before the first ASSERT, which leaves the test at once and
        // would otherwise leak them.
        TTaskString id(attributes[i].szItemID);
        TTaskString path(attributes[i].szAccessPath);
        CoTaskMemFree(attributes[i].pBlob);
        VariantClear(&attributes[i].vEUInfo);
        ASSERT_TRUE(id);
        EXPECT_EQ(std::wstring(items[i].Id), id.get()) << i;
        EXPECT_EQ(10 + i, attributes[i].hClient) << i;
        EXPECT_EQ(items[i].Canonical, attributes[i].vtCanonicalDataType) << i;
        EXPECT_EQ(items[i].Access, attributes[i].dwAccessRights) << i;
    }
    std::wstring readOnly = kExchangerWater;
    DWORD wanted[] = {OPC_PROPERTY_ACCESS_RIGHTS};
    VARIANT* rawValue = nullptr;
    TTaskMem<HRESULT> propertyErrors;
    ASSERT_EQ(S_OK, properties_->GetItemProperties(&readOnly[0], 1, wanted, &rawValue, propertyErrors.Out()));
    TTaskMem<VARIANT> value(rawValue);
    ASSERT_TRUE(value);
    // The property carries the rights as a signed VT_I4, although AddItems reports the same bits
    // in a DWORD.
    ASSERT_EQ(VT_I4, V_VT(&value[0]));
    EXPECT_EQ(OPC_READABLE, V_I4(&value[0]));
}

TEST_F(DactoserverDevices, PropertiesOfAVariable) {
    std::wstring id = kExchangerWater;
    DWORD count = 0;
    TTaskMem<DWORD> ids;
    LPWSTR* rawDescriptions = nullptr;
    TTaskMem<VARTYPE> types;
    ASSERT_EQ(S_OK, properties_->QueryAvailableProperties(&id[0], &count, ids.Out(), &rawDescriptions, types.Out()));
    TTaskStringArray descriptions(rawDescriptions, count);
    // This must stop the test on a mismatch, since the loop below indexes two tables of six
    // entries by count.
    ASSERT_EQ(6u, count);
    const wchar_t* texts[] = {L"Item Canonical Data Type", L"Item Value",         L"Item Quality",
                              L"Item Timestamp",           L"Item Access Rights", L"Item Server Scan Rate"};
    const VARTYPE announced[] = {VT_I2, VT_R8, VT_I2, VT_DATE, VT_I4, VT_R4};
    for (DWORD i = 0; i < count; ++i) {
        // Property ids run from 1 to 6 without a gap, which is also why 7 can serve as the unknown
        // id further down.
        EXPECT_EQ(i + 1, ids[i]);
        ASSERT_NE(nullptr, descriptions[i]);
        EXPECT_STREQ(texts[i], descriptions[i]);
        EXPECT_EQ(announced[i], types[i]) << i;
    }

    // the controller's value once the exchanger's reader has been at it
    ASSERT_TRUE(QualityBecomes(kExchangerWater, OPC_QUALITY_GOOD));
    DWORD wanted[] = {OPC_PROPERTY_DATATYPE, OPC_PROPERTY_VALUE, OPC_PROPERTY_QUALITY, OPC_PROPERTY_SCAN_RATE, 7};
    VARIANT* raw = nullptr;
    TTaskMem<HRESULT> errors;
    // Unlike AddItems, this call returns S_OK although one of its five properties fails. The
    // failure shows only in that property's error, and its value stays VT_EMPTY.
    ASSERT_EQ(S_OK, properties_->GetItemProperties(&id[0], 5, wanted, &raw, errors.Out()));
    TTaskMem<VARIANT> values(raw);
    ASSERT_TRUE(values);
    ASSERT_TRUE(errors);
    for (DWORD i = 0; i < 4; ++i) EXPECT_EQ(S_OK, errors[i]) << i;
    EXPECT_EQ(OPC_E_INVALID_PID, errors[4]);
    ASSERT_EQ(VT_I2, V_VT(&values[0]));
    // The value of this property is itself a type code: a VT_I2 variant that holds the number of
    // VT_R8.
    EXPECT_EQ(VT_R8, V_I2(&values[0]));
    ASSERT_EQ(VT_R8, V_VT(&values[1]));
    // The simulator holds 41AC0000: exponent 131 - 127 = 4 and mantissa 1.34375, so 1.34375 x 16 =
    // 21.5. The number is exact in binary, so plain equality will do.
    EXPECT_EQ(21.5, V_R8(&values[1]));
    ASSERT_EQ(VT_I2, V_VT(&values[2]));
    EXPECT_EQ(OPC_QUALITY_GOOD, V_I2(&values[2]));
    ASSERT_EQ(VT_R4, V_VT(&values[3]));
    EXPECT_EQ(20.0f, V_R4(&values[3]));
    EXPECT_EQ(VT_EMPTY, V_VT(&values[4]));

    // The branch Vymenik.Okruh exists but its device file declares no Tlak, so only the last part
    // of the id is wrong. The output arrays must stay null.
    std::wstring unknown = L"Vymenik.Okruh.Tlak";
    TTaskMem<DWORD> noIds;
    LPWSTR* noDescriptions = nullptr;
    TTaskMem<VARTYPE> noTypes;
    EXPECT_EQ(OPC_E_INVALIDITEMID,
              properties_->QueryAvailableProperties(&unknown[0], &count, noIds.Out(), &noDescriptions, noTypes.Out()));
    EXPECT_FALSE(noIds);
    EXPECT_EQ(nullptr, noDescriptions);
}

// The boiler's controller acknowledges but does not answer at first; then it answers; then it stops again.
TEST_F(DactoserverDevices, AnItemsQualityFollowsItsControllersAnswers) {
    TComPtr<IOPCItemMgt> group = AddGroup(L"Kotel");
    ASSERT_TRUE(group);
    std::wstring id = kBoilerState;
    // Zeroing the structure leaves the access path null and the client handle 0, so only the id
    // and the active flag are set by hand.
    OPCITEMDEF def{};
    def.szItemID = &id[0];
    def.bActive = TRUE;
    TTaskMem<OPCITEMRESULT> results;
    TTaskMem<HRESULT> errors;
    ASSERT_EQ(S_OK, group->AddItems(1, &def, results.Out(), errors.Out()));

    // a request reached the controller and went unanswered
    ASSERT_TRUE(testsupport::PumpUntil([&] { return boiler_->Control("frames").find(" Q") != std::string::npos; }));
    TItemState state = Read(kBoilerState);
    ASSERT_EQ(S_OK, state.Result);
    EXPECT_EQ(OPC_QUALITY_NOT_CONNECTED, state.Quality);
    // The type is already VT_I4 before any answer, so it comes from the variable's declaration and
    // not from a received value.
    EXPECT_EQ(VT_I4, state.Type);
    EXPECT_EQ(0, state.Number);  // the initial value

    ASSERT_EQ("ok", boiler_->Control("fault none"));
    // The change is not immediate: the reader has to ask again and get its answer first, so the
    // quality is polled before the value is checked.
    ASSERT_TRUE(QualityBecomes(kBoilerState, OPC_QUALITY_GOOD));
    state = Read(kBoilerState);
    EXPECT_EQ(VT_I4, state.Type);
    // The simulator was started with 002A at address 101: 2 x 16 + 10 = 42.
    EXPECT_EQ(42, state.Number);

    ASSERT_EQ("ok", boiler_->Control("fault noanswer"));
    // The quality falls only once a request has gone unanswered for the device's timeout, so this
    // too is polled and not read once.
    ASSERT_TRUE(QualityBecomes(kBoilerState, OPC_QUALITY_NOT_CONNECTED));
    state = Read(kBoilerState);
    EXPECT_EQ(42, state.Number);  // the last known value, with the bad quality
    // the other device answers still
    EXPECT_TRUE(QualityBecomes(kExchangerWater, OPC_QUALITY_GOOD));
}

}  // namespace
}  // namespace opcclient
