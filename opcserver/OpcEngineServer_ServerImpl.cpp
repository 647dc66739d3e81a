// The server object: status, locales, client name, error texts, the client's groups and its shutdown point.
#include "opcserver/OpcEngineServer_ServerImpl.h"

#include <algorithm>
#include <stdexcept>

#include "opcserver/OpcEngineServer_Enumerators.h"
#include "opcserver/OpcEngineServer_Group.h"
#include "opcserver/OpcEngineServer_Version.h"
#include "opcserver/com_boundary.h"
#include "platform/win/task_mem.h"
#include "platform/win/text.h"

namespace opcserver {

HRESULT TServerImpl::CreateInstance(REFIID riid, void** ppv) {
    if (!ppv) return E_POINTER;
    *ppv = nullptr;
    try {
        // The holder owns the object while InitServerObject runs, so an exception there destroys
        // it through Release.
        platform::TComPtr<IOPCServer> server(new TServerImpl);
        static_cast<TServerImpl*>(server.get())->InitServerObject();
        // The holder's reference ends on return, leaving only the one QueryInterface gave out. If
        // riid is not supported none is left, and the object is destroyed at once after having
        // been announced as connected.
        return server->QueryInterface(riid, ppv);
    } catch (...) {
        return ComBoundaryResult("TServerImpl::CreateInstance");
    }
}

void TServerImpl::InitServerObject() {
    TOpcItemServer& itemServer = ItemServer();  // EOpcServer "OPCSERV: No item server" fails the creation
    // The callback captures this object, which is sound because the object owns the point and
    // resets it in its destructor.
    ShutdownPoint = std::make_unique<TConnectionPoint>(
        static_cast<IOPCServer*>(this), IID_IOPCShutdown,
        [this](IUnknown* sink, bool connecting) { ShutdownConnect(sink, connecting); });
    LocaleId = LOCALE_SYSTEM_DEFAULT;
    {
        // The block ends the lock before NotifyItemServer is called, so the item server's handler
        // does not run under it. inClients_ is set only after push_back has succeeded, and tells
        // the destructor whether there is an entry to remove.
        platform::TCsGuard guard = itemServer.Clients().Lock();
        itemServer.Clients().Items().push_back(this);
        inClients_ = true;
    }
    // Set before the notice goes out: the destructor announces the disconnect only in this state,
    // so a handler that throws here is still followed by a disconnect notice.
    ServerState = OPC_STATUS_RUNNING;
    NotifyItemServer(ncClientConnected, static_cast<TClientInfo*>(this));
}

TServerImpl::~TServerImpl() {
    if (inClients_) {
        // the item server outlives every server object while the program runs; at its end there may be none left
        try {
            // ItemServer throws when none is left. The exception must end here, because one that
            // escapes a destructor ends the program.
            TOpcItemServer& itemServer = ItemServer();
            platform::TCsGuard guard = itemServer.Clients().Lock();
            auto& items = itemServer.Clients().Items();
            items.erase(std::remove(items.begin(), items.end(), static_cast<TClientInfo*>(this)), items.end());
        } catch (...) {
        }
    }
    // Sent after the entry has left the client list, so a handler that walks the list no longer
    // meets this object, while the groups are still intact for it to look at.
    if (ServerState == OPC_STATUS_RUNNING) NotifyItemServer(ncClientDisconnected, static_cast<TClientInfo*>(this));
    // Detaching a group lets go of its sinks, calls out during which the client's last Release of another group
    // may be served: each is held until the loop is done, and goes then unless the client still holds it.
    std::vector<platform::TComPtr<IOPCGroupStateMgt>> groups;
    // Takes in both the listed groups and those that RemoveGroup took off the list while a client
    // still held them.
    for (int i = 0; i < GroupsByName.Count(); ++i) groups.emplace_back(GroupsByName.GroupAt(i));
    for (TGroupImpl* group : RemovedGroups) groups.emplace_back(group);
    for (const auto& group : groups) static_cast<TGroupImpl*>(group.get())->Detach();
    RemovedGroups.clear();
    // The local group holders are released after this, at the end of the body, and so still before
    // the members of this object are destroyed.
    ShutdownPoint.reset();  // lets go of an advised sink
}

STDMETHODIMP_(ULONG) TServerImpl::Release() {
    // The count is kept in a local because refs_ is gone once the object is deleted.
    ULONG left = --refs_;
    if (left == 0) delete this;
    return left;
}

STDMETHODIMP TServerImpl::QueryInterface(REFIID riid, void** ppv) {
    try {
        if (!ppv) return E_POINTER;
        *ppv = nullptr;
        // The inner query can throw, since it asks ItemServer for an option; this wrapper turns
        // that into an HRESULT.
        return QueryServerInterface(riid, ppv);
    } catch (...) {
        return ComBoundaryResult("IUnknown::QueryInterface");
    }
}

HRESULT TServerImpl::QueryServerInterface(REFIID riid, void** ppv) {
    // IUnknown is answered through the IOPCServer base each time. The object has several bases
    // derived from IUnknown, and COM compares IUnknown pointers to tell objects apart, so this
    // choice must stay the same. Browsing is offered only without the NoBrowse option; that option
    // should not change while clients are connected, as COM expects a steady answer.
    if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, IID_IOPCServer))
        *ppv = static_cast<IOPCServer*>(this);
    else if (IsEqualIID(riid, IID_IOPCCommon))
        *ppv = static_cast<IOPCCommon*>(this);
    else if (IsEqualIID(riid, IID_IConnectionPointContainer))
        *ppv = static_cast<IConnectionPointContainer*>(this);
    else if (IsEqualIID(riid, IID_IOPCBrowseServerAddressSpace) && !ItemServer().HasOption(NoBrowse))
        *ppv = static_cast<IOPCBrowseServerAddressSpace*>(this);
    else if (IsEqualIID(riid, IID_IOPCItemProperties))
        *ppv = static_cast<IOPCItemProperties*>(this);
    else
        return E_NOINTERFACE;
    AddRef();
    return S_OK;
}

