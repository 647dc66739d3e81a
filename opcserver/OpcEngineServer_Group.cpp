// The group's life, timer, activation and IOPCGroupStateMgt.
#include "opcserver/OpcEngineServer_Group.h"

#include <olectl.h>  // CONNECT_E_NOCONNECTION

#include <algorithm>
#include <cmath>
#include <memory>

#include "opcserver/OpcEngineServer_ServerImpl.h"
#include "opcserver/OpcEngineServer_ServerItems.h"
#include "opcserver/OpcEngineServer_Task.h"
#include "opcserver/com_boundary.h"
#include "platform/win/com_ptr.h"
#include "platform/win/task_mem.h"
#include "platform/win/text.h"

namespace opcserver {

namespace {
constexpr DWORD kNoTimerRate = 0x7FFFFFFF;  // preset, so a group asking for exactly this rate starts no timer
}

// The cast to unsigned keeps characters above 127 from counting as blank where char is signed. The
// backward search stops at first, so a name of blanks alone gives an empty string instead of
// crossed iterators.
std::string TrimGroupName(const std::string& name) {
    auto blank = [](char c) { return static_cast<unsigned char>(c) <= 32; };
    auto first = std::find_if_not(name.begin(), name.end(), blank);
    auto last = std::find_if_not(name.rbegin(), std::string::const_reverse_iterator(first), blank).base();
    return std::string(first, last);
}

std::string GroupNameFromWide(LPCWSTR name) {
    std::optional<std::string> ansi = platform::StrictAnsiFromWide(name);
    if (!ansi) throw EOpcError(E_INVALIDARG);
    return *ansi;
}

TGroupImpl::TGroupImpl(TServerImpl& server) : Identity(LiveGroups.NewIdentity()) {
    OwnerServer = &server;
    DataPoint = std::make_unique<TConnectionPoint>(
        static_cast<IOPCGroupStateMgt*>(this), IID_IOPCDataCallback,
        [this](IUnknown* sink, bool connecting) { DataCallbackConnect(sink, connecting); });
}

TGroupImpl& TGroupImpl::Create(TServerImpl& server, const TGroupSettings& settings) {
    auto* group = new TGroupImpl(server);
    // Init can throw at several points. The destructor then undoes just the steps whose flags
    // (TimerSet, Announced, Listed) were set, which is why Init sets each flag only after its step
    // succeeded.
    try {
        group->Init(settings);
    } catch (...) {
        // the list never names a destroyed group
        server.GroupsByName.RemoveGroup(group);
        delete group;
        throw;
    }
    return *group;
}

void TGroupImpl::Init(const TGroupSettings& settings) {
    GroupName = TrimGroupName(settings.Name);
    if (GroupName.empty()) GroupName = OwnerServer->GroupsByName.MakeUniqueGroupName();
    SetDeadband(settings.PercentDeadband);
    CallbackEnabled = true;
    // The name is taken before the timer starts and before the item server hears of the group, so
    // a duplicate fails with neither to undo.
    OwnerServer->GroupsByName.AddGroupName(GroupName, this);
    SetActive(settings.Active);
    ClientGroupHandle = settings.ClientGroupHandle;
    TimeBias = settings.TimeBias;
    LocaleId = settings.LocaleId;
    // Without this preset UpdateRate would still be 0, and a request for 0 would return early from
    // SetUpdateRate without a timer. As it is, 0 is raised to the item server's minimum and the
    // timer starts.
    UpdateRate = kNoTimerRate;
    SetUpdateRate(settings.RequestedUpdateRate);
    NotifyItemServer(ncGroupAdded, static_cast<TGroupInfo*>(this));
    Announced = true;
    LiveGroups.Add(Identity, this);
    Listed = true;
}

// The group leaves LiveGroups first, then its timer and tasks go, and only then its items.
// OwnerServer is null after Detach, so the server object's list is touched only while the group
// still has an owner.
TGroupImpl::~TGroupImpl() {
    if (Listed) LiveGroups.Remove(Identity);
    Listed = false;
    if (Deleted && OwnerServer) {
        auto& removed = OwnerServer->RemovedGroups;
        removed.erase(std::remove(removed.begin(), removed.end(), this), removed.end());
    }
    StopTimer();
    CancelTasks();
    if (Announced) {
        Announced = false;
        // Sent before GroupItems.Clear, so the item server can still see the group's items during
        // this notification; the items then announce their own removal.
        NotifyItemServer(ncGroupRemoved, static_cast<TGroupInfo*>(this));
    }
    GroupItems.Clear();
}

STDMETHODIMP_(ULONG) TGroupImpl::Release() {
    // The count is kept in a local because RefCount no longer exists after delete this.
    LONG left = --RefCount;
    // a listed group lives on in its server object's list at no reference
    if (left == 0 && Deleted) delete this;
    return static_cast<ULONG>(left);
}

STDMETHODIMP TGroupImpl::QueryInterface(REFIID riid, void** ppv) {
    if (!ppv) return E_POINTER;
    *ppv = nullptr;
    // IUnknown is answered with the same base pointer on each call, as COM identity requires; the
    // class has several IUnknown bases, so a plain cast would be ambiguous. IDataObject comes from
    // the DataObject member, which was given this same pointer as its outer object.
    if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, IID_IOPCGroupStateMgt))
        *ppv = static_cast<IOPCGroupStateMgt*>(this);
    else if (IsEqualIID(riid, IID_IOPCItemMgt))
        *ppv = static_cast<IOPCItemMgt*>(this);
    else if (IsEqualIID(riid, IID_IOPCSyncIO))
        *ppv = static_cast<IOPCSyncIO*>(this);
    else if (IsEqualIID(riid, IID_IOPCAsyncIO2))
        *ppv = static_cast<IOPCAsyncIO2*>(this);
    else if (IsEqualIID(riid, IID_IOPCAsyncIO))
        *ppv = static_cast<IOPCAsyncIO*>(this);
    else if (IsEqualIID(riid, IID_IConnectionPointContainer))
        *ppv = static_cast<IConnectionPointContainer*>(this);
    else if (IsEqualIID(riid, IID_IDataObject))
        *ppv = static_cast<IDataObject*>(&DataObject);
    else
        return E_NOINTERFACE;
    AddRef();
    return S_OK;
}

