// Group items and the shared server items in process: per-item results, ids compared exactly, handles validated by
// lookup, access rights, requested types, the item enumerator and the push path.
#include <gtest/gtest.h>

#include "opcserver/OpcEngineServer_ServerItems.h"
#include "opcserver/core/opc_error_codes.h"
#include "tests/opcserver/OpcEngineGroupTestSupport.h"

using namespace opcserver;
using namespace opctest;
using platform::TComPtr;
using platform::TVariant;

namespace {

// Gives each test one empty group, held through two interfaces, over a table of five items. "x.a"
// and "x.A" differ in letter case and also in type, so a mix-up shows in the reported type. No
// item is added during set-up, so a test can still set switches such as FailReads or Subscribe
// before the first item resolves.
class ItemMgtTest : public GroupTest {
protected:
    void SetUp() override {
        GroupTest::SetUp();
        itemServer->AddTableItem("x.a", TVariant::I4(5));
        itemServer->AddTableItem("x.A", TVariant::R8(2.5));
        itemServer->AddTableItem("x.ro", TVariant::I4(1), kAccessReadable);
        itemServer->AddTableItem("x.wo", TVariant::I4(2), kAccessWriteable);
        itemServer->AddTableItem("x.text", TVariant::Bstr(L"abc"));
        group = Add(L"G").Group;
        mgt = ItemMgt(group.get());
    }
    void TearDown() override {
        // engine objects go before the item server, as at the program's end
        mgt.Reset();
        group.Reset();
        GroupTest::TearDown();
    }
    TServerItemList& Table() { return itemServer->ServerItems(); }
    // Looks in the fixture's own group. Items of a second group or a clone have to be reached
    // through that group's Impl, because handles are checked per group.
    TGroupItemImpl& Item(OPCHANDLE handle) { return Impl(group.get()).CheckItemHandle(handle); }

    TComPtr<IOPCGroupStateMgt> group;
    TComPtr<IOPCItemMgt> mgt;
};

}  // namespace

TEST_F(ItemMgtTest, EveryEntryGetsItsOwnResult) {
    // The failures sit between two good entries, so a call that stopped at the first bad one would
    // miss the last. The two VT_I8 entries show the order of the checks: with a known id the type
    // is refused, with an unknown id the id is.
    TAddItemsResult r = AddItems(mgt.get(), {
                                                {L"x.a", TRUE, 11},
                                                {L"x.nothing"},
                                                {L""},
                                                {nullptr},
                                                {L"x.\x0159"},                    // no exact ANSI counterpart
                                                {L"x.a", TRUE, 12, VT_I8},        // a type the engine cannot deliver
                                                {L"x.nothing", TRUE, 13, VT_I8},  // the id is judged first
                                                {L"x.ro", TRUE, 14, VT_BSTR},
                                            });
    // S_FALSE says that at least one entry failed; the array tells which.
    EXPECT_EQ(r.Result, S_FALSE);
    EXPECT_EQ(r.Errors, (std::vector<HRESULT>{S_OK, OPC_E_INVALIDITEMID, OPC_E_INVALIDITEMID, OPC_E_INVALIDITEMID,
                                              OPC_E_INVALIDITEMID, OPC_E_BADTYPE, OPC_E_INVALIDITEMID, S_OK}));
    EXPECT_NE(r.Items[0].hServer, 0u);
    EXPECT_EQ(r.Items[0].vtCanonicalDataType, VT_I4);
    // The rights are bits, 1 for readable and 2 for writeable, so 3 stands for both.
    EXPECT_EQ(r.Items[0].dwAccessRights, 3u);
    EXPECT_EQ(r.Items[7].dwAccessRights, 1u);
    // A failed entry reports handle 0, which the good entries never get, so a client can tell them
    // apart by handle alone.
    for (int failed : {1, 2, 3, 4, 5, 6}) EXPECT_EQ(r.Items[failed].hServer, 0u);
    EXPECT_EQ(Impl(group.get()).ItemCount(), 2);
    EXPECT_EQ(Item(r.Items[0].hServer).ClientHandle, 11u);
    EXPECT_EQ(Item(r.Items[7].hServer).RequestedType, VT_BSTR);
    // the refused-type entry resolved its id, and left no server item behind beside the one in use
    EXPECT_EQ(Table().Count(), 2u);

    // The pointers start out as junk, so the null checks below prove that even a refused call
    // writes its outputs. A client may then free them without looking at the result first.
    OPCITEMRESULT* results = reinterpret_cast<OPCITEMRESULT*>(1);
    HRESULT* errors = reinterpret_cast<HRESULT*>(1);
    OPCITEMDEF def{};
    EXPECT_EQ(mgt->AddItems(0, &def, &results, &errors), E_INVALIDARG);
    EXPECT_EQ(results, nullptr);
    EXPECT_EQ(errors, nullptr);
}