// Covers the listed groups only; one removed while still in use has no index.
TGroupInfo& TServerImpl::Groups(int index) const {
    if (index < 0 || index >= GroupsByName.Count())
        throw std::out_of_range("no group at index " + std::to_string(index));
    return *GroupsByName.GroupAt(index);
}

// Stamps the time that GetStatus reports as the last update and hands the same value to the
// caller, so the two agree.
void TServerImpl::TouchLastUpdate(FILETIME& time) {
    ItemServer().GetCurrentTimestamp(LastUpdateTime);
    time = LastUpdateTime;
}

void TServerImpl::ClientGone() noexcept {
    // letting go of a sink is a call out, during which another callback to this client may fail and end up here
    if (gone_) return;
    // Set before the first call out, so a nested call returns at the check above.
    gone_ = true;
    // each must outlive the cutting of its own references; a listed group lives on at none, until this object goes
    platform::TComPtr<IOPCServer> self(this);
    // Declared after self and so released before it: the groups let go while this object still
    // exists.
    std::vector<platform::TComPtr<IOPCGroupStateMgt>> groups;
    try {
        for (int i = 0; i < GroupsByName.Count(); ++i) groups.emplace_back(GroupsByName.GroupAt(i));
        for (TGroupImpl* group : RemovedGroups) groups.emplace_back(group);
    } catch (...) {
        // a group left out is still given up with this object, and held only by a client that is gone
    }
    // The groups are given up first, then the shutdown point, and the object's own clients last.
    // From there on self may be the only reference, and the object can be destroyed when this
    // method returns.
    for (const auto& group : groups) static_cast<TGroupImpl*>(group.get())->ClientGone();
    ShutdownPoint->Unadvise(0);
    platform::comserver::CutOffClients(ShutdownPoint.get());
    platform::comserver::CutOffClients(static_cast<IOPCServer*>(this));
}

// ShutdownPoint calls this for both directions. On disconnect the sink argument is not looked at;
// on connect an exception is how the refusal gets back to the point.
void TServerImpl::ShutdownConnect(IUnknown* sink, bool connecting) {
    if (!connecting) {
        ShutdownSink.Reset();
        return;
    }
    platform::TComPtr<IOPCShutdown> shutdown;
    // a sink without IOPCShutdown cannot be told anything: refuse it
    if (FAILED(sink->QueryInterface(IID_IOPCShutdown, shutdown.OutVoid()))) throw EOpcError(CONNECT_E_CANNOTCONNECT);
    ShutdownSink = shutdown;
}

