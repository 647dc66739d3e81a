// Groups and their items as an OPC client in another process reaches them, through the proxy/stub DLL: against
// the test host dactoserver with its two-device space, and against the items host, which also has a write-only
// variable.
#include <windows.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "OpcEngineDa.h"
#include "com_test_fixture.h"
#include "opc_client.h"
#include "opcserver/core/opc_error_codes.h"
#include "platform/win/com_ptr.h"
#include "platform/win/task_mem.h"
#include "tests/opcserver/OpcServerClientSupport.h"
#include "tests/opcserver/opcitems_host_ids.h"
#include "tests/support/group_state.h"

using opctest::TakeString;
using platform::TComPtr;
using platform::TTaskMem;
using testsupport::GroupStateOf;
using testsupport::TGroupState;

namespace {

TGroupState StateOf(IUnknown* group) {
    TComPtr<IOPCGroupStateMgt> mgt;
    if (FAILED(group->QueryInterface(IID_IOPCGroupStateMgt, mgt.OutVoid()))) return TGroupState{};
    return GroupStateOf(mgt.get());
}

struct TItems {
    HRESULT Result = E_FAIL;
    std::vector<OPCITEMRESULT> Results;
    std::vector<HRESULT> Errors;
};

TItems AddItems(IOPCItemMgt* mgt, std::vector<std::wstring> ids, BOOL active = TRUE, VARTYPE requested = VT_EMPTY) {
    std::vector<OPCITEMDEF> defs(ids.size());
    for (size_t i = 0; i < ids.size(); ++i) {
        defs[i].szItemID = &ids[i][0];
        defs[i].szAccessPath = nullptr;
        defs[i].bActive = active;
        defs[i].hClient = static_cast<OPCHANDLE>(100 + i);
        defs[i].vtRequestedDataType = requested;
    }
    TItems r;
    OPCITEMRESULT* results = nullptr;
    HRESULT* errors = nullptr;
    r.Result = mgt->AddItems(static_cast<DWORD>(defs.size()), defs.data(), &results, &errors);
    TTaskMem<OPCITEMRESULT> resultsOwner(results);
    TTaskMem<HRESULT> errorsOwner(errors);
    if (results) r.Results.assign(results, results + defs.size());
    if (errors) r.Errors.assign(errors, errors + defs.size());
    return r;
}

std::vector<HRESULT> RemoveItems(IOPCItemMgt* mgt, std::vector<OPCHANDLE> handles) {
    HRESULT* errors = nullptr;
    HRESULT result = mgt->RemoveItems(static_cast<DWORD>(handles.size()), handles.data(), &errors);
    TTaskMem<HRESULT> owner(errors);
    std::vector<HRESULT> r;
    if (errors) r.assign(errors, errors + handles.size());
    r.push_back(result);
    return r;
}

class CrossProcessGroups : public opcclient::TComTest {
protected:
    void Start(const wchar_t* exe, const wchar_t* progId) {
        // registered anew for each test: every start of another copy registers that copy
        ASSERT_EQ(opcclient::RunProgram(opcclient::SiblingPath(exe), L"/RegServer"), 0);
        ASSERT_EQ(opcclient::CreateLocalServer(progId, server), S_OK);
    }
    TComPtr<IOPCItemMgt> AddGroup(const wchar_t* name, OPCHANDLE* handle = nullptr, HRESULT* result = nullptr) {
        TComPtr<IOPCItemMgt> group;
        OPCHANDLE h = 0;
        DWORD rate = 0;
        HRESULT hr = server->AddGroup(name, TRUE, 500, 1, nullptr, nullptr, 0x409, &h, &rate, IID_IOPCItemMgt,
                                      reinterpret_cast<IUnknown**>(group.Out()));
        if (handle) *handle = h;
        if (result) *result = hr;
        return group;
    }

