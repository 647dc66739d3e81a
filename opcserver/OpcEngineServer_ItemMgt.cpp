// IOPCItemMgt of the group: one result per entry or handle, S_FALSE when any failed. Once the loop ran, nothing
// can fail the whole call, so a client never retries a call whose earlier entries took effect.
#include <memory>

#include "opcserver/OpcEngineServer_Group.h"
#include "opcserver/OpcEngineServer_HandleLoop.h"
#include "opcserver/OpcEngineServer_ItemDef.h"
#include "opcserver/OpcEngineServer_ItemEnumerator.h"
#include "opcserver/OpcEngineServer_ServerItems.h"
#include "opcserver/com_boundary.h"
#include "opcserver/core/OpcEngineVarUtils.h"
#include "opcserver/core/arg_checks.h"
#include "platform/win/com_ptr.h"
#include "platform/win/task_mem.h"

namespace opcserver {

namespace {

// The struct is zeroed as a whole first, so the server handle and the blob fields come back as
// zero and null: a validated entry never joins the group and has no handle to give out.
void FillValidateResult(const TServerItemRef& ref, OPCITEMRESULT& result) {
    result = OPCITEMRESULT{};
    result.vtCanonicalDataType = ref.CanonicalType;
    result.dwAccessRights = ref.AccessRights;
}

}  // namespace

STDMETHODIMP TGroupImpl::AddItems(DWORD dwCount, OPCITEMDEF* pItemArray, OPCITEMRESULT** ppAddResults,
                                  HRESULT** ppErrors) {
    // Both out pointers are nulled before the checks that can throw, so a client that sees a
    // failure finds null arrays and has nothing to free.
    try {
        if (!ppAddResults || !ppErrors) return E_POINTER;
        *ppAddResults = nullptr;
        *ppErrors = nullptr;
        CheckNotDeleted();
        CheckArrayArgs(dwCount, pItemArray);
        // Both arrays belong to these holders until the Detach calls after the loop. An exception
        // before that point therefore hands nothing over; after it the client frees them as task
        // memory.
        auto results = platform::TTaskMem<OPCITEMRESULT>::Alloc(dwCount);
        auto errors = platform::TTaskMem<HRESULT>::Alloc(dwCount);
        // The item is built completely before Append is called, and its constructor receives
        // results[i] to fill. An entry whose constructor throws therefore leaves nothing in
        // GroupItems, while entries added before it stay.
        HRESULT result = ForEachEntry(dwCount, errors.get(), "IOPCItemMgt::AddItems", [&](DWORD i) {
            GroupItems.Append(std::make_unique<TGroupItemImpl>(*this, pItemArray[i], results[i]));
        });
        *ppAddResults = results.Detach();
        *ppErrors = errors.Detach();
        return result;
    } catch (...) {
        return ComBoundaryResult("IOPCItemMgt::AddItems");
    }
}

// Takes the same path as AddItems but builds no group item, so the group is unchanged. The unnamed
// BOOL, which asks for blob updates, is ignored.
STDMETHODIMP TGroupImpl::ValidateItems(DWORD dwCount, OPCITEMDEF* pItemArray, BOOL, OPCITEMRESULT** ppValidationResults,
                                       HRESULT** ppErrors) {
    try {
        if (!ppValidationResults || !ppErrors) return E_POINTER;
        *ppValidationResults = nullptr;
        *ppErrors = nullptr;
        CheckNotDeleted();
        CheckArrayArgs(dwCount, pItemArray);
        auto results = platform::TTaskMem<OPCITEMRESULT>::Alloc(dwCount);
        auto errors = platform::TTaskMem<HRESULT>::Alloc(dwCount);
        // Fetched before the loop because ItemServer throws when there is no item server: that
        // fails the whole call instead of being repeated for each entry.
        TServerItemList& table = ItemServer().ServerItems();
        HRESULT result = ForEachEntry(dwCount, errors.get(), "IOPCItemMgt::ValidateItems", [&](DWORD i) {
            // The reference lasts for one pass of the loop, just long enough to copy the type and
            // rights out of it.
            TServerItemRefOwner ref = table.FindOrCreateRef(ItemIdFromDef(pItemArray[i]));
            FillValidateResult(*ref.get(), results[i]);
        });
        *ppValidationResults = results.Detach();
        *ppErrors = errors.Detach();
        return result;
    } catch (...) {
        return ComBoundaryResult("IOPCItemMgt::ValidateItems");
    }
}

STDMETHODIMP TGroupImpl::RemoveItems(DWORD dwCount, OPCHANDLE* phServer, HRESULT** ppErrors) {
    try {
        return ForEachHandle(*this, dwCount, phServer, ppErrors, "IOPCItemMgt::RemoveItems",
                             [&](TGroupItemImpl& item, DWORD) {
                                 // Removal goes by Identity, and a false result becomes this
                                 // handle's own error. Once Remove has succeeded the item may be
                                 // destroyed, so nothing may touch it afterwards.
                                 if (!GroupItems.Remove(item.Identity)) throw EOpcError(OPC_E_INVALIDHANDLE);
                             });
    } catch (...) {
        return ComBoundaryResult("IOPCItemMgt::RemoveItems");
    }
}

STDMETHODIMP TGroupImpl::SetActiveState(DWORD dwCount, OPCHANDLE* phServer, BOOL bActive, HRESULT** ppErrors) {
    try {
        // The comparison turns every nonzero BOOL into true: a client that passes -1 or 2
        // activates the item just as 1 does.
        return ForEachHandle(*this, dwCount, phServer, ppErrors, "IOPCItemMgt::SetActiveState",
                             [&](TGroupItemImpl& item, DWORD) { item.SetItemActive(bActive != FALSE); });
    } catch (...) {
        return ComBoundaryResult("IOPCItemMgt::SetActiveState");
    }
}

STDMETHODIMP TGroupImpl::SetClientHandles(DWORD dwCount, OPCHANDLE* phServer, OPCHANDLE* phClient, HRESULT** ppErrors) {
    try {
        // Done here as well because the next check can throw before ForEachHandle has seen
        // ppErrors. A null pointer is passed over and reaches ForEachHandle as it came.
        if (ppErrors) *ppErrors = nullptr;
        CheckArrayArgs(dwCount, phClient);
        // The index pairs the two arrays: phClient[i] goes to the item that phServer[i] names.
        return ForEachHandle(*this, dwCount, phServer, ppErrors, "IOPCItemMgt::SetClientHandles",
                             [&](TGroupItemImpl& item, DWORD i) { item.ClientHandle = phClient[i]; });
    } catch (...) {
        return ComBoundaryResult("IOPCItemMgt::SetClientHandles");
    }
}

STDMETHODIMP TGroupImpl::SetDatatypes(DWORD dwCount, OPCHANDLE* phServer, VARTYPE* pRequestedDatatypes,
                                      HRESULT** ppErrors) {
    try {
        if (ppErrors) *ppErrors = nullptr;
        CheckArrayArgs(dwCount, pRequestedDatatypes);
        return ForEachHandle(
            *this, dwCount, phServer, ppErrors, "IOPCItemMgt::SetDatatypes", [&](TGroupItemImpl& item, DWORD i) {
                VARTYPE type = pRequestedDatatypes[i];
                // the types AddItems refuses are refused here too
                CheckRequestedType(type);
                // VT_EMPTY asks for no conversion, so there is nothing to try and the item is not
                // read.
                if (type != VT_EMPTY) {
                    // a trial conversion of the current value
                    WORD quality = OPC_QUALITY_GOOD;
                    platform::TVariant value;
                    // The read has to supply a quality, but the trial ignores it: only the value
                    // decides whether the type is accepted.
                    ItemServer().ReadItemValue(static_cast<DWORD>(item.ItemRef->ItemHandle), quality, value);
                    platform::TVariant converted;
                    // The result goes to a separate variant and is thrown away. A current value of
                    // "12" converts to VT_I4, while "abc" fails with a type mismatch and this
                    // handle gets that error.
                    HRESULT hr = VariantChangeType(converted.out(), const_cast<VARIANT*>(&value.get()), 0, type);
                    // A success code other than S_OK is refused as well, and is turned into E_FAIL
                    // so that the entry cannot pass for a success.
                    if (hr != S_OK) throw EOpcError(FAILED(hr) ? hr : E_FAIL);
                }
                // Assigned last, so a type that was refused above leaves the item's earlier
                // requested type in force.
                item.RequestedType = type;
            });
    } catch (...) {
        return ComBoundaryResult("IOPCItemMgt::SetDatatypes");
    }
}

STDMETHODIMP TGroupImpl::CreateEnumerator(REFIID riid, LPUNKNOWN* ppUnk) {
    try {
        if (!ppUnk) return E_POINTER;
        *ppUnk = nullptr;
        CheckNotDeleted();
        // The comparison is exact: a request for IID_IUnknown is refused too.
        if (!IsEqualIID(riid, IID_IEnumOPCItemAttributes)) return E_INVALIDARG;
        platform::TComPtr<IEnumOPCItemAttributes> enumerator(new TItemEnumerator(*this, 0));
        *ppUnk = enumerator.Detach();
        return S_OK;
    } catch (...) {
        return ComBoundaryResult("IOPCItemMgt::CreateEnumerator");
    }
}

}  // namespace opcserver