void TGroupImpl::StopTimer() {
    if (!TimerSet) return;
    // Cleared before the call, so the timer is not stopped twice. Exceptions are swallowed because
    // the destructor also comes through here.
    TimerSet = false;
    try {
        ItemServer().StopGroupTimer(Identity);
    } catch (...) {
    }
}

// The caller must not touch the group afterwards, as it may already be destroyed. While references
// remain, Deleted makes the last Release destroy it, and methods that call CheckNotDeleted answer
// E_FAIL until then.
void TGroupImpl::Detach() {
    if (RefCount == 0) {
        delete this;
        return;
    }
    Deleted = true;
    if (Listed) LiveGroups.Remove(Identity);
    Listed = false;
    StopTimer();
    CancelTasks();
    // The server object may go before the last client reference does, so no pointer to it is kept.
    OwnerServer = nullptr;
}

void TGroupImpl::DropDataCallback() noexcept { DataPoint->Unadvise(0); }

void TGroupImpl::ClientGone() noexcept {
    DropDataCallback();
    platform::comserver::CutOffClients(DataPoint.get());
    platform::comserver::CutOffClients(Unknown());
}

void TGroupImpl::CheckNotDeleted() const {
    if (Deleted) throw EOpcError(E_FAIL);
}

void TGroupImpl::CheckCallback() const {
    if (!DataCallback) throw EOpcError(CONNECT_E_NOCONNECTION);
}

