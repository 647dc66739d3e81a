#pragma once
// A client's group across processes, as the tests hold it: one active item, and the group's connection point for a
// data callback. A sink advised before the item is added hears of the item once, at the group's first tick.
#include <windows.h>
#include <ocidl.h>

#include <string>

#include "OpcEngineDa.h"
#include "platform/win/com_ptr.h"
#include "platform/win/task_mem.h"

namespace opctest {

struct TClientGroup {
    TClientGroup() = default;
    TClientGroup(const TClientGroup&) = delete;
    TClientGroup& operator=(const TClientGroup&) = delete;
    ~TClientGroup() { Release(); }

    platform::TComPtr<IOPCItemMgt> Items;
    platform::TComPtr<IConnectionPoint> Point;
    OPCHANDLE Handle = 0;  // hServerGroup
    OPCHANDLE Item = 0;    // hServer of the item
    DWORD Cookie = 0;

    // An active group of server at rate, without items; S_OK or the first failure.
    HRESULT Add(IOPCServer* server, const wchar_t* name, DWORD rate, OPCHANDLE clientGroup) {
        DWORD revised = 0;
        HRESULT hr = server->AddGroup(name, TRUE, rate, clientGroup, nullptr, nullptr, 0x409, &Handle, &revised,
                                      IID_IOPCItemMgt, reinterpret_cast<IUnknown**>(Items.Out()));
        if (FAILED(hr)) return hr;
        platform::TComPtr<IConnectionPointContainer> container;
        hr = Items.As(container);
        return FAILED(hr) ? hr : container->FindConnectionPoint(IID_IOPCDataCallback, Point.Out());
    }
    // itemId as the group's one item, active, client handle 1; its activation is reported at the next tick.
    HRESULT AddItem(const wchar_t* itemId) {
        std::wstring id = itemId;
        OPCITEMDEF def{};
        def.szItemID = &id[0];
        def.bActive = TRUE;
        def.hClient = 1;
        OPCITEMRESULT* results = nullptr;
        HRESULT* errors = nullptr;
        HRESULT hr = Items->AddItems(1, &def, &results, &errors);
        platform::TTaskMem<OPCITEMRESULT> resultsOwner(results);
        platform::TTaskMem<HRESULT> errorsOwner(errors);
        if (hr != S_OK) return FAILED(hr) ? hr : E_FAIL;
        Item = results[0].hServer;
        return S_OK;
    }
    HRESULT Advise(IOPCDataCallback* sink) { return Point->Advise(sink, &Cookie); }
    // Lets go of everything the client holds of the group; the group itself stays listed.
    void Release() {
        if (Point && Cookie) Point->Unadvise(Cookie);
        Cookie = 0;
        Point.Reset();
        Items.Reset();
    }
};

}  // namespace opctest
