// IOPCSyncIO of the group: reads from the cache or the device and writes, done before the call returns.
#include "opcserver/OpcEngineServer_Group.h"
#include "opcserver/OpcEngineServer_HandleLoop.h"
#include "opcserver/OpcEngineServer_ServerImpl.h"
#include "opcserver/OpcEngineServer_ServerItems.h"
#include "opcserver/com_boundary.h"
#include "opcserver/core/arg_checks.h"
#include "platform/win/task_mem.h"

namespace opcserver {

namespace {

// The client's records: their values are cleared with the block unless the block was handed out.
class TItemStates {
public:
    explicit TItemStates(DWORD count) : count_(count), block_(platform::TTaskMem<OPCITEMSTATE>::Alloc(count)) {}
    TItemStates(const TItemStates&) = delete;
    TItemStates& operator=(const TItemStates&) = delete;
    // Freeing the block alone would leak strings and arrays held by the variants, so they are
    // cleared first; block_ itself is freed after this body.
    ~TItemStates() {
        if (block_)
            for (DWORD i = 0; i < count_; ++i) VariantClear(&block_[i].vDataValue);
    }
    OPCITEMSTATE& operator[](DWORD i) const { return block_[i]; }
    [[nodiscard]] OPCITEMSTATE* Detach() { return block_.Detach(); }

private:
    DWORD count_;
    platform::TTaskMem<OPCITEMSTATE> block_;
};

}  // namespace

STDMETHODIMP TGroupImpl::Read(OPCDATASOURCE dwSource, DWORD dwCount, OPCHANDLE* phServer, OPCITEMSTATE** ppItemValues,
                              HRESULT** ppErrors) {
    try {
        // Cleared before the pointer check, so a caller that passes a null ppItemValues still
        // finds a null error array.
        if (ppErrors) *ppErrors = nullptr;
        if (!ppItemValues || !ppErrors) return E_POINTER;
        *ppItemValues = nullptr;
        CheckArrayArgs(dwCount, phServer);
        CheckRange(static_cast<std::int32_t>(dwSource), OPC_DS_CACHE, OPC_DS_DEVICE);
        TItemStates records(dwCount);
        // Taken once, so the whole call judges its items by the same group state.
        const bool groupActive = Active;
        HRESULT* errors = nullptr;
        HRESULT result =
            ForEachHandle(*this, dwCount, phServer, &errors, "IOPCSyncIO::Read", [&](TGroupItemImpl& item, DWORD i) {
                if (!(item.ItemRef->AccessRights & kAccessReadable)) throw EOpcError(OPC_E_BADRIGHTS);
                OPCITEMSTATE& record = records[i];
                // Set before the read, so the client's handle is in the record even when reading
                // the value raises.
                record.hClient = item.ClientHandle;
                // a value that does not convert stays out of the record; its quality and time are there
                platform::TVariant value;
                if (dwSource == OPC_DS_CACHE) {
                    item.ReadFromCache(value, record.wQuality, record.ftTimeStamp);
                    // Either inactive flag is enough: an active item in an inactive group gets its
                    // cached value and time, but with the out-of-service quality. A device read
                    // ignores both flags.
                    if (!item.Active || !groupActive) record.wQuality = OPC_QUALITY_OUT_OF_SERVICE;
                } else {
                    item.ReadFromDevice(value, record.wQuality, record.ftTimeStamp);
                }
                // Ownership moves into the record, so the local variant has nothing left to clear
                // and the value is not freed twice.
                record.vDataValue = value.Detach();
            });
        // Owns the error array while the time is stamped; an exception there frees it and the
        // records, and both client pointers are still null.
        platform::TTaskMem<HRESULT> errorsOwner(errors);
        // A group without an owner server still answers the read; only the time stamp is skipped.
        if (OwnerServer) {
            FILETIME stamped;
            OwnerServer->TouchLastUpdate(stamped);
        }
        *ppItemValues = records.Detach();
        *ppErrors = errorsOwner.Detach();
        return result;
    } catch (...) {
        return ComBoundaryResult("IOPCSyncIO::Read");
    }
}

STDMETHODIMP TGroupImpl::Write(DWORD dwCount, OPCHANDLE* phServer, VARIANT* pItemValues, HRESULT** ppErrors) {
    try {
        if (ppErrors) *ppErrors = nullptr;
        CheckArrayArgs(dwCount, phServer);
        if (!pItemValues) throw EOpcError(E_INVALIDARG);
        // Rights and type are checked inside WriteValue for each item, so the callback needs no
        // check of its own. Nothing here takes back a value already handed over when another item
        // fails.
        return ForEachHandle(*this, dwCount, phServer, ppErrors, "IOPCSyncIO::Write",
                             [&](TGroupItemImpl& item, DWORD i) { item.ItemRef->WriteValue(pItemValues[i]); });
    } catch (...) {
        return ComBoundaryResult("IOPCSyncIO::Write");
    }
}

}  // namespace opcserver
