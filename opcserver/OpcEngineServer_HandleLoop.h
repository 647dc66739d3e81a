#pragma once
// The per-entry and per-handle loops of the group's array methods: one result per entry, S_FALSE when any failed.
#include <windows.h>

#include "opcserver/OpcEngineServer_Group.h"
#include "opcserver/com_boundary.h"
#include "opcserver/core/arg_checks.h"
#include "platform/win/task_mem.h"

namespace opcserver {

template <class Step>
inline HRESULT ForEachEntry(DWORD count, HRESULT* errors, const char* method, Step step) {
    bool failed = false;
    for (DWORD i = 0; i < count; ++i) {
        try {
            step(i);
            errors[i] = S_OK;
        } catch (...) {
            errors[i] = ComBoundaryResult(method);
            failed = true;
        }
    }
    return failed ? S_FALSE : S_OK;
}

// The handle's item, then the step for it; the errors go to the client.
template <class Step>
inline HRESULT ForEachHandle(const TGroupImpl& group, DWORD count, const OPCHANDLE* handles, HRESULT** ppErrors,
                             const char* method, Step step) {
    if (!ppErrors) return E_POINTER;
    *ppErrors = nullptr;
    CheckArrayArgs(count, handles);
    auto errors = platform::TTaskMem<HRESULT>::Alloc(count);
    HRESULT result =
        ForEachEntry(count, errors.get(), method, [&](DWORD i) { step(group.CheckItemHandle(handles[i]), i); });
    *ppErrors = errors.Detach();
    return result;
}

}  // namespace opcserver