TEST_F(ItemMgtTest, OneServerItemPerIdComparedExactly) {
    TAddItemsResult r = AddItems(mgt.get(), {{L"x.a"}, {L"x.a"}, {L"x.A"}});
    ASSERT_EQ(r.Result, S_OK);
    // Two entries with the same id make two group items with handles of their own, and both refer
    // to a single server item.
    EXPECT_NE(r.Items[0].hServer, r.Items[1].hServer);
    EXPECT_EQ(&Item(r.Items[0].hServer).ServerItem(), &Item(r.Items[1].hServer).ServerItem());
    // "x.A" is a variable of its own, as the item server sees it, not another spelling of "x.a"
    EXPECT_NE(&Item(r.Items[2].hServer).ServerItem(), &Item(r.Items[0].hServer).ServerItem());
    EXPECT_EQ(r.Items[2].vtCanonicalDataType, VT_R8);
    // Three entries cost two resolves, because the second "x.a" finds the entry made by the first.
    EXPECT_EQ(itemServer->Resolves, 2);

    TComPtr<IOPCGroupStateMgt> other = Add(L"Other").Group;
    TAddItemsResult o = AddItems(ItemMgt(other.get()).get(), {{L"x.a"}, {L"X.A"}});
    EXPECT_EQ(o.Errors, (std::vector<HRESULT>{S_OK, OPC_E_INVALIDITEMID}));
    // The other group's "x.a" uses the shared entry and asks nothing. "X.A" matches no entry
    // exactly, so the item server is asked, which makes three, and it does not know the id. The
    // table stays at two.
    EXPECT_EQ(itemServer->Resolves, 3);
    EXPECT_EQ(Table().Count(), 2u);
}

TEST_F(ItemMgtTest, HandlesAreLookedUpAndTheLastUserReleasesTheServerItem) {
    TAddItemsResult r = AddItems(mgt.get(), {{L"x.a"}, {L"x.ro"}});
    TComPtr<IOPCGroupStateMgt> other = Add(L"Other").Group;
    TAddItemsResult o = AddItems(ItemMgt(other.get()).get(), {{L"x.a"}});
    OPCHANDLE a = r.Items[0].hServer, ro = r.Items[1].hServer;
    // The second "a" fails because the first has just removed it. The third handle is valid, but
    // in the other group. Zero and all ones never matched, and "ro" at the end shows that the
    // failures before it do not stop the call.
    std::vector<OPCHANDLE> handles{a, a, o.Items[0].hServer, 0, 0xFFFFFFFF, ro};
    auto errors = PerHandle(handles.size(), [&](HRESULT** e) {
        return mgt->RemoveItems(static_cast<DWORD>(handles.size()), handles.data(), e);
    });
    // The last element is the result of the call itself, after one element per handle: six handles
    // give seven values.
    EXPECT_EQ(errors, (std::vector<HRESULT>{S_OK, OPC_E_INVALIDHANDLE, OPC_E_INVALIDHANDLE, OPC_E_INVALIDHANDLE,
                                            OPC_E_INVALIDHANDLE, S_OK, S_FALSE}));
    // x.ro had no other user: gone, its handle released; x.a lives on in the other group
    EXPECT_EQ(itemServer->Released, (std::vector<DWORD>{itemServer->Items["x.ro"].Handle}));
    EXPECT_EQ(Table().Count(), 1u);
    int resolves = itemServer->Resolves;
    TAddItemsResult again = AddItems(mgt.get(), {{L"x.ro"}});
    // The entry went with its last user, so adding the id again has to ask the item server again.
    EXPECT_EQ(itemServer->Resolves, resolves + 1);
    // a removed item's handle does not come back for the new one
    EXPECT_NE(again.Items[0].hServer, ro);

    HRESULT* none = reinterpret_cast<HRESULT*>(1);
    EXPECT_EQ(mgt->RemoveItems(0, handles.data(), &none), E_INVALIDARG);
    EXPECT_EQ(none, nullptr);
}