STDMETHODIMP TServerImpl::AddGroup(LPCWSTR szName, BOOL bActive, DWORD dwRequestedUpdateRate, OPCHANDLE hClientGroup,
                                   LONG* pTimeBias, FLOAT* pPercentDeadband, DWORD dwLCID, OPCHANDLE* phServerGroup,
                                   DWORD* pRevisedUpdateRate, REFIID riid, LPUNKNOWN* ppUnk) {
    try {
        // Only these three pointers are required. The time bias and the deadband may be null and
        // have defaults below.
        if (!ppUnk || !phServerGroup || !pRevisedUpdateRate) return E_POINTER;
        *ppUnk = nullptr;
        TGroupSettings settings;
        if (pTimeBias) {
            settings.TimeBias = *pTimeBias;
        } else {
            TIME_ZONE_INFORMATION zone{};
            // Bias is in minutes and is what must be added to local time to get UTC: -60 for a
            // zone one hour ahead. The return value, which would tell whether daylight time is in
            // force, is not used.
            GetTimeZoneInformation(&zone);
            settings.TimeBias = zone.Bias;
        }
        settings.PercentDeadband = pPercentDeadband ? *pPercentDeadband : 0.0f;
        // GetGroupByName passes its name through the same function, so a name given here is looked
        // up in the same form.
        settings.Name = GroupNameFromWide(szName);
        settings.Active = bActive != FALSE;
        settings.RequestedUpdateRate = dwRequestedUpdateRate;
        settings.ClientGroupHandle = hClientGroup;
        settings.LocaleId = dwLCID;
        TGroupImpl& group = TGroupImpl::Create(*this, settings);
        platform::TComPtr<IUnknown> unk;
        HRESULT hr = group.QueryInterface(riid, unk.OutVoid());
        // Create has already entered the group in the list. Without this undoing, a group that the
        // client has no pointer or handle for would stay there and keep its name taken.
        if (FAILED(hr)) {
            GroupsByName.RemoveGroup(&group);
            group.Destroy();
            return hr;
        }
        *pRevisedUpdateRate = group.UpdateRate;
        *phServerGroup = static_cast<OPCHANDLE>(group.Identity);
        *ppUnk = unk.Detach();
        // Both results are successes and the group exists either way. If a request for 10 is
        // settled at 100, the client gets OPC_S_UNSUPPORTEDRATE and reads 100 from
        // pRevisedUpdateRate.
        return group.UpdateRate == dwRequestedUpdateRate ? S_OK : OPC_S_UNSUPPORTEDRATE;
    } catch (...) {
        return ComBoundaryResult("IOPCServer::AddGroup");
    }
}

// Serves both GetErrorString methods; the method name passed in is used only when an exception is
// turned into a result.
HRESULT TServerImpl::ErrorStringFor(HRESULT code, LCID locale, LPWSTR* ppString, const char* method) {
    try {
        if (!ppString) return E_POINTER;
        *ppString = nullptr;
        std::string text;
        // The default item server throws for a code it has no text for, so the call fails and the
        // string stays null.
        ItemServer().GetErrorString(code, locale, text);
        *ppString = platform::TaskWideString(platform::WideFromAnsi(text).c_str()).Detach();
        return S_OK;
    } catch (...) {
        return ComBoundaryResult(method);
    }
}

STDMETHODIMP TServerImpl::GetErrorString(HRESULT dwError, LCID dwLocale, LPWSTR* ppString) {
    return ErrorStringFor(dwError, dwLocale, ppString, "IOPCServer::GetErrorString");
}

// The IOPCCommon form has no locale argument and uses the one that SetLocaleID stored.
STDMETHODIMP TServerImpl::GetErrorString(HRESULT dwError, LPWSTR* ppString) {
    return ErrorStringFor(dwError, LocaleId, ppString, "IOPCCommon::GetErrorString");
}

STDMETHODIMP TServerImpl::GetGroupByName(LPCWSTR szName, REFIID riid, LPUNKNOWN* ppUnk) {
    try {
        if (!ppUnk) return E_POINTER;
        *ppUnk = nullptr;
        // Only listed groups are searched, so one that was removed while in use can no longer be
        // reached by name. FindGroup returns a reference, which leaves an exception as the way to
        // report an unknown name.
        TGroupImpl& group = GroupsByName.FindGroup(GroupNameFromWide(szName));
        return group.QueryInterface(riid, reinterpret_cast<void**>(ppUnk));
    } catch (...) {
        return ComBoundaryResult("IOPCServer::GetGroupByName");
    }
}

