#include "opcserver/OpcEngineServer_Task.h"

#include <algorithm>
#include <exception>
#include <memory>
#include <new>

#include "opcserver/OpcEngineServer_Group.h"
#include "opcserver/OpcEngineServer_ServerItems.h"
#include "opcserver/OpcEngineServer_Tick.h"
#include "platform/win/com_ptr.h"
#include "platform/win/critical_section.h"

namespace opcserver {

TAsyncTask::TAsyncTask(TGroupImpl& group, DWORD transactionId)
    : Identity(LiveTasks.NewIdentity()), TransactionId(transactionId), TaskGroup(&group) {
    group.PendingTasks.push_back(this);
    try {
        LiveTasks.Add(Identity, this);
    } catch (...) {
        // The destructor does not run when this constructor throws, so the entry made above is
        // taken back by hand. When a derived constructor throws, the destructor does run and
        // undoes both registrations.
        group.UnregisterTask(*this);
        throw;
    }
    Live = true;
}

TAsyncTask::~TAsyncTask() {
    // After a run this is the second call, Execute having made the first, so UnregisterTask must
    // accept a task that is no longer listed.
    if (!Cancelled && TaskGroup) TaskGroup->UnregisterTask(*this);
    if (Live) LiveTasks.Remove(Identity);
}

void TAsyncTask::Execute() {
    if (Cancelled) return;
    // Comes before Run, so while the client's callback is out the task is no longer among the
    // group's pending ones.
    TaskGroup->UnregisterTask(*this);
    Run();
}

bool TAsyncTask::Queue(TAsyncTask* task) {
    // Owns the task until the post succeeds; a refused post destroys it on return, which also
    // removes its registrations.
    std::unique_ptr<TAsyncTask> owner(task);
    if (!PostMessageA(ItemServer().EngineWindow(), WM_OPCTASK, task->Identity, 0)) return false;
    owner.release();  // the engine window frees it at its message
    return true;
}

DWORD QueueTask(std::unique_ptr<TAsyncTask> task) {
    // Read before the task is given away: after a refused post it is already freed, and after a
    // good one it belongs to the window.
    const auto id = static_cast<DWORD>(task->Identity);
    if (!TAsyncTask::Queue(task.release())) throw EOpcError(E_FAIL);
    return id;
}

TRefreshTask::TRefreshTask(TGroupImpl& group, DWORD source, DWORD transactionId, bool firstReport)
    : TAsyncTask(group, transactionId), Source(source), FirstReport(firstReport) {
    for (const auto& item : group.GroupItems.Items())
        if (item->Active) Snapshot.push_back(item->Identity);
    if (Snapshot.empty()) throw EOpcError(E_FAIL);
}

TTickListener TRefreshTask::Listener() const { return TTickListener::DataCallback; }

void TRefreshTask::Heard(const std::vector<OPCHANDLE>& handles) {
    Snapshot.erase(std::remove_if(Snapshot.begin(), Snapshot.end(),
                                  [&](OPCHANDLE h) { return std::binary_search(handles.begin(), handles.end(), h); }),
                   Snapshot.end());
}

std::vector<TGroupItemImpl*> TRefreshTask::ReportedItems() const {
    std::vector<TGroupItemImpl*> items;
    items.reserve(Snapshot.size());
    for (OPCHANDLE handle : Snapshot)
        if (TGroupItemImpl* item = TaskGroup->GroupItems.Find(handle)) items.push_back(item);
    // a report that another listener of the tick still waits for stays pending
    if (FirstReport && TaskGroup->OnlyTickListener(Listener()))
        for (TGroupItemImpl* item : items) {
            platform::TCsGuard guard(item->CacheLock());
            item->Pending = false;
        }
    return items;
}

void TRefreshTask::Run() {
    std::vector<TGroupItemImpl*> items = ReportedItems();
    if (!items.empty()) SendDataChange(*TaskGroup, Source, TransactionId, items);
}

namespace {

// Room for count entries, refused before the client's array is read.
template <class T>
void Reserve(std::vector<T>& v, DWORD count) {
    // Past max_size reserve would raise length_error; this turns it into the same bad_alloc as any
    // other lack of memory.
    if (count > v.max_size()) throw std::bad_alloc();
    v.reserve(count);
}

}  // namespace

TAsyncIOTask::TAsyncIOTask(TGroupImpl& group, DWORD transactionId, DWORD count, const OPCHANDLE* handles)
    : TAsyncTask(group, transactionId) {
    Reserve(Handles, count);
    Handles.assign(handles, handles + count);
}

void TAsyncReadTask::Run() {
    TGroupImpl& group = *TaskGroup;
    const size_t n = Handles.size();
    std::vector<OPCHANDLE> clients(n);
    std::vector<platform::TVariant> values(n);
    std::vector<WORD> qualities(n);
    std::vector<FILETIME> times(n);
    std::vector<HRESULT> errors(n);
    bool anyError = false, anyBadQuality = false;
    for (size_t i = 0; i < n; ++i) {
        try {
            TGroupItemImpl& item = group.CheckItemHandle(Handles[i]);
            clients[i] = item.ClientHandle;
            item.ReadFromDevice(values[i], qualities[i], times[i]);
        } catch (const EOpcError& e) {
            errors[i] = ErrorCodeOf(e);
        }
        anyError = anyError || errors[i] != S_OK;
        anyBadQuality = anyBadQuality || qualities[i] != OPC_QUALITY_GOOD;
    }
    // the client may give up the group or its sink while the call is out
    platform::TComPtr<IUnknown> keepGroup(group.Unknown());
    platform::TComPtr<IOPCDataCallback> sink = group.DataCallback;
    if (!sink) return;
    static_assert(sizeof(platform::TVariant) == sizeof(VARIANT), "a value array is a VARIANT array");
    HRESULT hr =
        sink->OnReadComplete(TransactionId, group.ClientGroupHandle, anyBadQuality ? S_FALSE : S_OK,
                             anyError ? S_FALSE : S_OK, static_cast<DWORD>(n), clients.data(),
                             const_cast<VARIANT*>(&values[0].get()), qualities.data(), times.data(), errors.data());
    CallbackLost(hr, group, 1, sink.get());  // the task ends normally whatever the result
}

TAsyncWriteTask::TAsyncWriteTask(TGroupImpl& group, DWORD transactionId, DWORD count, const OPCHANDLE* handles,
                                 const VARIANT* values)
    : TAsyncIOTask(group, transactionId, count, handles) {
    Reserve(Values, count);
    Values.resize(count);
    CopyErrors.resize(count);
    for (DWORD i = 0; i < count; ++i) {
        HRESULT hr = VariantCopyInd(Values[i].out(), const_cast<VARIANT*>(&values[i]));
        // Lack of memory gives up the whole request before it is queued, while any other copy
        // failure waits in CopyErrors for its item's turn in Run.
        if (hr == E_OUTOFMEMORY) throw std::bad_alloc();
        CopyErrors[i] = FAILED(hr) ? hr : S_OK;
    }
}

void TAsyncWriteTask::Run() {
    TGroupImpl& group = *TaskGroup;
    const size_t n = Handles.size();
    std::vector<OPCHANDLE> clients(n);
    std::vector<HRESULT> errors(n);
    bool anyError = false;
    for (size_t i = 0; i < n; ++i) {
        try {
            TGroupItemImpl& item = group.CheckItemHandle(Handles[i]);
            clients[i] = item.ClientHandle;
            if (FAILED(CopyErrors[i])) throw EOpcError(CopyErrors[i]);
            item.ItemRef->WriteValue(Values[i].get());
        } catch (const EOpcError& e) {
            errors[i] = ErrorCodeOf(e);
        }
        anyError = anyError || errors[i] != S_OK;
    }
    platform::TComPtr<IUnknown> keepGroup(group.Unknown());
    platform::TComPtr<IOPCDataCallback> sink = group.DataCallback;
    if (!sink) return;
    HRESULT hr = sink->OnWriteComplete(TransactionId, group.ClientGroupHandle, anyError ? S_FALSE : S_OK,
                                       static_cast<DWORD>(n), clients.data(), errors.data());
    CallbackLost(hr, group, 2, sink.get());
}

}  // namespace opcserver