    TComPtr<IOPCServer> server;
};

class DactoserverGroups : public CrossProcessGroups {
protected:
    void SetUp() override { Start(L"dactoserver.exe", L"dactoserver.TVirlo80.1"); }
};

class HostItems : public CrossProcessGroups {
protected:
    void SetUp() override { Start(OPC_ITEMS_HOST_EXE, OPC_ITEMS_PROGID); }
};

}  // namespace

TEST_F(DactoserverGroups, FoundByNameInAnyLetterCaseAndNamedOnlyOnce) {
    OPCHANDLE handle = 0;
    TComPtr<IOPCItemMgt> pump = AddGroup(L"Pump", &handle);
    ASSERT_TRUE(pump);
    for (const wchar_t* name : {L"Pump", L"PUMP", L"pump"}) {
        TComPtr<IUnknown> found;
        ASSERT_EQ(server->GetGroupByName(name, IID_IOPCGroupStateMgt, found.Out()), S_OK) << name;
        TGroupState state = StateOf(found.get());
        EXPECT_EQ(state.Name, L"Pump");
        EXPECT_EQ(state.Server, handle);
        EXPECT_EQ(state.Rate, 500u);
    }
    HRESULT hr = S_OK;
    EXPECT_FALSE(AddGroup(L"pUMP", nullptr, &hr));
    EXPECT_EQ(hr, OPC_E_DUPLICATENAME);
    EXPECT_FALSE(AddGroup(L"Pump \x0159", nullptr, &hr));
    EXPECT_EQ(hr, E_INVALIDARG);
    TComPtr<IUnknown> none;
    EXPECT_EQ(server->GetGroupByName(L"Valve", IID_IOPCGroupStateMgt, none.Out()), E_INVALIDARG);

    TComPtr<IEnumString> names;
    ASSERT_EQ(server->CreateGroupEnumerator(OPC_ENUM_ALL, IID_IEnumString, reinterpret_cast<IUnknown**>(names.Out())),
              S_OK);
    LPOLESTR name = nullptr;
    ULONG fetched = 0;
    ASSERT_EQ(names->Next(1, &name, &fetched), S_OK);
    EXPECT_EQ(TakeString(name), L"Pump");
}

TEST_F(DactoserverGroups, CloneIsAnInactiveGroupOfItsOwn) {
    TComPtr<IOPCItemMgt> source = AddGroup(L"Source");
    TComPtr<IOPCGroupStateMgt> state;
    ASSERT_EQ(source.As(state), S_OK);
    TComPtr<IUnknown> clone;
    ASSERT_EQ(state->CloneGroup(L"Copy", IID_IOPCItemMgt, clone.Out()), S_OK);
    TGroupState copy = StateOf(clone.get());
    EXPECT_EQ(copy.Name, L"Copy");
    EXPECT_EQ(copy.Rate, 500u);
    EXPECT_EQ(copy.Active, FALSE);
    EXPECT_NE(copy.Server, StateOf(source.get()).Server);
    TComPtr<IUnknown> none;
    EXPECT_EQ(state->CloneGroup(L"copy", IID_IOPCItemMgt, none.Out()), OPC_E_DUPLICATENAME);
    EXPECT_EQ(state->CloneGroup(L"Other", IID_IOPCServer, none.Out()), E_NOINTERFACE);
    EXPECT_EQ(server->GetGroupByName(L"Other", IID_IUnknown, none.Out()), E_INVALIDARG);
}