STDMETHODIMP TServerImpl::GetStatus(OPCSERVERSTATUS** ppServerStatus) {
    try {
        if (!ppServerStatus) return E_POINTER;
        *ppServerStatus = nullptr;
        TOpcItemServer& itemServer = ItemServer();
        auto status = platform::TTaskMem<OPCSERVERSTATUS>::Alloc(1);
        status->ftStartTime = itemServer.StartTime;
        itemServer.GetCurrentTimestamp(status->ftCurrentTime);
        status->ftLastUpdateTime = LastUpdateTime;
        status->dwServerState = static_cast<OPCSERVERSTATE>(ServerState);
        // Groups removed but still held by the client are not counted.
        status->dwGroupCount = static_cast<DWORD>(GroupsByName.Count());
        status->dwBandWidth = 0xFFFFFFFF;
        TFileVersion version = RunningProgramVersion();
        status->wMajorVersion = version.Major;
        status->wMinorVersion = version.Minor;
        status->wBuildNumber = version.Build;
        // The string is made last: nothing after it can throw, so no string already moved into the
        // status can be lost through a later failure.
        platform::TTaskString vendor = platform::TaskWideString(platform::WideFromAnsi(itemServer.VendorInfo).c_str());
        status->szVendorInfo = vendor.Detach();
        *ppServerStatus = status.Detach();
        return S_OK;
    } catch (...) {
        return ComBoundaryResult("IOPCServer::GetStatus");
    }
}

STDMETHODIMP TServerImpl::RemoveGroup(OPCHANDLE hServerGroup, BOOL bForce) {
    try {
        // a handle is only ever compared with the handles of the listed groups, never followed
        TGroupImpl* group = GroupsByName.FindByHandle(hServerGroup);
        if (!group) return E_INVALIDARG;
        // Done before the three cases are told apart: whichever applies, the name and handle are
        // no longer found in the list.
        GroupsByName.RemoveGroup(group);
        // No client holds the group, so no later Release would free it and it is destroyed here.
        if (group->RefCount == 0) {
            group->Destroy();
            return S_OK;
        }
        if (bForce) {
            // A forced removal cuts the group off from this server at once and does not enter it
            // in RemovedGroups. The object itself remains for as long as the client holds it.
            group->Detach();
            return S_OK;
        }
        // Remembered so that the destructor and ClientGone still reach the group. The Deleted mark
        // goes with it, and the success code OPC_S_INUSE tells the client that references remain.
        RemovedGroups.push_back(group);
        group->Deleted = true;
        return OPC_S_INUSE;
    } catch (...) {
        return ComBoundaryResult("IOPCServer::RemoveGroup");
    }
}

namespace {

// Scopes with and without "connections" are treated alike; only private or public counts. An
// unknown scope matches no group, which leads to an empty enumerator and not to an error.
bool MatchesScope(const TGroupInfo& group, OPCENUMSCOPE scope) {
    switch (scope) {
    case OPC_ENUM_PRIVATE_CONNECTIONS:
    case OPC_ENUM_PRIVATE: return !group.IsPublic;
    case OPC_ENUM_PUBLIC_CONNECTIONS:
    case OPC_ENUM_PUBLIC: return group.IsPublic;
    case OPC_ENUM_ALL_CONNECTIONS:
    case OPC_ENUM_ALL: return true;
    default: return false;
    }
}

}  // namespace

