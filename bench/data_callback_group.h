#pragma once
// A group of the data-change benchmarks: added active at its rate with its items, its callbacks going to a sink
// that takes data changes only.
#include <windows.h>

#include <string>
#include <vector>

#include "OpcEngineDa.h"
#include "platform/win/com_ptr.h"
#include "platform/win/interfaced_object.h"
#include "platform/win/task_mem.h"

namespace benchsupport {

// The benchmarks' clients never read or write asynchronously: their sinks implement OnDataChange alone.
class TDataChangeSink : public platform::TInterfacedObject<IOPCDataCallback> {
public:
    STDMETHODIMP OnReadComplete(DWORD, OPCHANDLE, HRESULT, HRESULT, DWORD, OPCHANDLE*, VARIANT*, WORD*, FILETIME*,
                                HRESULT*) override {
        return S_OK;
    }
    STDMETHODIMP OnWriteComplete(DWORD, OPCHANDLE, HRESULT, DWORD, OPCHANDLE*, HRESULT*) override { return S_OK; }
    STDMETHODIMP OnCancelComplete(DWORD, OPCHANDLE) override { return S_OK; }
};

struct TDataCallbackGroup {
    platform::TComPtr<IOPCItemMgt> Items;
    platform::TComPtr<IConnectionPoint> Point;
    DWORD Cookie = 0;

    // Cuts the callbacks off before the group goes.
    void Unadvise() {
        if (Point && Cookie) Point->Unadvise(Cookie);
        Cookie = 0;
    }
};

// False unless the group, every item and the advise succeeded.
inline bool AddDataCallbackGroup(IOPCServer* server, const std::wstring& name, DWORD rate,
                                 const std::vector<std::wstring>& ids, const std::vector<OPCHANDLE>& clients,
                                 IOPCDataCallback* sink, TDataCallbackGroup& group) {
    OPCHANDLE handle = 0;
    DWORD revised = 0;
    if (FAILED(server->AddGroup(name.c_str(), TRUE, rate, 0, nullptr, nullptr, 0x409, &handle, &revised,
                                IID_IOPCItemMgt, reinterpret_cast<IUnknown**>(group.Items.Out()))))
        return false;
    std::vector<std::wstring> names(ids);
    std::vector<OPCITEMDEF> defs(names.size());
    for (size_t i = 0; i < names.size(); ++i) {
        defs[i].szItemID = &names[i][0];
        defs[i].bActive = TRUE;
        defs[i].hClient = clients[i];
    }
    OPCITEMRESULT* results = nullptr;
    HRESULT* errors = nullptr;
    HRESULT hr = group.Items->AddItems(static_cast<DWORD>(defs.size()), defs.data(), &results, &errors);
    platform::TTaskMem<OPCITEMRESULT> resultsOwner(results);
    platform::TTaskMem<HRESULT> errorsOwner(errors);
    if (hr != S_OK) return false;
    platform::TComPtr<IConnectionPointContainer> container;
    if (FAILED(group.Items.As(container))) return false;
    if (FAILED(container->FindConnectionPoint(IID_IOPCDataCallback, group.Point.Out()))) return false;
    return SUCCEEDED(group.Point->Advise(sink, &group.Cookie));
}

}  // namespace benchsupport
