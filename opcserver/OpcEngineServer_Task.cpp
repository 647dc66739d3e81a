#include "opcserver/OpcEngineServer_Task.h"

#include <memory>

#include "opcserver/OpcEngineServer_Group.h"
#include "opcserver/OpcEngineServer_Tick.h"

namespace opcserver {

TAsyncTask::TAsyncTask(TGroupImpl& group, DWORD transactionId)
    : Identity(LiveTasks.NewIdentity()), TransactionId(transactionId), TaskGroup(&group) {
    group.PendingTasks.push_back(this);
    try {
        LiveTasks.Add(Identity, this);
    } catch (...) {
        group.UnregisterTask(*this);
        throw;
    }
    Live = true;
}

TAsyncTask::~TAsyncTask() {
    if (!Cancelled && TaskGroup) TaskGroup->UnregisterTask(*this);
    if (Live) LiveTasks.Remove(Identity);
}

void TAsyncTask::Execute() {
    if (Cancelled) return;
    TaskGroup->UnregisterTask(*this);
    Run();
}

bool TAsyncTask::Queue(TAsyncTask* task) {
    std::unique_ptr<TAsyncTask> owner(task);
    if (!PostMessageA(ItemServer().EngineWindow(), WM_OPCTASK, task->Identity, 0)) return false;
    owner.release();  // the engine window frees it at its message
    return true;
}

TRefreshTask::TRefreshTask(TGroupImpl& group, DWORD source, DWORD transactionId)
    : TAsyncTask(group, transactionId), Source(source) {
    for (const auto& item : group.GroupItems.Items())
        if (item->Active) Snapshot.push_back(item->Identity);
    if (Snapshot.empty()) throw EOpcError(E_FAIL);
}

void TRefreshTask::Run() {
    std::vector<TGroupItemImpl*> items;
    items.reserve(Snapshot.size());
    for (OPCHANDLE handle : Snapshot)
        if (TGroupItemImpl* item = TaskGroup->GroupItems.Find(handle)) items.push_back(item);
    if (!items.empty()) SendDataChange(*TaskGroup, Source, TransactionId, items);
}

}  // namespace opcserver