TAsyncTask* TGroupImpl::FindPendingTask(UINT_PTR identity) const {
    for (TAsyncTask* task : PendingTasks)
        if (task->Identity == identity) return task;
    return nullptr;
}

// The handle is looked up, never used as an address, so a stale or invented one only yields
// OPC_E_INVALIDHANDLE.
TGroupItemImpl& TGroupImpl::CheckItemHandle(OPCHANDLE handle) const {
    TGroupItemImpl* item = GroupItems.Find(handle);
    if (!item) throw EOpcError(OPC_E_INVALIDHANDLE);
    return *item;
}

void TGroupImpl::SetActive(bool active) {
    // Only the change from inactive to active reads the device. It refreshes readable items
    // whether or not they are active themselves, which also marks them Pending.
    if (active == Active) return;
    Active = active;
    if (!active) return;
    for (const auto& item : GroupItems.Items())
        // an item without the read right has nothing to report; the tick skips it just the same
        if (item->ItemRef->AccessRights & kAccessReadable) item->RefreshFromDevice();
}

void TGroupImpl::SetUpdateRate(DWORD requested) {
    if (requested == UpdateRate) return;
    // The old timer goes first because both run under the same Identity. With a minimum of 100, a
    // request for 50 stores 100; a later request for 100 then returns at once, while another 50
    // restarts the timer.
    StopTimer();
    DWORD rate = std::max(requested, ItemServer().GetMinUpdateRate());
    if (!ItemServer().StartGroupTimer(Identity, rate)) throw EOpcError(E_FAIL);
    TimerSet = true;
    UpdateRate = rate;
}

void TGroupImpl::SetDeadband(FLOAT value) {
    // the lower bound lets a tiny negative conversion error through; a NaN fails both tests
    if (!(value >= -1e-20f && value <= 100.0f)) throw EOpcError(E_INVALIDARG);
    PercentDeadband = value;
}

STDMETHODIMP TGroupImpl::GetState(DWORD* pUpdateRate, BOOL* pActive, LPWSTR* ppName, LONG* pTimeBias,
                                  FLOAT* pPercentDeadband, DWORD* pLCID, OPCHANDLE* phClientGroup,
                                  OPCHANDLE* phServerGroup) {
    try {
        // Nulled before the other checks, so a client that frees the name after a failure does not
        // free an undefined pointer.
        if (ppName) *ppName = nullptr;
        if (!pUpdateRate || !pActive || !ppName || !pTimeBias || !pPercentDeadband || !pLCID || !phClientGroup ||
            !phServerGroup)
            return E_POINTER;
        CheckNotDeleted();
        // The one allocation comes before the outputs are written, so if it fails the other values
        // stay untouched.
        platform::TTaskString name = platform::TaskWideString(platform::WideFromAnsi(GroupName).c_str());
        *pUpdateRate = UpdateRate;
        *pActive = Active ? TRUE : FALSE;
        *pTimeBias = TimeBias;
        *pPercentDeadband = PercentDeadband;
        *pLCID = LocaleId;
        *phClientGroup = ClientGroupHandle;
        *phServerGroup = static_cast<OPCHANDLE>(Identity);
        *ppName = name.Detach();
        return S_OK;
    } catch (...) {
        return ComBoundaryResult("IOPCGroupStateMgt::GetState");
    }
}

