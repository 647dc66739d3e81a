// IOPCAsyncIO2 of the group: each request is checked, captured into a task and queued; it runs later from the
// engine window and reports through the group's data callback.
#include <memory>

#include "opcserver/OpcEngineServer_Group.h"
#include "opcserver/OpcEngineServer_Task.h"
#include "opcserver/com_boundary.h"
#include "opcserver/core/arg_checks.h"
#include "platform/win/task_mem.h"

namespace opcserver {

// Two numbers are in play: dwTransactionID is the client's own and travels with the task, while
// the cancel id comes from QueueTask and is what Cancel2 looks up. Unlike IOPCAsyncIO::Read, the
// handles are not checked against the group here, so an unknown one does not stop the request at
// this point.
STDMETHODIMP TGroupImpl::Read(DWORD dwCount, OPCHANDLE* phServer, DWORD dwTransactionID, DWORD* pdwCancelID,
                              HRESULT** ppErrors) {
    try {
        if (ppErrors) *ppErrors = nullptr;
        if (!pdwCancelID || !ppErrors) return E_POINTER;
        *pdwCancelID = 0;
        CheckNotDeleted();
        CheckCallback();
        CheckArrayArgs(dwCount, phServer);
        platform::TTaskMem<HRESULT> errors;
        // Allocated before the task is queued, so running out of memory here fails the call with
        // nothing pending. Without the option *ppErrors stays null even on S_OK.
        if (ItemServer().HasOption(AsyncErrorArray)) errors = platform::TTaskMem<HRESULT>::Alloc(dwCount);
        DWORD id = QueueTask(std::make_unique<TAsyncReadTask>(*this, dwTransactionID, dwCount, phServer));
        *pdwCancelID = id;
        *ppErrors = errors.Detach();
        return S_OK;
    } catch (...) {
        return ComBoundaryResult("IOPCAsyncIO2::Read");
    }
}

STDMETHODIMP TGroupImpl::Write(DWORD dwCount, OPCHANDLE* phServer, VARIANT* pItemValues, DWORD dwTransactionID,
                               DWORD* pdwCancelID, HRESULT** ppErrors) {
    try {
        if (ppErrors) *ppErrors = nullptr;
        if (!pdwCancelID || !ppErrors) return E_POINTER;
        *pdwCancelID = 0;
        CheckNotDeleted();
        CheckCallback();
        CheckArrayArgs(dwCount, phServer);
        // Checked before anything is queued, since the task is built from this array.
        if (!pItemValues) throw EOpcError(E_INVALIDARG);
        platform::TTaskMem<HRESULT> errors;
        if (ItemServer().HasOption(AsyncErrorArray)) errors = platform::TTaskMem<HRESULT>::Alloc(dwCount);
        DWORD id = QueueTask(std::make_unique<TAsyncWriteTask>(*this, dwTransactionID, dwCount, phServer, pItemValues));
        *pdwCancelID = id;
        *ppErrors = errors.Detach();
        return S_OK;
    } catch (...) {
        return ComBoundaryResult("IOPCAsyncIO2::Write");
    }
}

STDMETHODIMP TGroupImpl::Refresh2(OPCDATASOURCE dwSource, DWORD dwTransactionID, DWORD* pdwCancelID) {
    try {
        if (!pdwCancelID) return E_POINTER;
        *pdwCancelID = 0;
        CheckNotDeleted();
        CheckCallback();
        CheckRange(static_cast<std::int32_t>(dwSource), OPC_DS_CACHE, OPC_DS_DEVICE);
        // Comes after the argument checks, so a bad source or a failed callback check is reported
        // in preference to the inactive group.
        if (!Active) return E_FAIL;
        // E_FAIL with nothing queued when no item is active
        *pdwCancelID = QueueTask(std::make_unique<TRefreshTask>(*this, dwSource, dwTransactionID));
        return S_OK;
    } catch (...) {
        return ComBoundaryResult("IOPCAsyncIO2::Refresh2");
    }
}

// Also serves IOPCAsyncIO::Cancel. E_FAIL covers both an id with no pending task and a task that
// UnregisterTask declines to take out, so S_OK is returned only when this call removed it.
STDMETHODIMP TGroupImpl::Cancel2(DWORD dwCancelID) {
    try {
        CheckNotDeleted();
        TAsyncTask* task = FindPendingTask(dwCancelID);
        return task && UnregisterTask(*task) ? S_OK : E_FAIL;
    } catch (...) {
        return ComBoundaryResult("IOPCAsyncIO2::Cancel2");
    }
}

STDMETHODIMP TGroupImpl::SetEnable(BOOL bEnable) {
    try {
        CheckNotDeleted();
        CheckCallback();
        // Any nonzero BOOL counts as true, so a client passing -1 or 2 enables the callback too.
        // The checks above run first, and a failure there leaves the flag as it was.
        CallbackEnabled = bEnable != FALSE;
        return S_OK;
    } catch (...) {
        return ComBoundaryResult("IOPCAsyncIO2::SetEnable");
    }
}

STDMETHODIMP TGroupImpl::GetEnable(BOOL* pbEnable) {
    try {
        if (!pbEnable) return E_POINTER;
        // The checks run before *pbEnable is written, so on failure the client's variable keeps
        // its old value.
        CheckNotDeleted();
        CheckCallback();
        *pbEnable = CallbackEnabled ? TRUE : FALSE;
        return S_OK;
    } catch (...) {
        return ComBoundaryResult("IOPCAsyncIO2::GetEnable");
    }
}

}  // namespace opcserver
