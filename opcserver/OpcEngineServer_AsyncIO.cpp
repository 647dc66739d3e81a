// IOPCAsyncIO of the group: the old data access's requests, checked, captured into a task and queued; each answers
// later through the advise sinks of the group's data object.
#include <memory>

#include "opcserver/OpcEngineServer_Group.h"
#include "opcserver/OpcEngineServer_Task1.h"
#include "opcserver/com_boundary.h"
#include "opcserver/core/arg_checks.h"

namespace opcserver {

// Raises CONNECT_E_NOCONNECTION unless the client has a sink on this connection. The range test
// comes first, so AdviseSinks is never asked about a number outside the data object's connections.
void TGroupImpl::CheckConnection(DWORD connection) const {
    if (connection >= kDataObjectConnections || !DataObject.AdviseSinks(connection))
        throw EOpcError(CONNECT_E_NOCONNECTION);
}

// Returns true when at least one handle is unknown to the group, with errors holding one entry per
// handle. For three handles with only the second unknown, entry 1 becomes OPC_E_INVALIDHANDLE, the
// others keep the zero (S_OK) they were allocated with, and the result is true. Callers check
// count and handles beforehand.
bool TGroupImpl::ValidateHandles(DWORD count, const OPCHANDLE* handles, platform::TTaskMem<HRESULT>& errors) const {
    errors = platform::TTaskMem<HRESULT>::Alloc(count);
    bool anyInvalid = false;
    for (DWORD i = 0; i < count; ++i) {
        if (GroupItems.Find(handles[i])) continue;
        errors[i] = OPC_E_INVALIDHANDLE;
        anyInvalid = true;
    }
    return anyInvalid;
}

STDMETHODIMP TGroupImpl::Read(DWORD dwConnection, OPCDATASOURCE dwSource, DWORD dwNumItems, OPCHANDLE* phServer,
                              DWORD* pTransactionID, HRESULT** ppErrors) {
    try {
        // Cleared before the pointer test, so a client that passed a null pTransactionID still
        // finds a null error array instead of an undefined pointer.
        if (ppErrors) *ppErrors = nullptr;
        if (!pTransactionID || !ppErrors) return E_POINTER;
        *pTransactionID = 0;
        CheckNotDeleted();
        CheckArrayArgs(dwNumItems, phServer);
        CheckConnection(dwConnection);
        // The cast makes a huge source value negative, so 0xFFFFFFFF is compared as -1 and falls
        // below the range.
        CheckRange(static_cast<std::int32_t>(dwSource), OPC_DS_CACHE, OPC_DS_DEVICE);
        platform::TTaskMem<HRESULT> errors;
        // One unknown handle stops the whole request: the client gets S_FALSE, the per-item errors
        // and transaction id 0, and nothing is queued.
        if (ValidateHandles(dwNumItems, phServer, errors)) {
            *ppErrors = errors.Detach();
            return S_FALSE;
        }
        // every handle passed, so the errors are the zeros the option hands out
        if (!ItemServer().HasOption(AsyncErrorArray)) errors.Reset();
        *pTransactionID =
            QueueTask(std::make_unique<TAsyncReadTask1>(*this, dwConnection, dwSource, dwNumItems, phServer));
        *ppErrors = errors.Detach();
        return S_OK;
    } catch (...) {
        return ComBoundaryResult("IOPCAsyncIO::Read");
    }
}

STDMETHODIMP TGroupImpl::Write(DWORD dwConnection, DWORD dwNumItems, OPCHANDLE* phServer, VARIANT* pItemValues,
                               DWORD* pTransactionID, HRESULT** ppErrors) {
    try {
        if (ppErrors) *ppErrors = nullptr;
        if (!pTransactionID || !ppErrors) return E_POINTER;
        *pTransactionID = 0;
        CheckNotDeleted();
        CheckArrayArgs(dwNumItems, phServer);
        if (!pItemValues) throw EOpcError(E_INVALIDARG);
        // any advised connection will do: the completion always goes to the write connection
        CheckConnection(dwConnection);
        // The array stays owned here until the task is queued; if QueueTask throws, *ppErrors is
        // still null and the client has nothing to free.
        platform::TTaskMem<HRESULT> errors;
        if (ValidateHandles(dwNumItems, phServer, errors)) {
            *ppErrors = errors.Detach();
            return S_FALSE;
        }
        // Without the option a successful call leaves *ppErrors null, so the array serves only to
        // report bad handles.
        if (!ItemServer().HasOption(AsyncErrorArray)) errors.Reset();
        *pTransactionID = QueueTask(std::make_unique<TAsyncWriteTask1>(*this, dwNumItems, phServer, pItemValues));
        *ppErrors = errors.Detach();
        return S_OK;
    } catch (...) {
        return ComBoundaryResult("IOPCAsyncIO::Write");
    }
}

STDMETHODIMP TGroupImpl::Refresh(DWORD dwConnection, OPCDATASOURCE dwSource, DWORD* pTransactionID) {
    try {
        if (!pTransactionID) return E_POINTER;
        *pTransactionID = 0;
        CheckNotDeleted();
        CheckConnection(dwConnection);
        CheckRange(static_cast<std::int32_t>(dwSource), OPC_DS_CACHE, OPC_DS_DEVICE);
        // An inactive group is turned down before a task is built, with the transaction id left at
        // 0.
        if (!Active) return E_FAIL;
        // E_FAIL with nothing queued when no item is active
        *pTransactionID = QueueTask(std::make_unique<TRefreshTask1>(*this, dwConnection, dwSource));
        return S_OK;
    } catch (...) {
        return ComBoundaryResult("IOPCAsyncIO::Refresh");
    }
}

// The transaction ids given out by this interface come from QueueTask, as the cancel ids of
// IOPCAsyncIO2 do, so one lookup serves both.
STDMETHODIMP TGroupImpl::Cancel(DWORD dwTransactionID) { return Cancel2(dwTransactionID); }

}  // namespace opcserver
