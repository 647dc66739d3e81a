#pragma once
// A client's request queued on the engine window: the refresh that reports a group's active items, and the reads
// and writes of IOPCAsyncIO2.
#include <windows.h>

#include <memory>
#include <vector>

#include "OpcEngineDa.h"
#include "opcserver/OpcEngineServer.h"
#include "platform/win/variant.h"

namespace opcserver {

class TGroupImpl;
class TGroupItemImpl;
enum class TTickListener;

// Registered with its group and in LiveTasks from its construction; the engine window frees it at its message.
class TAsyncTask : public TLiveTask {
public:
    TAsyncTask(TGroupImpl& group, DWORD transactionId);
    ~TAsyncTask() override;
    TAsyncTask(const TAsyncTask&) = delete;
    TAsyncTask& operator=(const TAsyncTask&) = delete;

    // Runs once, unless cancelled; a cancelled task never touches its group again.
    void Execute() override;
    // Posts the task's message; false, and the task freed, when the window refuses it.
    static bool Queue(TAsyncTask* task);

    const UINT_PTR Identity;  // cancel id and message wParam: a counter, never the task's address
    const DWORD TransactionId;
    TGroupImpl* TaskGroup;
    bool Cancelled = false;

protected:
    virtual void Run() = 0;

private:
    bool Live = false;
};

// Queues the task and gives its identity as the client's id; a refused post frees it again and raises E_FAIL, so no
// id goes out for a task that would never run.
DWORD QueueTask(std::unique_ptr<TAsyncTask> task);

// OnDataChange of the items active when it was made; items removed before it runs are left out.
class TRefreshTask : public TAsyncTask {
public:
    // Raises E_FAIL, leaving nothing queued, when no item of the group is active. firstReport: the refresh that a
    // newly connected sink gets, which is that sink's report of its items: each is told once, by it or by a tick
    // that comes first (see Heard), and their pending reports end with it.
    TRefreshTask(TGroupImpl& group, DWORD source, DWORD transactionId, bool firstReport = false);

    const DWORD Source;
    const bool FirstReport;

    // The sink that hears this refresh.
    virtual TTickListener Listener() const;
    // A tick has just reported these items (hServer values, ascending) to the sink: they leave the snapshot.
    void Heard(const std::vector<OPCHANDLE>& handles);

protected:
    void Run() override;
    // The snapshot's items still in the group, in their order; a first report takes over their pending reports
    // when its sink is the only one that the tick reports to.
    std::vector<TGroupItemImpl*> ReportedItems() const;

private:
    std::vector<OPCHANDLE> Snapshot;  // hServer values, looked up again when the task runs
};

// The handles of an asynchronous read or write, copied: the client's array is free when its call returns.
class TAsyncIOTask : public TAsyncTask {
protected:
    // bad_alloc before the client's array is read when count is more than memory can hold.
    TAsyncIOTask(TGroupImpl& group, DWORD transactionId, DWORD count, const OPCHANDLE* handles);

    std::vector<OPCHANDLE> Handles;
};

// Reads each item from the device and reports them in one OnReadComplete.
class TAsyncReadTask : public TAsyncIOTask {
public:
    TAsyncReadTask(TGroupImpl& group, DWORD transactionId, DWORD count, const OPCHANDLE* handles)
        : TAsyncIOTask(group, transactionId, count, handles) {}

protected:
    void Run() override;
};

// Writes each item and reports the outcome in one OnWriteComplete.
class TAsyncWriteTask : public TAsyncIOTask {
public:
    // Each value is copied, a reference through to its target; a copy that fails is that item's error.
    TAsyncWriteTask(TGroupImpl& group, DWORD transactionId, DWORD count, const OPCHANDLE* handles,
                    const VARIANT* values);

protected:
    void Run() override;

    std::vector<platform::TVariant> Values;
    std::vector<HRESULT> CopyErrors;
};

}  // namespace opcserver