TEST_F(ItemMgtTest, ReadOnlyAndWriteOnlyItems) {
    // The same write-only id is refused when active and accepted when inactive, because an active
    // item has to be readable.
    TAddItemsResult r = AddItems(mgt.get(), {{L"x.ro"}, {L"x.wo", TRUE}, {L"x.wo", FALSE}});
    EXPECT_EQ(r.Errors, (std::vector<HRESULT>{S_OK, OPC_E_BADRIGHTS, S_OK}));
    EXPECT_EQ(r.Items[2].dwAccessRights, 2u);
    OPCHANDLE wo = r.Items[2].hServer;
    // The rule that AddItems applies also holds later: activating the item is refused and leaves
    // it inactive.
    auto errors = PerHandle(1, [&](HRESULT** e) { return mgt->SetActiveState(1, &wo, TRUE, e); });
    EXPECT_EQ(errors, (std::vector<HRESULT>{OPC_E_BADRIGHTS, S_FALSE}));
    EXPECT_FALSE(Item(wo).Active);

    const TServerItem& readOnly = Item(r.Items[0].hServer).ServerItem();
    try {
        // The value has the item's own type, so the access right is the one thing that can refuse
        // it.
        readOnly.WriteValue(TVariant::I4(3).get());
        ADD_FAILURE();
    } catch (const EOpcError& e) {
        EXPECT_EQ(e.ErrorCode, OPC_E_BADRIGHTS);
    }
    TVariant value;
    WORD quality = 0;
    try {
        Item(wo).ServerItem().ReadValue(value, quality);
        ADD_FAILURE();
    } catch (const EOpcError& e) {
        EXPECT_EQ(e.ErrorCode, OPC_E_BADRIGHTS);
    }
    // a write reaches the item server in the canonical type; one that cannot be converted never does
    Item(wo).ServerItem().WriteValue(TVariant::Bstr(L"42").get());
    ASSERT_EQ(itemServer->Writes.size(), 1u);
    EXPECT_EQ(itemServer->Writes[0].second.vt(), VT_I4);
    EXPECT_EQ(V_I4(&itemServer->Writes[0].second.get()), 42);
    try {
        // The item is writeable, so this fails in the conversion: "pump" is no number. The count
        // of writes stays at 1, as the item server never sees the value.
        Item(wo).ServerItem().WriteValue(TVariant::Bstr(L"pump").get());
        ADD_FAILURE();
    } catch (const EOpcError& e) {
        EXPECT_EQ(e.ErrorCode, OPC_E_BADTYPE);
    }
    EXPECT_EQ(itemServer->Writes.size(), 1u);

    // a group's activation reads its readable items and passes over the others
    FLOAT none = 0;
    // Switching off first makes the second call a real change from inactive to active, and it is
    // this change that reads the items.
    BOOL off = FALSE, on = TRUE;
    ASSERT_EQ(group->SetState(nullptr, nullptr, &off, nullptr, &none, nullptr, nullptr), S_OK);
    ASSERT_EQ(group->SetState(nullptr, nullptr, &on, nullptr, nullptr, nullptr, nullptr), S_OK);
    EXPECT_TRUE(Item(r.Items[0].hServer).Pending);
    EXPECT_FALSE(Item(wo).Pending);
}