TEST_F(DactoserverGroups, RemovedWhileTheClientStillHoldsIt) {
    OPCHANDLE handle = 0;
    TComPtr<IOPCItemMgt> held = AddGroup(L"Held", &handle);
    EXPECT_EQ(server->RemoveGroup(handle, FALSE), OPC_S_INUSE);
    EXPECT_EQ(server->RemoveGroup(handle, FALSE), E_INVALIDARG);
    EXPECT_EQ(StateOf(held.get()).Result, E_FAIL);
    EXPECT_EQ(AddItems(held.get(), {L"D1.A.x"}).Result, E_FAIL);
    // its name is free at once
    OPCHANDLE next = 0;
    TComPtr<IOPCItemMgt> again = AddGroup(L"held", &next);
    ASSERT_TRUE(again);
    EXPECT_NE(next, handle);
    EXPECT_EQ(server->RemoveGroup(next, TRUE), S_OK);
    EXPECT_EQ(StateOf(again.get()).Result, E_FAIL);
    held.Reset();
    again.Reset();
    OPCSERVERSTATUS* raw = nullptr;
    ASSERT_EQ(server->GetStatus(&raw), S_OK);
    TTaskMem<OPCSERVERSTATUS> status(raw);
    CoTaskMemFree(status->szVendorInfo);
    EXPECT_EQ(status->dwGroupCount, 0u);
}

TEST_F(DactoserverGroups, ItemsWithBadIdsAndBadHandles) {
    TComPtr<IOPCItemMgt> group = AddGroup(L"G");
    // ids compare exactly; a character without an exact ANSI form is never mapped onto another id
    TItems added = AddItems(group.get(), {L"D1.A.x", L"d1.a.x", L"D1.A.y", L"D1.A.59", L"", L"D9.Nic"});
    EXPECT_EQ(added.Result, S_FALSE);
    EXPECT_EQ(added.Errors, (std::vector<HRESULT>{S_OK, OPC_E_INVALIDITEMID, S_OK, OPC_E_INVALIDITEMID,
                                                  OPC_E_INVALIDITEMID, OPC_E_INVALIDITEMID}));
    ASSERT_EQ(added.Results.size(), 6u);
    EXPECT_EQ(added.Results[0].dwAccessRights, 3u);
    EXPECT_EQ(added.Results[2].dwAccessRights, 1u);
    EXPECT_EQ(added.Results[2].vtCanonicalDataType, VT_R8);
    EXPECT_EQ(added.Results[1].hServer, 0u);
    OPCHANDLE x = added.Results[0].hServer;
    EXPECT_EQ(RemoveItems(group.get(), {x, x, 0, 0xFFFFFFFF, added.Results[2].hServer + 1000}),
              (std::vector<HRESULT>{S_OK, OPC_E_INVALIDHANDLE, OPC_E_INVALIDHANDLE, OPC_E_INVALIDHANDLE,
                                    OPC_E_INVALIDHANDLE, S_FALSE}));
    // a removed item's handle is not given to the next one
    TItems again = AddItems(group.get(), {L"D1.A.x"});
    ASSERT_EQ(again.Result, S_OK);
    EXPECT_NE(again.Results[0].hServer, x);
}

