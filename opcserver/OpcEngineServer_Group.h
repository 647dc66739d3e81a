#pragma once
// The OPC group: its state, its own reference count and how it dies, its update timer and its items.
#include <windows.h>

#include <ocidl.h>

#include <list>
#include <memory>
#include <string>
#include <vector>

#include "OpcEngineDa.h"
#include "opcserver/OpcEngineServer.h"
#include "opcserver/OpcEngineServer_ConnectionPoint.h"
#include "opcserver/OpcEngineServer_DataObject.h"
#include "opcserver/OpcEngineServer_GroupItem.h"
#include "opcserver/server_registration.h"
#include "platform/comserver/com_server.h"
#include "platform/win/com_ptr.h"
#include "platform/win/task_mem.h"

namespace opcserver {

class TAsyncTask;
class TServerImpl;

// A group as the item server sees it in its notifications.
class TGroupInfo {
public:
    TGroupInfo(const TGroupInfo&) = delete;
    TGroupInfo& operator=(const TGroupInfo&) = delete;

    virtual int ItemCount() const = 0;
    virtual TGroupItemInfo& Items(int index) const = 0;  // in the order they were added

    std::string GroupName;               // never empty; unique, in any letter case, within its server object
    TServerImpl* OwnerServer = nullptr;  // none once detached
    bool IsPublic = false;
    bool Active = false;
    DWORD UpdateRate = 0;
    OPCHANDLE ClientGroupHandle = 0;
    LCID LocaleId = 0;  // as the client gave it
    bool CallbackEnabled = true;
    bool Deleted = false;  // removed from its server object while still held
    FLOAT PercentDeadband = 0;

protected:
    TGroupInfo() = default;
    virtual ~TGroupInfo() = default;
};

// Who hears the tick's reports of a group.
enum class TTickListener { DataCallback, Stream, StreamTime };

// What a group is made with, by AddGroup and CloneGroup.
struct TGroupSettings {
    std::string Name;
    bool Active = false;
    DWORD RequestedUpdateRate = 0;
    OPCHANDLE ClientGroupHandle = 0;
    LONG TimeBias = 0;
    FLOAT PercentDeadband = 0;
    LCID LocaleId = 0;
};

class TGroupImpl : public TGroupInfo,
                   public TLiveGroup,
                   public IOPCGroupStateMgt,
                   public IOPCItemMgt,
                   public IOPCSyncIO,
                   public IOPCAsyncIO2,
                   public IOPCAsyncIO,
                   public IConnectionPointContainer {
public:
    // A listed, announced group with its timer; raises E_INVALIDARG (deadband), OPC_E_DUPLICATENAME or E_FAIL
    // (timer) and then leaves no group and no name behind.
    static TGroupImpl& Create(TServerImpl& server, const TGroupSettings& settings);

    STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override;
    STDMETHODIMP_(ULONG) AddRef() override { return ++RefCount; }
    STDMETHODIMP_(ULONG) Release() override;

    // IOPCGroupStateMgt
    STDMETHODIMP GetState(DWORD* pUpdateRate, BOOL* pActive, LPWSTR* ppName, LONG* pTimeBias, FLOAT* pPercentDeadband,
                          DWORD* pLCID, OPCHANDLE* phClientGroup, OPCHANDLE* phServerGroup) override;
    STDMETHODIMP SetState(DWORD* pRequestedUpdateRate, DWORD* pRevisedUpdateRate, BOOL* pActive, LONG* pTimeBias,
                          FLOAT* pPercentDeadband, DWORD* pLCID, OPCHANDLE* phClientGroup) override;
    STDMETHODIMP SetName(LPCWSTR szName) override;
    STDMETHODIMP CloneGroup(LPCWSTR szName, REFIID riid, LPUNKNOWN* ppUnk) override;

    // IOPCItemMgt
    STDMETHODIMP AddItems(DWORD dwCount, OPCITEMDEF* pItemArray, OPCITEMRESULT** ppAddResults,
                          HRESULT** ppErrors) override;
    STDMETHODIMP ValidateItems(DWORD dwCount, OPCITEMDEF* pItemArray, BOOL bBlobUpdate,
                               OPCITEMRESULT** ppValidationResults, HRESULT** ppErrors) override;
    STDMETHODIMP RemoveItems(DWORD dwCount, OPCHANDLE* phServer, HRESULT** ppErrors) override;
    STDMETHODIMP SetActiveState(DWORD dwCount, OPCHANDLE* phServer, BOOL bActive, HRESULT** ppErrors) override;
    STDMETHODIMP SetClientHandles(DWORD dwCount, OPCHANDLE* phServer, OPCHANDLE* phClient, HRESULT** ppErrors) override;
    STDMETHODIMP SetDatatypes(DWORD dwCount, OPCHANDLE* phServer, VARTYPE* pRequestedDatatypes,
                              HRESULT** ppErrors) override;
    STDMETHODIMP CreateEnumerator(REFIID riid, LPUNKNOWN* ppUnk) override;

    // IOPCSyncIO
    STDMETHODIMP Read(OPCDATASOURCE dwSource, DWORD dwCount, OPCHANDLE* phServer, OPCITEMSTATE** ppItemValues,
                      HRESULT** ppErrors) override;
    STDMETHODIMP Write(DWORD dwCount, OPCHANDLE* phServer, VARIANT* pItemValues, HRESULT** ppErrors) override;

    // IOPCAsyncIO2
    STDMETHODIMP Read(DWORD dwCount, OPCHANDLE* phServer, DWORD dwTransactionID, DWORD* pdwCancelID,
                      HRESULT** ppErrors) override;
    STDMETHODIMP Write(DWORD dwCount, OPCHANDLE* phServer, VARIANT* pItemValues, DWORD dwTransactionID,
                       DWORD* pdwCancelID, HRESULT** ppErrors) override;
    STDMETHODIMP Refresh2(OPCDATASOURCE dwSource, DWORD dwTransactionID, DWORD* pdwCancelID) override;
    STDMETHODIMP Cancel2(DWORD dwCancelID) override;
    STDMETHODIMP SetEnable(BOOL bEnable) override;
    STDMETHODIMP GetEnable(BOOL* pbEnable) override;

    // IOPCAsyncIO: answered through the advise sinks of the data object
    STDMETHODIMP Read(DWORD dwConnection, OPCDATASOURCE dwSource, DWORD dwNumItems, OPCHANDLE* phServer,
                      DWORD* pTransactionID, HRESULT** ppErrors) override;
    STDMETHODIMP Write(DWORD dwConnection, DWORD dwNumItems, OPCHANDLE* phServer, VARIANT* pItemValues,
                       DWORD* pTransactionID, HRESULT** ppErrors) override;
    STDMETHODIMP Refresh(DWORD dwConnection, OPCDATASOURCE dwSource, DWORD* pTransactionID) override;
    STDMETHODIMP Cancel(DWORD dwTransactionID) override;

    // IConnectionPointContainer: the one point of IOPCDataCallback
    STDMETHODIMP EnumConnectionPoints(IEnumConnectionPoints** ppEnum) override;
    STDMETHODIMP FindConnectionPoint(REFIID riid, IConnectionPoint** ppCP) override;

    int ItemCount() const override { return static_cast<int>(GroupItems.Count()); }
    TGroupItemInfo& Items(int index) const override { return GroupItems.At(static_cast<size_t>(index)); }

    // Polls the active items and reports those that changed; an inactive group does nothing at its timer.
    void TimerTick() override;
    // Removes a queued task and marks it cancelled; false when it was not queued here.
    bool UnregisterTask(TAsyncTask& task);
    // Whether the tick reports to that listener and to no other.
    bool OnlyTickListener(TTickListener listener) const;
    // Whether the tick reports to that listener.
    bool TickReportsTo(TTickListener listener) const;

    // E_FAIL for a group removed while held.
    void CheckNotDeleted() const;
    // CONNECT_E_NOCONNECTION while no data callback is connected.
    void CheckCallback() const;
    // CONNECT_E_NOCONNECTION unless the connection (0 to 2) of the data object has a sink.
    void CheckConnection(DWORD connection) const;
    // True when any handle is not an item of this group; errors: 0 or the code of every handle.
    bool ValidateHandles(DWORD count, const OPCHANDLE* handles, platform::TTaskMem<HRESULT>& errors) const;
    // The queued task of this group with that identity, or none.
    TAsyncTask* FindPendingTask(UINT_PTR identity) const;
    // The item of this group with that hServer; OPC_E_INVALIDHANDLE for any other value.
    TGroupItemImpl& CheckItemHandle(OPCHANDLE handle) const;
    void SetActive(bool active);
    void SetUpdateRate(DWORD requested);
    void SetDeadband(FLOAT value);
    // Given up by its server object: destroyed now when nobody holds it, else inert until its last Release.
    void Detach();
    // Its data callback's sink is gone: the connection is dropped, as if the client had unadvised it.
    void DropDataCallback() noexcept;
    // Its client cannot be reached any more: the data callback is dropped and every reference the client holds
    // through COM on the group and its connection point is let go.
    void ClientGone() noexcept;
    // Destroys a group that nobody holds (RemoveGroup, a failed AddGroup).
    void Destroy() { delete this; }

    IUnknown* Unknown() { return static_cast<IOPCGroupStateMgt*>(this); }

    const UINT_PTR Identity;  // hServerGroup and timer identifier: a counter, not the group's address
    LONG RefCount = 0;
    LONG TimeBias = 0;
    TGroupItemList GroupItems;
    platform::TComPtr<IOPCDataCallback> DataCallback;    // the client's sink while one is connected
    int Delivering = 0;                                  // OnDataChange calls of this group now out
    std::list<TAsyncTask*> PendingTasks;                 // queued, neither run nor cancelled, in creation order
    TGroupDataObject DataObject{Unknown(), ClipFormats,  // holds the AdviseSinks
                                [this](DWORD connection) { StartFirstStream(connection); }};

private:
    explicit TGroupImpl(TServerImpl& server);
    ~TGroupImpl() override;
    void Init(const TGroupSettings& settings);
    void StopTimer();
    // The tick's report of the changed items: to the data callback, then to the data streams' sinks.
    void Deliver(const std::vector<TGroupItemImpl*>& changed);
    void CancelTasks() noexcept;
    void DataCallbackConnect(IUnknown* sink, bool connecting);
    // The first stream of a newly advised connection, from the cache, when the group is active with active items.
    void StartFirstStream(DWORD connection);
    // The tick is about to report these items: a new sink's first report still queued leaves them out.
    void TickReporting(const std::vector<TGroupItemImpl*>& items);

    std::unique_ptr<TConnectionPoint> DataPoint;

    bool TimerSet = false;
    bool Announced = false;
    bool Listed = false;  // entered in LiveGroups
    platform::comserver::TClientHeldObject held_{Unknown()};
};

// The trimmed name as groups take it: without the leading and trailing codes 0 to 32.
std::string TrimGroupName(const std::string& name);
// A client's group name in the ANSI code page; E_INVALIDARG for a character without an exact counterpart.
std::string GroupNameFromWide(LPCWSTR name);

}  // namespace opcserver