STDMETHODIMP TServerImpl::CreateGroupEnumerator(OPCENUMSCOPE dwScope, REFIID riid, LPUNKNOWN* ppUnk) {
    try {
        if (!ppUnk) return E_POINTER;
        *ppUnk = nullptr;
        // The groups are picked once, so those added after this call do not appear in the
        // enumerator.
        std::vector<TGroupImpl*> groups;
        for (int i = 0; i < GroupsByName.Count(); ++i)
            if (MatchesScope(*GroupsByName.GroupAt(i), dwScope)) groups.push_back(GroupsByName.GroupAt(i));
        if (IsEqualIID(riid, IID_IEnumUnknown)) {
            platform::TComPtr<TUnkEnumerator> enumerator(new TUnkEnumerator);
            for (TGroupImpl* group : groups) enumerator->Add(group->Unknown());
            *ppUnk = static_cast<IEnumUnknown*>(enumerator.Detach());
        } else if (IsEqualIID(riid, IID_IEnumString)) {
            platform::TComPtr<TStringsEnumerator> enumerator(new TStringsEnumerator);
            for (TGroupImpl* group : groups) enumerator->Strings.push_back(platform::WideFromAnsi(group->GroupName));
            *ppUnk = static_cast<IEnumString*>(enumerator.Detach());
        } else {
            return E_NOINTERFACE;
        }
        // S_FALSE still comes with a valid, empty enumerator that the client has to release.
        return groups.empty() ? S_FALSE : S_OK;
    } catch (...) {
        return ComBoundaryResult("IOPCServer::CreateGroupEnumerator");
    }
}

STDMETHODIMP TServerImpl::SetLocaleID(LCID dwLcid) {
    // Accepts just the values that QueryAvailableLocaleIDs lists. LOCALE_SYSTEM_DEFAULT is stored
    // as the marker it is, and GetLocaleID returns it unresolved.
    if (dwLcid != LOCALE_SYSTEM_DEFAULT && dwLcid != GetSystemDefaultLCID() && dwLcid != GetUserDefaultLCID())
        return E_INVALIDARG;
    LocaleId = dwLcid;
    return S_OK;
}

STDMETHODIMP TServerImpl::GetLocaleID(LCID* pdwLcid) {
    if (!pdwLcid) return E_POINTER;
    *pdwLcid = LocaleId;
    return S_OK;
}

STDMETHODIMP TServerImpl::QueryAvailableLocaleIDs(DWORD* pdwCount, LCID** pdwLcid) {
    try {
        if (!pdwCount || !pdwLcid) return E_POINTER;
        *pdwCount = 0;
        *pdwLcid = nullptr;
        // The count is fixed at 3 even when the defaults coincide: with 1033 for both system and
        // user, 1033 is listed twice.
        auto locales = platform::TTaskMem<LCID>::Alloc(3);
        locales[0] = LOCALE_SYSTEM_DEFAULT;
        locales[1] = GetSystemDefaultLCID();
        locales[2] = GetUserDefaultLCID();
        *pdwCount = 3;
        *pdwLcid = locales.Detach();
        return S_OK;
    } catch (...) {
        return ComBoundaryResult("IOPCCommon::QueryAvailableLocaleIDs");
    }
}

STDMETHODIMP TServerImpl::SetClientName(LPCWSTR szName) {
    try {
        // A null name counts as empty. The name is stored before the notice, so the handler can
        // read the new one; if the handler throws, the call fails but the name stays changed.
        ClientName = szName ? szName : L"";
        NotifyItemServer(ncClientNameChanged, static_cast<TClientInfo*>(this));
        return S_OK;
    } catch (...) {
        return ComBoundaryResult("IOPCCommon::SetClientName");
    }
}

STDMETHODIMP TServerImpl::EnumConnectionPoints(IEnumConnectionPoints** ppEnum) {
    try {
        if (!ppEnum) return E_POINTER;
        *ppEnum = nullptr;
        // The enumerator starts at position 0 over the single connection point of this object.
        platform::TComPtr<IEnumConnectionPoints> enumerator(new TEnumerateCP(ShutdownPoint.get(), 0));
        *ppEnum = enumerator.Detach();
        return S_OK;
    } catch (...) {
        return ComBoundaryResult("IConnectionPointContainer::EnumConnectionPoints");
    }
}

STDMETHODIMP TServerImpl::FindConnectionPoint(REFIID riid, IConnectionPoint** ppCP) {
    if (!ppCP) return E_POINTER;
    *ppCP = nullptr;
    // IOPCShutdown is the only callback offered at server level.
    if (!IsEqualIID(riid, ShutdownPoint->InterfaceId)) return CONNECT_E_NOCONNECTION;
    *ppCP = ShutdownPoint.get();
    // This reference belongs to the client.
    ShutdownPoint->AddRef();
    return S_OK;
}

}  // namespace opcserver