TEST_F(HostItems, AccessRightsCanonicalTypesAndHandles) {
    TComPtr<IOPCItemMgt> group = AddGroup(L"G");
    TItems added = AddItems(
        group.get(), {OPC_ITEMS_READ_WRITE, OPC_ITEMS_READ_ONLY, OPC_ITEMS_WRITE_ONLY, L"dev.cerpadlo", L"Dev.Nic"});
    EXPECT_EQ(added.Result, S_FALSE);
    // an id differing only in letter case names no variable: ids compare exactly
    EXPECT_EQ(added.Errors,
              (std::vector<HRESULT>{S_OK, S_OK, OPC_E_BADRIGHTS, OPC_E_INVALIDITEMID, OPC_E_INVALIDITEMID}));
    ASSERT_EQ(added.Results.size(), 5u);
    EXPECT_EQ(added.Results[0].dwAccessRights, 3u);
    EXPECT_EQ(added.Results[0].vtCanonicalDataType, VT_I4);
    EXPECT_EQ(added.Results[1].dwAccessRights, 1u);
    EXPECT_EQ(added.Results[1].vtCanonicalDataType, VT_R8);
    TItems writeOnly = AddItems(group.get(), {OPC_ITEMS_WRITE_ONLY}, FALSE);
    ASSERT_EQ(writeOnly.Result, S_OK);
    EXPECT_EQ(writeOnly.Results[0].dwAccessRights, 2u);
    OPCHANDLE wo = writeOnly.Results[0].hServer;
    HRESULT* errors = nullptr;
    EXPECT_EQ(group->SetActiveState(1, &wo, TRUE, &errors), S_FALSE);
    ASSERT_NE(errors, nullptr);
    EXPECT_EQ(errors[0], OPC_E_BADRIGHTS);
    CoTaskMemFree(errors);

    OPCHANDLE rw = added.Results[0].hServer;
    EXPECT_EQ(RemoveItems(group.get(), {rw, rw, wo + 1000}),
              (std::vector<HRESULT>{S_OK, OPC_E_INVALIDHANDLE, OPC_E_INVALIDHANDLE, S_FALSE}));
    VARTYPE types[] = {VT_I8, VT_BSTR};
    OPCHANDLE handles[] = {added.Results[1].hServer, added.Results[1].hServer};
    errors = nullptr;
    EXPECT_EQ(group->SetDatatypes(2, handles, types, &errors), S_FALSE);
    ASSERT_NE(errors, nullptr);
    EXPECT_EQ(errors[0], OPC_E_BADTYPE);
    EXPECT_EQ(errors[1], S_OK);
    CoTaskMemFree(errors);
}

TEST_F(HostItems, TheItemEnumeratorBringsTheAttributesAcross) {
    TComPtr<IOPCItemMgt> group = AddGroup(L"G");
    TItems added = AddItems(group.get(), {OPC_ITEMS_READ_WRITE, OPC_ITEMS_READ_ONLY}, TRUE, VT_BSTR);
    ASSERT_EQ(added.Result, S_OK);
    TComPtr<IEnumOPCItemAttributes> items;
    ASSERT_EQ(group->CreateEnumerator(IID_IEnumOPCItemAttributes, reinterpret_cast<IUnknown**>(items.Out())), S_OK);
    OPCITEMATTRIBUTES* attributes = nullptr;
    ULONG fetched = 0;
    ASSERT_EQ(items->Next(5, &attributes, &fetched), S_FALSE);
    ASSERT_EQ(fetched, 2u);
    TTaskMem<OPCITEMATTRIBUTES> owner(attributes);
    EXPECT_EQ(TakeString(attributes[0].szItemID), OPC_ITEMS_READ_WRITE);
    EXPECT_EQ(TakeString(attributes[0].szAccessPath), L"");
    EXPECT_EQ(attributes[0].hServer, added.Results[0].hServer);
    EXPECT_EQ(attributes[0].hClient, 100u);
    EXPECT_EQ(attributes[0].vtRequestedDataType, VT_BSTR);
    EXPECT_EQ(attributes[0].vtCanonicalDataType, VT_I4);
    EXPECT_EQ(TakeString(attributes[1].szItemID), OPC_ITEMS_READ_ONLY);
    TakeString(attributes[1].szAccessPath);
    EXPECT_EQ(attributes[1].dwAccessRights, 1u);
    EXPECT_EQ(attributes[1].vEUInfo.vt, VT_EMPTY);

    std::wstring id = OPC_ITEMS_READ_ONLY;
    OPCITEMDEF def{};
    def.szItemID = &id[0];
    OPCITEMRESULT* results = nullptr;
    HRESULT* errors = nullptr;
    ASSERT_EQ(group->ValidateItems(1, &def, FALSE, &results, &errors), S_OK);
    TTaskMem<OPCITEMRESULT> resultsOwner(results);
    TTaskMem<HRESULT> errorsOwner(errors);
    EXPECT_EQ(results[0].hServer, 0u);
    EXPECT_EQ(results[0].vtCanonicalDataType, VT_R8);
}