TEST_F(ItemMgtTest, ActivationFillsTheCacheAndClientHandlesChange) {
    TAddItemsResult r = AddItems(mgt.get(), {{L"x.a", FALSE, 1}, {L"x.text", TRUE, 2}});
    // This reference is used until the end of the test, although the item becomes active halfway
    // through.
    TGroupItemImpl& inactive = Item(r.Items[0].hServer);
    // An item added inactive is not read: its cache is empty with quality 0, while the active one
    // beside it already has a value and is pending.
    EXPECT_EQ(inactive.LastValue.vt(), VT_EMPTY);
    EXPECT_EQ(inactive.LastQuality, 0);
    EXPECT_TRUE(Item(r.Items[1].hServer).Pending);
    EXPECT_EQ(Item(r.Items[1].hServer).LastQuality, 0xC0);
    // Changed between adding and activating, so the 0x08 found in the cache below can only come
    // from a read made by SetActiveState.
    itemServer->Items["x.a"].Quality = 0x08;
    OPCHANDLE h = r.Items[0].hServer;
    ASSERT_EQ(PerHandle(1, [&](HRESULT** e) { return mgt->SetActiveState(1, &h, TRUE, e); }).back(), S_OK);
    EXPECT_EQ(inactive.LastValue.vt(), VT_I4);
    EXPECT_EQ(inactive.LastQuality, 0x08);
    EXPECT_TRUE(inactive.Pending);

    // The unknown handle in the middle uses up its client handle 22, so the third item gets 23.
    // The arrays are paired by position, whatever fails.
    std::vector<OPCHANDLE> handles{r.Items[0].hServer, 999, r.Items[1].hServer};
    std::vector<OPCHANDLE> clients{21, 22, 23};
    EXPECT_EQ(PerHandle(3, [&](HRESULT** e) { return mgt->SetClientHandles(3, handles.data(), clients.data(), e); }),
              (std::vector<HRESULT>{S_OK, OPC_E_INVALIDHANDLE, S_OK, S_FALSE}));
    EXPECT_EQ(inactive.ClientHandle, 21u);
    EXPECT_EQ(Item(r.Items[1].hServer).ClientHandle, 23u);
}

TEST_F(ItemMgtTest, SetDatatypesTriesTheConversionAndRefusesWhatAddItemsRefuses) {
    // The item is inactive and has no cached value, so a trial conversion cannot draw on the
    // cache.
    TAddItemsResult r = AddItems(mgt.get(), {{L"x.text", FALSE}});
    OPCHANDLE h = r.Items[0].hServer;
    // The rows depend on their order: the first stores VT_BSTR, and each refused one must leave
    // that in place. A type the engine never delivers answers OPC_E_BADTYPE, while VT_R8 is a
    // valid type that fails on the present value, hence the different error.
    struct {
        VARTYPE Type;
        HRESULT Result;
        VARTYPE After;
    } cases[] = {
        {VT_BSTR, S_OK, VT_BSTR},
        {VT_R8, DISP_E_TYPEMISMATCH, VT_BSTR},  // "abc" is no number
        {VT_I8, OPC_E_BADTYPE, VT_BSTR},
        {VT_VARIANT, OPC_E_BADTYPE, VT_BSTR},
        {VT_I4 | VT_BYREF, OPC_E_BADTYPE, VT_BSTR},
        {VT_EMPTY, S_OK, VT_EMPTY},
    };
    for (auto c : cases) {
        int reads = itemServer->Reads;
        VARTYPE type = c.Type;
        auto errors = PerHandle(1, [&](HRESULT** e) { return mgt->SetDatatypes(1, &h, &type, e); });
        EXPECT_EQ(errors[0], c.Result) << c.Type;
        EXPECT_EQ(Item(h).RequestedType, c.After) << c.Type;
        // VT_EMPTY asks for no conversion, so there is nothing to try and the item server must not
        // be read.
        if (c.Type == VT_EMPTY) {
            EXPECT_EQ(itemServer->Reads, reads);
        }
    }
}

