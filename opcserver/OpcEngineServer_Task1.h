#pragma once
// The requests of the old data access: refreshes and reads answered with a data stream to the group's advise
// sinks, writes answered with a write-completion record. Their transaction id is the task's identity.
#include <windows.h>

#include <vector>

#include "opcserver/OpcEngineServer_Task.h"

namespace opcserver {

constexpr DWORD kStreamConnection = 0;      // data streams with 12-byte item headers
constexpr DWORD kStreamTimeConnection = 1;  // data streams with time-stamped item headers
constexpr DWORD kWriteConnection = 2;       // write completions

// One data stream of the items, read from the cache or the device, handed to the sink of its kind; nothing while
// the connection has no sink or the group is inactive. task: the refresh it answers, none for the tick.
void SendStream(TGroupImpl& group, DWORD source, const TAsyncTask* task, const std::vector<TGroupItemImpl*>& items,
                DWORD connection);

class TRefreshTask1 final : public TRefreshTask {
public:
    // Raises E_FAIL, leaving nothing queued, when no item of the group is active. firstReport: the first stream of
    // a newly advised connection 0 or 1.
    TRefreshTask1(TGroupImpl& group, DWORD connection, DWORD source, bool firstReport = false)
        : TRefreshTask(group, source, 0, firstReport), Connection(connection) {}

    const DWORD Connection;

    TTickListener Listener() const override;

protected:
    void Run() override;
};

class TAsyncReadTask1 final : public TAsyncIOTask {
public:
    TAsyncReadTask1(TGroupImpl& group, DWORD connection, DWORD source, DWORD count, const OPCHANDLE* handles)
        : TAsyncIOTask(group, 0, count, handles), Connection(connection), Source(source) {}

    const DWORD Connection;
    const DWORD Source;

protected:
    void Run() override;
};

// Always reports to connection 2, whichever connection the client named.
class TAsyncWriteTask1 final : public TAsyncWriteTask {
public:
    TAsyncWriteTask1(TGroupImpl& group, DWORD count, const OPCHANDLE* handles, const VARIANT* values)
        : TAsyncWriteTask(group, 0, count, handles, values) {}

protected:
    void Run() override;
};

}  // namespace opcserver
