// The group's connection point for the client's IOPCDataCallback, the refresh a new sink gets, and the group's
// queued tasks.
#include <algorithm>
#include <memory>

#include "opcserver/OpcEngineServer_Group.h"
#include "opcserver/OpcEngineServer_Task.h"
#include "opcserver/OpcEngineServer_Task1.h"
#include "opcserver/OpcEngineServer_Tick.h"
#include "opcserver/com_boundary.h"

namespace opcserver {

STDMETHODIMP TGroupImpl::EnumConnectionPoints(IEnumConnectionPoints** ppEnum) {
    try {
        if (!ppEnum) return E_POINTER;
        *ppEnum = nullptr;
        platform::TComPtr<IEnumConnectionPoints> points(new TEnumerateCP(DataPoint.get(), 0));
        *ppEnum = points.Detach();
        return S_OK;
    } catch (...) {
        return ComBoundaryResult("IConnectionPointContainer::EnumConnectionPoints");
    }
}

STDMETHODIMP TGroupImpl::FindConnectionPoint(REFIID riid, IConnectionPoint** ppCP) {
    if (!ppCP) return E_POINTER;
    *ppCP = nullptr;
    if (!IsEqualIID(riid, IID_IOPCDataCallback)) return CONNECT_E_NOCONNECTION;
    *ppCP = DataPoint.get();
    DataPoint->AddRef();
    return S_OK;
}

void TGroupImpl::DataCallbackConnect(IUnknown* sink, bool connecting) {
    if (!connecting) {
        DataCallback.Reset();
        return;
    }
    platform::TComPtr<IOPCDataCallback> callback;
    if (FAILED(sink->QueryInterface(IID_IOPCDataCallback, callback.OutVoid())))
        throw EOpcError(CONNECT_E_CANNOTCONNECT);
    DataCallback = callback;
    // the new sink learns every active item from the device, after Advise returned; nothing for an idle group
    if (Deleted || !Active) return;
    try {
        TAsyncTask::Queue(new TRefreshTask(*this, kSourceDevice, 0, true));
    } catch (const EOpcError&) {
    }
}

void TGroupImpl::StartFirstStream(DWORD connection) {
    // as a client's IOPCAsyncIO::Refresh from the cache, its failures unanswered; the tick never reports to the
    // write connection, so a refresh there is no one's first report
    if (Deleted || !Active) return;
    try {
        QueueTask(std::make_unique<TRefreshTask1>(*this, connection, kSourceCache, connection != kWriteConnection));
    } catch (const EOpcError&) {
    }
}

bool TGroupImpl::TickReportsTo(TTickListener listener) const {
    switch (listener) {
    case TTickListener::DataCallback: return DataCallback && CallbackEnabled;
    case TTickListener::Stream: return static_cast<bool>(DataObject.AdviseSinks(kStreamConnection));
    case TTickListener::StreamTime: return static_cast<bool>(DataObject.AdviseSinks(kStreamTimeConnection));
    }
    return false;
}

bool TGroupImpl::OnlyTickListener(TTickListener listener) const {
    for (TTickListener other : {TTickListener::DataCallback, TTickListener::Stream, TTickListener::StreamTime})
        if (other != listener && TickReportsTo(other)) return false;
    return true;
}

void TGroupImpl::TickReporting(const std::vector<TGroupItemImpl*>& items) {
    std::vector<OPCHANDLE> handles;
    for (TAsyncTask* task : PendingTasks) {
        auto* refresh = dynamic_cast<TRefreshTask*>(task);
        if (!refresh || !refresh->FirstReport || !TickReportsTo(refresh->Listener())) continue;
        if (handles.empty()) {
            for (const TGroupItemImpl* item : items) handles.push_back(item->Identity);
            std::sort(handles.begin(), handles.end());
        }
        refresh->Heard(handles);
    }
}

bool TGroupImpl::UnregisterTask(TAsyncTask& task) {
    auto it = std::find(PendingTasks.begin(), PendingTasks.end(), &task);
    if (it == PendingTasks.end()) return false;
    PendingTasks.erase(it);
    task.Cancelled = true;
    return true;
}

void TGroupImpl::CancelTasks() noexcept {
    // their messages still come and free them; they never reach this group again
    for (TAsyncTask* task : PendingTasks) task->Cancelled = true;
    PendingTasks.clear();
}

}  // namespace opcserver