TEST_F(ItemMgtTest, ValidateItemsLeavesNothingBehind) {
    // Puts one id in use, so the three ids below cover a shared entry, a new one and an unknown
    // one.
    AddItems(mgt.get(), {{L"x.a"}});
    int resolves = itemServer->Resolves;
    std::wstring ids[] = {L"x.a", L"x.text", L"x.nothing"};
    OPCITEMDEF defs[3] = {};
    for (int i = 0; i < 3; ++i) {
        // The structure takes a pointer to writable text, so it points into the strings above,
        // which must outlive the call.
        defs[i].szItemID = &ids[i][0];
        defs[i].vtRequestedDataType = VT_I8;  // not looked at here
    }
    OPCITEMRESULT* results = nullptr;
    HRESULT* errors = nullptr;
    ASSERT_EQ(mgt->ValidateItems(3, defs, FALSE, &results, &errors), S_FALSE);
    platform::TTaskMem<OPCITEMRESULT> resultsOwner(results);
    platform::TTaskMem<HRESULT> errorsOwner(errors);
    EXPECT_EQ(errors[0], S_OK);
    EXPECT_EQ(errors[1], S_OK);
    EXPECT_EQ(errors[2], OPC_E_INVALIDITEMID);
    // Nothing was added to the group, so even a valid entry has no handle to report.
    EXPECT_EQ(results[0].hServer, 0u);
    EXPECT_EQ(results[1].vtCanonicalDataType, VT_BSTR);
    EXPECT_EQ(results[1].dwAccessRights, 3u);
    // the id in use was asked nothing; the new one was resolved and let go again
    EXPECT_EQ(itemServer->Resolves, resolves + 2);
    EXPECT_EQ(itemServer->Released, (std::vector<DWORD>{itemServer->Items["x.text"].Handle}));
    EXPECT_EQ(Table().Count(), 1u);
}

TEST_F(ItemMgtTest, AFailedFirstReadReleasesTheHandleAndLeavesNoEntry) {
    // The id still resolves, so the failure comes after the item server has handed out a handle.
    // That handle must be released, or it would stay open with no entry to own it. The client gets
    // the read's own error code, not a general one.
    itemServer->FailReads = true;
    TAddItemsResult r = AddItems(mgt.get(), {{L"x.a"}, {L"x.nothing"}});
    EXPECT_EQ(r.Errors, (std::vector<HRESULT>{static_cast<HRESULT>(0x80070005), OPC_E_INVALIDITEMID}));
    EXPECT_EQ(itemServer->Released, (std::vector<DWORD>{itemServer->Items["x.a"].Handle}));
    EXPECT_EQ(Table().Count(), 0u);
    EXPECT_EQ(Codes().back(), ncGroupAdded);  // no item was announced
}