STDMETHODIMP TGroupImpl::SetState(DWORD* pRequestedUpdateRate, DWORD* pRevisedUpdateRate, BOOL* pActive,
                                  LONG* pTimeBias, FLOAT* pPercentDeadband, DWORD* pLCID, OPCHANDLE* phClientGroup) {
    try {
        CheckNotDeleted();
        // A null pointer means that the client leaves that field as it is. The fields are applied
        // in this order, each taking effect at once.
        if (pRequestedUpdateRate) {
            SetUpdateRate(*pRequestedUpdateRate);
            if (pRevisedUpdateRate) *pRevisedUpdateRate = UpdateRate;
        }
        if (pActive) SetActive(*pActive != FALSE);
        if (pTimeBias) TimeBias = *pTimeBias;
        if (pPercentDeadband) SetDeadband(*pPercentDeadband);
        if (pLCID) LocaleId = *pLCID;
        if (phClientGroup) ClientGroupHandle = *phClientGroup;
        // A raised rate is still a success: 50 asked with a minimum of 100 gives UpdateRate 100
        // and OPC_S_UNSUPPORTEDRATE.
        return pRequestedUpdateRate && UpdateRate != *pRequestedUpdateRate ? OPC_S_UNSUPPORTEDRATE : S_OK;
    } catch (...) {
        return ComBoundaryResult("IOPCGroupStateMgt::SetState");
    }
}

STDMETHODIMP TGroupImpl::SetName(LPCWSTR szName) {
    try {
        if (Deleted) return E_FAIL;
        if (!szName) return E_INVALIDARG;
        std::string name = TrimGroupName(GroupNameFromWide(szName));
        if (name.empty()) return E_INVALIDARG;
        TGroupList& list = OwnerServer->GroupsByName;
        // The group's own entry is still in the list here, so renaming it to its present name also
        // answers OPC_E_DUPLICATENAME.
        if (list.HasGroupName(name)) return OPC_E_DUPLICATENAME;
        // The old entry goes first so that the list holds the group under one name. GroupName
        // changes only after the new entry is in, so the handler can put the old one back.
        list.RemoveGroup(this);
        try {
            list.AddGroupName(name, this);
        } catch (...) {
            list.AddGroupName(GroupName, this);
            throw;
        }
        GroupName = name;
        return S_OK;
    } catch (...) {
        return ComBoundaryResult("IOPCGroupStateMgt::SetName");
    }
}

STDMETHODIMP TGroupImpl::CloneGroup(LPCWSTR szName, REFIID riid, LPUNKNOWN* ppUnk) {
    try {
        if (!ppUnk) return E_POINTER;
        *ppUnk = nullptr;
        CheckNotDeleted();
        TGroupSettings settings;
        // Init trims the name, so a blank one gets a generated unique name rather than an error.
        settings.Name = GroupNameFromWide(szName);
        // The clone starts inactive whatever this group's state, though its items copy their own
        // active state.
        settings.Active = false;
        settings.RequestedUpdateRate = UpdateRate;
        settings.ClientGroupHandle = ClientGroupHandle;
        settings.TimeBias = TimeBias;
        settings.PercentDeadband = PercentDeadband;
        settings.LocaleId = LocaleId;
        TServerImpl& server = *OwnerServer;
        // A throw from Create has already cleaned up after itself. From here on the clone is
        // listed, so each later failure must take it out again in the handler below.
        TGroupImpl& clone = Create(server, settings);
        platform::TComPtr<IUnknown> unk;
        try {
            HRESULT hr = clone.QueryInterface(riid, unk.OutVoid());
            if (FAILED(hr)) throw EOpcError(hr);
            for (const auto& item : GroupItems.Items())
                clone.GroupItems.Append(std::make_unique<TGroupItemImpl>(clone, *item));
        } catch (...) {
            // the clone goes before the client's reference is let go: a listed group survives its last Release
            server.GroupsByName.RemoveGroup(&clone);
            // Release destroys a group at count 0 only when Deleted is set, so this must come
            // before unk.Reset. If QueryInterface gave no reference, nobody holds the clone and it
            // is destroyed directly.
            clone.Deleted = true;
            if (unk)
                unk.Reset();
            else
                clone.Destroy();
            throw;
        }
        *ppUnk = unk.Detach();
        return S_OK;
    } catch (...) {
        return ComBoundaryResult("IOPCGroupStateMgt::CloneGroup");
    }
}

}  // namespace opcserver
