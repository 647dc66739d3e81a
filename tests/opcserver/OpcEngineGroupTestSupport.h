/*
 * Makes groups and items on the fixture's server object the way a client would, and turns what
 * comes back into values a test can compare. Add returns a group whose pointer goes to ItemMgt for
 * the item calls or to Impl for a look at the object behind it. AddItems and PerHandle copy the
 * returned arrays into vectors; each array gets its task-memory owner before the copy, so it is
 * freed even if the copy throws.
 */
#pragma once
// A server object with an item server that knows a few ids, and what a client does with its groups and items.
#include <windows.h>

#include <string>
#include <vector>

#include "opcserver/OpcEngineServer_Group.h"
#include "platform/win/task_mem.h"
#include "tests/opcserver/OpcEngineComTestSupport.h"

namespace opctest {

struct TAdded {
    HRESULT Result = E_FAIL;
    OPCHANDLE Handle = 0;
    // The update rate the server granted, which need not be the one asked for.
    DWORD Rate = 0;
    platform::TComPtr<IOPCGroupStateMgt> Group;
};

// One entry of AddItems as a client writes it.
struct TItemEntry {
    const wchar_t* Id;
    BOOL Active = TRUE;
    OPCHANDLE Client = 0;
    VARTYPE Requested = VT_EMPTY;
};

struct TAddItemsResult {
    HRESULT Result = E_FAIL;
    std::vector<OPCITEMRESULT> Items;
    std::vector<HRESULT> Errors;
};

class GroupTest : public ServerObjectTest {
protected:
    TAdded Add(const wchar_t* name, DWORD rate = 1000, BOOL active = TRUE) {
        TAdded added;
        added.Result = server->AddGroup(name, active, rate, 7, nullptr, nullptr, 0x409, &added.Handle, &added.Rate,
                                        IID_IOPCGroupStateMgt, reinterpret_cast<IUnknown**>(added.Group.Out()));
        return added;
    }
    // The cast holds only for a group made in this process, where no proxy stands between. The
    // local pointer is released on return, so the caller must keep its own reference while it uses
    // the result.
    static opcserver::TGroupImpl& Impl(IUnknown* group) {
        platform::TComPtr<IOPCGroupStateMgt> state;
        group->QueryInterface(IID_IOPCGroupStateMgt, state.OutVoid());
        return *static_cast<opcserver::TGroupImpl*>(state.get());
    }
    static platform::TComPtr<IOPCItemMgt> ItemMgt(IUnknown* group) {
        platform::TComPtr<IOPCItemMgt> mgt;
        group->QueryInterface(IID_IOPCItemMgt, mgt.OutVoid());
        return mgt;
    }
    static TAddItemsResult AddItems(IOPCItemMgt* mgt, const std::vector<TItemEntry>& entries) {
        std::vector<std::wstring> ids;
        // All strings are in place before an address is taken, since growth of the vector could
        // move them. A null id gets an empty stand-by to keep the indexes equal, but is still
        // passed as null.
        for (const TItemEntry& e : entries) ids.emplace_back(e.Id ? e.Id : L"");
        std::vector<OPCITEMDEF> defs(entries.size());
        for (size_t i = 0; i < entries.size(); ++i) {
            defs[i].szItemID = entries[i].Id ? &ids[i][0] : nullptr;
            defs[i].bActive = entries[i].Active;
            defs[i].hClient = entries[i].Client;
            defs[i].vtRequestedDataType = entries[i].Requested;
        }
        TAddItemsResult r;
        OPCITEMRESULT* results = nullptr;
        HRESULT* errors = nullptr;
        r.Result = mgt->AddItems(static_cast<DWORD>(defs.size()), defs.data(), &results, &errors);
        platform::TTaskMem<OPCITEMRESULT> resultsOwner(results);
        platform::TTaskMem<HRESULT> errorsOwner(errors);
        if (results) r.Items.assign(results, results + defs.size());
        if (errors) r.Errors.assign(errors, errors + defs.size());
        return r;
    }
    // RemoveItems, SetActiveState and the like: the per-handle errors, with the call's result last.
    template <class Call>
    static std::vector<HRESULT> PerHandle(size_t count, Call call) {
        HRESULT* errors = nullptr;
        HRESULT result = call(&errors);
        platform::TTaskMem<HRESULT> owner(errors);
        std::vector<HRESULT> r;
        if (errors) r.assign(errors, errors + count);
        // With one good and one unknown handle this gives S_OK, OPC_E_INVALIDHANDLE, S_FALSE. If
        // no array came back, the call's result is the only element, so back() works either way.
        r.push_back(result);
        return r;
    }
    std::vector<int> Codes() const {
        std::vector<int> codes;
        for (auto& n : itemServer->Notifications) codes.push_back(n.first);
        return codes;
    }
};

}  // namespace opctest