TEST_F(ItemMgtTest, TheEnumeratorReadsTheLiveListAndReportsIdsAsFirstWritten) {
    TComPtr<IEnumOPCItemAttributes> items;
    // Made while the group is still empty. It takes no snapshot: the first Next finds nothing, and
    // the same enumerator then returns items added later.
    ASSERT_EQ(mgt->CreateEnumerator(IID_IEnumOPCItemAttributes, reinterpret_cast<IUnknown**>(items.Out())), S_OK);
    OPCITEMATTRIBUTES* attributes = reinterpret_cast<OPCITEMATTRIBUTES*>(1);
    ULONG fetched = 9;
    EXPECT_EQ(items->Next(5, &attributes, &fetched), S_FALSE);
    EXPECT_EQ(fetched, 0u);
    EXPECT_EQ(attributes, nullptr);
    TAddItemsResult r = AddItems(mgt.get(), {{L"x.a", TRUE, 1}, {L"x.ro", FALSE, 2, VT_R8}, {L"x.text", TRUE, 3}});
    // Two of the three items are fetched, which leaves the position at 2 for the clone taken
    // below.
    ASSERT_EQ(items->Next(2, &attributes, &fetched), S_OK);
    ASSERT_EQ(fetched, 2u);
    platform::TTaskMem<OPCITEMATTRIBUTES> owner(attributes);
    EXPECT_EQ(TakeString(attributes[0].szItemID), L"x.a");
    EXPECT_EQ(TakeString(attributes[0].szAccessPath), L"");
    EXPECT_EQ(attributes[0].hServer, r.Items[0].hServer);
    EXPECT_EQ(attributes[0].bActive, TRUE);
    EXPECT_EQ(TakeString(attributes[1].szItemID), L"x.ro");
    // Taken without a comparison so the text does not leak; the owner above holds just the array.
    TakeString(attributes[1].szAccessPath);
    EXPECT_EQ(attributes[1].hClient, 2u);
    EXPECT_EQ(attributes[1].bActive, FALSE);
    EXPECT_EQ(attributes[1].dwAccessRights, 1u);
    EXPECT_EQ(attributes[1].vtRequestedDataType, VT_R8);
    EXPECT_EQ(attributes[1].vtCanonicalDataType, VT_I4);
    EXPECT_EQ(attributes[1].vEUInfo.vt, VT_EMPTY);
    TComPtr<IEnumOPCItemAttributes> clone;
    ASSERT_EQ(items->Clone(clone.Out()), S_OK);
    std::vector<OPCHANDLE> handles{r.Items[0].hServer, r.Items[1].hServer, r.Items[2].hServer};
    // The clone stands at position 2 and the list now has no entries, so its position lies beyond
    // the end. Next and Skip must answer S_FALSE rather than read past the list.
    PerHandle(3, [&](HRESULT** e) { return mgt->RemoveItems(3, handles.data(), e); });
    OPCITEMATTRIBUTES* more = reinterpret_cast<OPCITEMATTRIBUTES*>(1);
    EXPECT_EQ(clone->Next(1, &more, &fetched), S_FALSE);
    EXPECT_EQ(fetched, 0u);
    EXPECT_EQ(more, nullptr);
    EXPECT_EQ(clone->Skip(1), S_FALSE);
    EXPECT_EQ(clone->Reset(), S_OK);
    TComPtr<IUnknown> wrong;
    // An interface the enumerator does not offer is answered here with E_INVALIDARG, unlike the
    // E_NOINTERFACE of the group calls.
    EXPECT_EQ(mgt->CreateEnumerator(IID_IEnumUnknown, wrong.Out()), E_INVALIDARG);
    // the enumerator holds the group
    EXPECT_EQ(server->RemoveGroup(Impl(group.get()).Identity, FALSE), OPC_S_INUSE);
}

TEST_F(ItemMgtTest, TheEnumeratorRefusesCountsThatNoPointerArrayHolds) {
    AddItems(mgt.get(), {{L"x.a"}, {L"x.ro"}});
    TComPtr<IEnumOPCItemAttributes> items;
    ASSERT_EQ(mgt->CreateEnumerator(IID_IEnumOPCItemAttributes, reinterpret_cast<IUnknown**>(items.Out())), S_OK);
    // With four-byte pointers, 0x40000000 entries need 2^32 bytes, which wraps to 0 in 32 bits,
    // and one entry more wraps to 4. An allocation of that size would succeed and be far too
    // small, so the count is refused first.
    for (ULONG celt : {0x40000000u, 0x40000001u, 0xFFFFFFFFu}) {
        OPCITEMATTRIBUTES* attributes = reinterpret_cast<OPCITEMATTRIBUTES*>(1);
        ULONG fetched = 9;
        EXPECT_EQ(items->Next(celt, &attributes, &fetched), E_INVALIDARG) << std::hex << celt;
        EXPECT_EQ(fetched, 0u);
        EXPECT_EQ(attributes, nullptr);
    }
    OPCITEMATTRIBUTES* attributes = nullptr;
    ULONG fetched = 0;
    // The largest count that passes: 0x3FFFFFFF times 4 is 0xFFFFFFFC, which still fits. The
    // answer is the two items there are, with S_FALSE because fewer came than were asked for.
    ASSERT_EQ(items->Next(0x3FFFFFFFu, &attributes, &fetched), S_FALSE);
    ASSERT_EQ(fetched, 2u);
    platform::TTaskMem<OPCITEMATTRIBUTES> owner(attributes);
    for (ULONG i = 0; i < fetched; ++i) {
        TakeString(attributes[i].szItemID);
        TakeString(attributes[i].szAccessPath);
    }
}

