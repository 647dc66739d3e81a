#pragma once
// The queued asynchronous requests of a group: made inside the client's call, run later from the engine window's
// message loop, freed by the window when their message arrives.
#include <windows.h>

#include <vector>

#include "OpcEngineDa.h"
#include "opcserver/OpcEngineServer.h"
#include "platform/win/variant.h"

namespace opcserver {

class TGroupImpl;

class TAsyncTask : public TLiveTask {
public:
    TAsyncTask(const TAsyncTask&) = delete;
    TAsyncTask& operator=(const TAsyncTask&) = delete;
    ~TAsyncTask() override;

    // Runs the task once, unless it was cancelled; the group is kept alive while it runs.
    void Execute() final;
    // WM_OPCTASK to the engine window; false when the system refuses the post.
    bool Post() const;

    const UINT_PTR Identity;  // the cancel id and the message's wParam: a counter, never reused while it lives
    bool Cancelled = false;
    const DWORD TransactionId;
    TGroupImpl* const TaskGroup;  // never touched once cancelled

protected:
    // Appended to the group's PendingTasks and entered in LiveTasks.
    TAsyncTask(TGroupImpl& group, DWORD transactionId);
    virtual void Run(TGroupImpl& group) = 0;
};

// A refresh of the items active when it was asked for; items removed since are left out.
class TRefreshTask : public TAsyncTask {
public:
    TRefreshTask(TGroupImpl& group, DWORD source, DWORD transactionId);
    bool Empty() const { return Snapshot.empty(); }

    const DWORD Source;  // 1 cache, 2 device

private:
    void Run(TGroupImpl& group) override;
    std::vector<OPCHANDLE> Snapshot;  // the items' identities, looked up again when the task runs
};

class TAsyncIOTask : public TAsyncTask {
protected:
    TAsyncIOTask(TGroupImpl& group, DWORD transactionId, DWORD count, const OPCHANDLE* handles);
    std::vector<OPCHANDLE> Handles;  // copied: the client's array is free when its call returns
};

class TAsyncReadTask : public TAsyncIOTask {
public:
    TAsyncReadTask(TGroupImpl& group, DWORD transactionId, DWORD count, const OPCHANDLE* handles)
        : TAsyncIOTask(group, transactionId, count, handles) {}

private:
    void Run(TGroupImpl& group) override;
};

class TAsyncWriteTask : public TAsyncIOTask {
public:
    // Each value is copied, a reference through to its target; a copy that fails is that item's error.
    TAsyncWriteTask(TGroupImpl& group, DWORD transactionId, DWORD count, const OPCHANDLE* handles,
                    const VARIANT* values);

private:
    void Run(TGroupImpl& group) override;
    std::vector<platform::TVariant> Values;
    std::vector<HRESULT> CopyErrors;
};

}  // namespace opcserver