TEST_F(ItemMgtTest, ARemovedGroupRefusesNewItemsAndStillManagesItsOwn) {
    TAddItemsResult r = AddItems(mgt.get(), {{L"x.a"}});
    // The test still holds the group, so it leaves the list but stays usable as an object.
    ASSERT_EQ(server->RemoveGroup(Impl(group.get()).Identity, FALSE), OPC_S_INUSE);
    EXPECT_EQ(AddItems(mgt.get(), {{L"x.a"}}).Result, E_FAIL);
    TComPtr<IUnknown> items;
    EXPECT_EQ(mgt->CreateEnumerator(IID_IEnumOPCItemAttributes, items.Out()), E_FAIL);
    // Calls that look after existing items go on working, so a client can still clean up. The last
    // removal empties the shared table while the group object is still alive.
    OPCHANDLE h = r.Items[0].hServer;
    EXPECT_EQ(PerHandle(1, [&](HRESULT** e) { return mgt->SetActiveState(1, &h, FALSE, e); }).back(), S_OK);
    EXPECT_EQ(PerHandle(1, [&](HRESULT** e) { return mgt->RemoveItems(1, &h, e); }).back(), S_OK);
    EXPECT_EQ(Table().Count(), 0u);
}

TEST_F(ItemMgtTest, AClonesItemsShareTheServerItemsAndAreNotAnnounced) {
    // The two entries differ in active state, requested type and client handle, so the checks
    // below can see each setting carried over.
    TAddItemsResult r = AddItems(mgt.get(), {{L"x.a", TRUE, 5, VT_R8}, {L"x.ro", FALSE, 6}});
    size_t before = itemServer->Notifications.size();
    TComPtr<IOPCGroupStateMgt> clone;
    ASSERT_EQ(group->CloneGroup(L"Clone", IID_IOPCGroupStateMgt, reinterpret_cast<IUnknown**>(clone.Out())), S_OK);
    EXPECT_EQ(itemServer->Notifications.size(), before + 1);  // its GroupAdded only
    TGroupImpl& c = Impl(clone.get());
    ASSERT_EQ(c.ItemCount(), 2);
    auto& first = static_cast<TGroupItemImpl&>(c.Items(0));
    EXPECT_EQ(&first.ServerItem(), &Item(r.Items[0].hServer).ServerItem());
    // Sharing ends at the server item: the copy has an identity of its own, so a handle from the
    // source group does not fit the clone.
    EXPECT_NE(first.Identity, r.Items[0].hServer);
    EXPECT_EQ(first.ClientHandle, 5u);
    EXPECT_EQ(first.RequestedType, VT_R8);
    EXPECT_TRUE(first.Active);
    EXPECT_TRUE(first.Pending);  // read once while copying
    EXPECT_FALSE(c.Items(1).Active);
    // The clone stays listed, so the reference c remains valid after this release. The pointer
    // fetched next then keeps the object alive through RemoveGroup until its own Reset, which is
    // where the clone is destroyed.
    clone.Reset();
    TComPtr<IOPCGroupStateMgt> found;
    ASSERT_EQ(server->GetGroupByName(L"Clone", IID_IOPCGroupStateMgt, reinterpret_cast<IUnknown**>(found.Out())), S_OK);
    ASSERT_EQ(server->RemoveGroup(c.Identity, TRUE), S_OK);
    found.Reset();
    // the clone's items left the shared server items without an ItemRemoved
    EXPECT_EQ(Codes().back(), ncGroupRemoved);
    // Both server items are still used by the source group, so the clone's end must not take them
    // away.
    EXPECT_EQ(Table().Count(), 2u);
}

TEST_F(ItemMgtTest, APushReachesEveryUserUntilTheLastOneLeaves) {
    // Set before the first AddItems, because the subscription is made when the server item is
    // created.
    itemServer->Subscribe = true;
    TComPtr<IOPCGroupStateMgt> other = Add(L"Other").Group;
    // Both items are inactive and therefore unread, so the 77 found in their caches must have come
    // from the push, which does not depend on the active state.
    TAddItemsResult r = AddItems(mgt.get(), {{L"x.a", FALSE}});
    TAddItemsResult o = AddItems(ItemMgt(other.get()).get(), {{L"x.a", FALSE}});
    DWORD handle = itemServer->Items["x.a"].Handle;
    ASSERT_EQ(itemServer->Pushers.count(handle), 1u);
    EXPECT_TRUE(Item(r.Items[0].hServer).ServerItem().Subscribed);
    itemServer->Pushers[handle](TVariant::I4(77).get(), 0xC0);
    for (TGroupItemImpl* item : {&Item(r.Items[0].hServer), &Impl(other.get()).CheckItemHandle(o.Items[0].hServer)}) {
        EXPECT_EQ(V_I4(&item->LastValue.get()), 77);
        EXPECT_EQ(item->LastQuality, 0xC0);
        EXPECT_TRUE(item->Pending);
    }
    // a value that cannot be copied leaves the cache as it was, never empty
    VARIANT bad;
    VariantInit(&bad);
    // No such variant type exists, so copying fails. The quality 0x08 sent with it must not be
    // stored either, since a new quality beside the old value would describe neither.
    bad.vt = 0x7FFF;
    itemServer->Pushers[handle](bad, 0x08);
    EXPECT_EQ(V_I4(&Item(r.Items[0].hServer).LastValue.get()), 77);
    EXPECT_EQ(Item(r.Items[0].hServer).LastQuality, 0xC0);
    EXPECT_EQ(V_I4(&Item(r.Items[0].hServer).CachedValue().get()), 77);
    OPCHANDLE h = r.Items[0].hServer;
    // The other group still uses "x.a", so the subscription has to survive this removal.
    PerHandle(1, [&](HRESULT** e) { return mgt->RemoveItems(1, &h, e); });
    EXPECT_TRUE(itemServer->Unsubscribed.empty());
    ASSERT_EQ(server->RemoveGroup(Impl(other.get()).Identity, TRUE), S_OK);
    // Force took the group off the list, but this pointer still held the object with its item. The
    // final release gives up the last use, and with it come the unsubscription and the empty
    // table.
    other.Reset();
    EXPECT_EQ(itemServer->Unsubscribed, (std::vector<DWORD>{handle}));
    EXPECT_EQ(Table().Count(), 0u);
}

TEST_F(ItemMgtTest, PropertiesOfAnIdInUseComeFromItsSharedServerItem) {
    AddItems(mgt.get(), {{L"x.a"}});
    TComPtr<IOPCItemProperties> properties;
    ASSERT_EQ(server.As(properties), S_OK);
    int resolves = itemServer->Resolves;
    for (const wchar_t* id : {L"x.a", L"x.text"}) {
        DWORD count = 0;
        DWORD* ids = nullptr;
        LPWSTR* descriptions = nullptr;
        VARTYPE* types = nullptr;
        std::wstring text = id;
        ASSERT_EQ(properties->QueryAvailableProperties(&text[0], &count, &ids, &descriptions, &types), S_OK);
        // The three arrays are separate allocations. The descriptions also hold one string per
        // property, so their owner needs the count to free them all.
        platform::TTaskStringArray descriptionsOwner(descriptions, count);
        platform::TTaskMem<DWORD> idsOwner(ids);
        platform::TTaskMem<VARTYPE> typesOwner(types);
        // The second property's type follows the item, which shows that the answer belongs to the
        // id asked about, whether it came from the shared entry or from a fresh resolve.
        EXPECT_EQ(types[1], text == L"x.a" ? VT_I4 : VT_BSTR);
    }
    // only the id no group uses was resolved, and its handle went back
    EXPECT_EQ(itemServer->Resolves, resolves + 1);
    EXPECT_EQ(itemServer->Released, (std::vector<DWORD>{itemServer->Items["x.text"].Handle}));
    EXPECT_EQ(Table().Count(), 1u);
}

TEST_F(ItemMgtTest, AGroupHeldPastTheItemServerGoesWithoutTouchingItsItems) {
    AddItems(mgt.get(), {{L"x.a"}, {L"x.ro"}});
    // the program's end with a client still holding the group: server object, then the item server
    ReleaseInterfaces();
    // The item server takes the shared server items with it while the group still has two items
    // that refer to them.
    itemServer.reset();
    // There is nothing to compare: the test passes if the last releases do not reach into the
    // destroyed server items. The fixture's TearDown then runs over pointers that are already
    // empty.
    mgt.Reset();
    group.Reset();
}
