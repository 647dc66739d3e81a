// The marshalling probe server (see probe_ids.h). Every answer is built from the call's own string inputs.
#include <windows.h>
#include <ocidl.h>
#include <olectl.h>
#include <atomic>
#include <cstdio>
#include <map>
#include <string>

#include "OpcEngineComn.h"
#include "OpcEngineDa.h"
#include "opcserver/OpcComBoundary.h"
#include "opcserver/OpcServerRegistration.h"
#include "platform/comserver/com_server.h"
#include "platform/win/com_init.h"
#include "platform/win/com_ptr.h"
#include "platform/win/handle.h"
#include "platform/win/interfaced_object.h"
#include "platform/win/global_mem.h"
#include "platform/win/task_mem.h"
#include "probe_ids.h"
#include "tests/support/message_pump.h"

using opcserver::ComBoundaryResult;
using platform::TaskWideString;
using platform::TComPtr;
using platform::TTaskMem;
using platform::TTaskStringArray;

namespace {

std::wstring Hex(DWORD v) {
    wchar_t text[16];
    std::swprintf(text, 16, L"%08lX", static_cast<unsigned long>(v));
    return text;
}

// Bytes of a delivered block that a truncated or shifted copy would not reproduce.
BYTE ProbeStreamByte(size_t index, CLIPFORMAT format) {
    return static_cast<BYTE>(index * 7 + format);
}

class TProbeGroup;
void DeliverLater(TProbeGroup* group);

// The group also carries the data object of the old data-access interface. An advised sink hears, from a timer
// after DAdvise has returned (as a real server's update tick would call it), one block of predictable bytes.
class TProbeGroup final : public IOPCGroupStateMgt, public IDataObject {
public:
    explicit TProbeGroup(std::wstring name) : name_(std::move(name)) {}

    STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override {
        if (!ppv) return E_POINTER;
        *ppv = nullptr;
        if (riid == IID_IUnknown || riid == IID_IOPCGroupStateMgt) {
            *ppv = static_cast<IOPCGroupStateMgt*>(this);
        } else if (riid == IID_IDataObject) {
            *ppv = static_cast<IDataObject*>(this);
        } else {
            return E_NOINTERFACE;
        }
        AddRef();
        return S_OK;
    }
    STDMETHODIMP_(ULONG) AddRef() override { return ++refs_; }
    STDMETHODIMP_(ULONG) Release() override {
        ULONG n = --refs_;
        if (!n) delete this;
        return n;
    }

    STDMETHODIMP GetState(DWORD* pUpdateRate, BOOL* pActive, LPWSTR* ppName, LONG* pTimeBias,
                          FLOAT* pPercentDeadband, DWORD* pLCID, OPCHANDLE* phClientGroup,
                          OPCHANDLE* phServerGroup) override {
        try {
            *ppName = nullptr;
            *pUpdateRate = 1000;
            *pActive = TRUE;
            *pTimeBias = -60;
            *pPercentDeadband = 0.5f;
            *pLCID = 0x409;
            *phClientGroup = 7;
            *phServerGroup = 8;
            *ppName = TaskWideString(name_.c_str()).Detach();
            return S_OK;
        } catch (...) {
            return ComBoundaryResult("TProbeGroup::GetState");
        }
    }
    STDMETHODIMP SetState(DWORD*, DWORD* pRevisedUpdateRate, BOOL*, LONG*, FLOAT*, DWORD*, OPCHANDLE*) override {
        *pRevisedUpdateRate = 1000;
        return S_OK;
    }
    STDMETHODIMP SetName(LPCWSTR szName) override {
        try {
            name_ = szName;
            return S_OK;
        } catch (...) {
            return ComBoundaryResult("TProbeGroup::SetName");
        }
    }
    STDMETHODIMP CloneGroup(LPCWSTR szName, REFIID riid, LPUNKNOWN* ppUnk) override {
        try {
            *ppUnk = nullptr;
            TComPtr<TProbeGroup> clone = TComPtr<TProbeGroup>::Attach(new TProbeGroup(szName));
            return clone->QueryInterface(riid, reinterpret_cast<void**>(ppUnk));
        } catch (...) {
            return ComBoundaryResult("TProbeGroup::CloneGroup");
        }
    }

    // IDataObject: only the advise pair
    STDMETHODIMP GetData(FORMATETC*, STGMEDIUM*) override { return E_NOTIMPL; }
    STDMETHODIMP GetDataHere(FORMATETC*, STGMEDIUM*) override { return E_NOTIMPL; }
    STDMETHODIMP QueryGetData(FORMATETC*) override { return E_NOTIMPL; }
    STDMETHODIMP GetCanonicalFormatEtc(FORMATETC*, FORMATETC* out) override { return E_NOTIMPL; }
    STDMETHODIMP SetData(FORMATETC*, STGMEDIUM*, BOOL) override { return E_NOTIMPL; }
    STDMETHODIMP EnumFormatEtc(DWORD, IEnumFORMATETC** ppenum) override {
        if (ppenum) *ppenum = nullptr;
        return E_NOTIMPL;
    }
    STDMETHODIMP DAdvise(FORMATETC* pformatetc, DWORD, IAdviseSink* pAdvSink, DWORD* pdwConnection) override {
        try {
            if (!pdwConnection) return E_POINTER;
            *pdwConnection = 0xFFFFFFFFu;
            if (!pformatetc || pformatetc->tymed != TYMED_HGLOBAL) return DV_E_FORMATETC;
            if (!pAdvSink) return E_POINTER;
            for (DWORD i = 0; i < kSlots; ++i) {
                if (sinks_[i]) continue;
                sinks_[i] = TComPtr<IAdviseSink>(pAdvSink);
                formats_[i] = pformatetc->cfFormat;
                *pdwConnection = i;
                DeliverLater(this);
                return S_OK;
            }
            return CONNECT_E_ADVISELIMIT;
        } catch (...) {
            return ComBoundaryResult("TProbeGroup::DAdvise");
        }
    }
    STDMETHODIMP DUnadvise(DWORD dwConnection) override {
        if (dwConnection >= kSlots || !sinks_[dwConnection]) return OLE_E_NOCONNECTION;
        sinks_[dwConnection].Reset();
        return S_OK;
    }
    STDMETHODIMP EnumDAdvise(IEnumSTATDATA** ppenumAdvise) override {
        if (ppenumAdvise) *ppenumAdvise = nullptr;
        return E_NOTIMPL;
    }

    // Every advised sink gets a block of its own format; the block is freed as soon as the call returns.
    void Deliver() {
        for (DWORD i = 0; i < kSlots; ++i) {
            TComPtr<IAdviseSink> sink = sinks_[i];  // the client may unadvise during its call
            if (!sink) continue;
            platform::TGlobalMem block(GlobalAlloc(GMEM_MOVEABLE, OPC_PROBE_STREAM_SIZE));
            if (!block) continue;
            BYTE* bytes = static_cast<BYTE*>(GlobalLock(block.get()));
            for (size_t k = 0; k < OPC_PROBE_STREAM_SIZE; ++k) bytes[k] = ProbeStreamByte(k, formats_[i]);
            GlobalUnlock(block.get());
            FORMATETC format = {formats_[i], nullptr, DVASPECT_CONTENT, -1, TYMED_HGLOBAL};
            STGMEDIUM medium = {};
            medium.tymed = TYMED_HGLOBAL;
            medium.hGlobal = block.get();
            medium.pUnkForRelease = nullptr;
            sink->OnDataChange(&format, &medium);
        }
    }

private:
    static constexpr DWORD kSlots = 3;
    ULONG refs_ = 1;  // the creator's reference
    std::wstring name_;
    TComPtr<IAdviseSink> sinks_[kSlots];
    CLIPFORMAT formats_[kSlots] = {};
};

// One-shot timers of the main thread, each holding the group it delivers for.
std::map<UINT_PTR, TComPtr<TProbeGroup>>& PendingDeliveries() {
    static std::map<UINT_PTR, TComPtr<TProbeGroup>> pending;
    return pending;
}

void CALLBACK DeliverNow(HWND, UINT, UINT_PTR id, DWORD) {
    KillTimer(nullptr, id);
    auto it = PendingDeliveries().find(id);
    if (it == PendingDeliveries().end()) return;
    TComPtr<TProbeGroup> group = it->second;
    PendingDeliveries().erase(it);
    try {
        group->Deliver();
    } catch (...) {
    }
}

void DeliverLater(TProbeGroup* group) {
    UINT_PTR id = SetTimer(nullptr, 0, 10, DeliverNow);
    if (id) PendingDeliveries()[id] = TComPtr<TProbeGroup>(group);
}

class TProbeServer final : public IOPCServer,
                     public IOPCCommon,
                     public IOPCBrowseServerAddressSpace,
                     public IOPCItemProperties,
                     public IConnectionPointContainer,
                     public IConnectionPoint,
                     public IOPCServerList,
                     public IOPCServerList2 {
public:
    STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override {
        if (!ppv) return E_POINTER;
        *ppv = nullptr;
        if (riid == IID_IUnknown || riid == IID_IOPCServer) {
            *ppv = static_cast<IOPCServer*>(this);
        } else if (riid == IID_IOPCCommon) {
            *ppv = static_cast<IOPCCommon*>(this);
        } else if (riid == IID_IOPCBrowseServerAddressSpace) {
            *ppv = static_cast<IOPCBrowseServerAddressSpace*>(this);
        } else if (riid == IID_IOPCItemProperties) {
            *ppv = static_cast<IOPCItemProperties*>(this);
        } else if (riid == IID_IConnectionPointContainer) {
            *ppv = static_cast<IConnectionPointContainer*>(this);
        } else if (riid == IID_IConnectionPoint) {
            *ppv = static_cast<IConnectionPoint*>(this);
        } else if (riid == IID_IOPCServerList) {
            *ppv = static_cast<IOPCServerList*>(this);
        } else if (riid == IID_IOPCServerList2) {
            *ppv = static_cast<IOPCServerList2*>(this);
        } else {
            return E_NOINTERFACE;
        }
        AddRef();
        return S_OK;
    }
    STDMETHODIMP_(ULONG) AddRef() override { return ++refs_; }
    STDMETHODIMP_(ULONG) Release() override {
        ULONG n = --refs_;
        if (!n) delete this;
        return n;
    }

    // IOPCServer
    STDMETHODIMP AddGroup(LPCWSTR szName, BOOL, DWORD dwRequestedUpdateRate, OPCHANDLE, LONG*, FLOAT*, DWORD,
                          OPCHANDLE* phServerGroup, DWORD* pRevisedUpdateRate, REFIID riid,
                          LPUNKNOWN* ppUnk) override {
        try {
            *ppUnk = nullptr;
            *phServerGroup = 1;
            *pRevisedUpdateRate = dwRequestedUpdateRate;
            TComPtr<TProbeGroup> group = TComPtr<TProbeGroup>::Attach(new TProbeGroup(szName));
            return group->QueryInterface(riid, reinterpret_cast<void**>(ppUnk));
        } catch (...) {
            return ComBoundaryResult("TProbeServer::AddGroup");
        }
    }
    STDMETHODIMP GetErrorString(HRESULT dwError, LCID dwLocale, LPWSTR* ppString) override {
        try {
            *ppString = nullptr;
            std::wstring text = L"server " + Hex(static_cast<DWORD>(dwError)) + L" " + Hex(dwLocale);
            *ppString = TaskWideString(text.c_str()).Detach();
            return S_OK;
        } catch (...) {
            return ComBoundaryResult("TProbeServer::GetErrorString");
        }
    }
    STDMETHODIMP GetGroupByName(LPCWSTR, REFIID, LPUNKNOWN* ppUnk) override {
        *ppUnk = nullptr;
        return E_INVALIDARG;
    }
    STDMETHODIMP GetStatus(OPCSERVERSTATUS** ppServerStatus) override {
        try {
            *ppServerStatus = nullptr;
            TTaskMem<OPCSERVERSTATUS> status = TTaskMem<OPCSERVERSTATUS>::Alloc(1);
            GetSystemTimeAsFileTime(&status->ftCurrentTime);
            status->dwServerState = OPC_STATUS_RUNNING;
            status->dwBandWidth = 0xFFFFFFFF;
            status->szVendorInfo = TaskWideString(L"" OPC_PROBE_VENDOR).Detach();
            *ppServerStatus = status.Detach();
            return S_OK;
        } catch (...) {
            return ComBoundaryResult("TProbeServer::GetStatus");
        }
    }
    STDMETHODIMP RemoveGroup(OPCHANDLE, BOOL) override { return E_INVALIDARG; }
    STDMETHODIMP CreateGroupEnumerator(OPCENUMSCOPE, REFIID, LPUNKNOWN* ppUnk) override {
        *ppUnk = nullptr;
        return E_NOTIMPL;
    }

    // IOPCCommon
    STDMETHODIMP SetLocaleID(LCID dwLcid) override {
        locale_ = dwLcid;
        return S_OK;
    }
    STDMETHODIMP GetLocaleID(LCID* pdwLcid) override {
        *pdwLcid = locale_;
        return S_OK;
    }
    STDMETHODIMP QueryAvailableLocaleIDs(DWORD* pdwCount, LCID** pdwLcid) override {
        try {
            *pdwLcid = nullptr;
            *pdwCount = 0;
            TTaskMem<LCID> ids = TTaskMem<LCID>::Alloc(1);
            ids[0] = locale_;
            *pdwCount = 1;
            *pdwLcid = ids.Detach();
            return S_OK;
        } catch (...) {
            return ComBoundaryResult("TProbeServer::QueryAvailableLocaleIDs");
        }
    }
    STDMETHODIMP GetErrorString(HRESULT dwError, LPWSTR* ppString) override {
        try {
            *ppString = nullptr;
            std::wstring text = clientName_ + L" " + Hex(static_cast<DWORD>(dwError));
            *ppString = TaskWideString(text.c_str()).Detach();
            return S_OK;
        } catch (...) {
            return ComBoundaryResult("TProbeServer::IOPCCommon::GetErrorString");
        }
    }
    STDMETHODIMP SetClientName(LPCWSTR szName) override {
        try {
            clientName_ = szName;
            return S_OK;
        } catch (...) {
            return ComBoundaryResult("TProbeServer::SetClientName");
        }
    }

    // IOPCBrowseServerAddressSpace
    STDMETHODIMP QueryOrganization(OPCNAMESPACETYPE* pNameSpaceType) override {
        *pNameSpaceType = OPC_NS_HIERARCHIAL;
        return S_OK;
    }
    STDMETHODIMP ChangeBrowsePosition(OPCBROWSEDIRECTION, LPCWSTR) override { return E_NOTIMPL; }
    STDMETHODIMP BrowseOPCItemIDs(OPCBROWSETYPE, LPCWSTR, VARTYPE, DWORD, LPENUMSTRING* ppIEnumString) override {
        *ppIEnumString = nullptr;
        return E_NOTIMPL;
    }
    STDMETHODIMP GetItemID(LPWSTR szItemDataID, LPWSTR* szItemID) override {
        try {
            *szItemID = nullptr;
            std::wstring id = OPC_PROBE_ITEM_ROOT + std::wstring(szItemDataID);
            *szItemID = TaskWideString(id.c_str()).Detach();
            return S_OK;
        } catch (...) {
            return ComBoundaryResult("TProbeServer::GetItemID");
        }
    }
    STDMETHODIMP BrowseAccessPaths(LPCWSTR, LPENUMSTRING* ppIEnumString) override {
        *ppIEnumString = nullptr;
        return E_NOTIMPL;
    }

    // IOPCItemProperties
    STDMETHODIMP QueryAvailableProperties(LPWSTR szItemID, DWORD* pdwCount, DWORD** ppPropertyIDs,
                                          LPWSTR** ppDescriptions, VARTYPE** ppvtDataTypes) override {
        try {
            *pdwCount = 0;
            *ppPropertyIDs = nullptr;
            *ppDescriptions = nullptr;
            *ppvtDataTypes = nullptr;
            const DWORD count = 2;
            TTaskMem<DWORD> ids = TTaskMem<DWORD>::Alloc(count);
            TTaskStringArray descriptions(count);
            TTaskMem<VARTYPE> types = TTaskMem<VARTYPE>::Alloc(count);
            for (DWORD i = 0; i < count; ++i) {
                ids[i] = i + 1;
                types[i] = VT_I4;
                descriptions.Set(i, TaskWideString((std::wstring(szItemID) + L" property " +
                                                    std::to_wstring(i + 1)).c_str()));
            }
            *pdwCount = count;
            *ppPropertyIDs = ids.Detach();
            *ppDescriptions = descriptions.Detach();
            *ppvtDataTypes = types.Detach();
            return S_OK;
        } catch (...) {
            return ComBoundaryResult("TProbeServer::QueryAvailableProperties");
        }
    }
    STDMETHODIMP GetItemProperties(LPWSTR, DWORD, DWORD*, VARIANT** ppvData, HRESULT** ppErrors) override {
        *ppvData = nullptr;
        *ppErrors = nullptr;
        return E_NOTIMPL;
    }
    STDMETHODIMP LookupItemIDs(LPWSTR szItemID, DWORD dwCount, DWORD* pdwPropertyIDs, LPWSTR** ppszNewItemIDs,
                               HRESULT** ppErrors) override {
        try {
            *ppszNewItemIDs = nullptr;
            *ppErrors = nullptr;
            TTaskStringArray ids(dwCount);
            TTaskMem<HRESULT> errors = TTaskMem<HRESULT>::Alloc(dwCount);
            for (DWORD i = 0; i < dwCount; ++i) {
                ids.Set(i, TaskWideString((std::wstring(szItemID) + L"#" + std::to_wstring(pdwPropertyIDs[i])).c_str()));
            }
            *ppszNewItemIDs = ids.Detach();
            *ppErrors = errors.Detach();
            return S_OK;
        } catch (...) {
            return ComBoundaryResult("TProbeServer::LookupItemIDs");
        }
    }

    // IConnectionPointContainer: one point, for IOPCShutdown
    STDMETHODIMP EnumConnectionPoints(IEnumConnectionPoints** ppEnum) override {
        *ppEnum = nullptr;
        return E_NOTIMPL;
    }
    STDMETHODIMP FindConnectionPoint(REFIID riid, IConnectionPoint** ppCP) override {
        *ppCP = nullptr;
        if (riid != IID_IOPCShutdown) return CONNECT_E_NOCONNECTION;
        *ppCP = static_cast<IConnectionPoint*>(this);
        AddRef();
        return S_OK;
    }

    // IConnectionPoint: an advised sink hears at once why the server ends, so the client sees the callback
    STDMETHODIMP GetConnectionInterface(IID* pIID) override {
        *pIID = IID_IOPCShutdown;
        return S_OK;
    }
    STDMETHODIMP GetConnectionPointContainer(IConnectionPointContainer** ppCPC) override {
        *ppCPC = static_cast<IConnectionPointContainer*>(this);
        AddRef();
        return S_OK;
    }
    STDMETHODIMP Advise(IUnknown* pUnkSink, DWORD* pdwCookie) override {
        *pdwCookie = 0;
        TComPtr<IUnknown> sink(pUnkSink);
        TComPtr<IOPCShutdown> shutdown;
        if (FAILED(sink.As(shutdown))) return CONNECT_E_CANNOTCONNECT;
        *pdwCookie = 1;
        shutdown->ShutdownRequest(OPC_PROBE_SHUTDOWN_REASON);
        return S_OK;
    }
    STDMETHODIMP Unadvise(DWORD dwCookie) override { return dwCookie == 1 ? S_OK : CONNECT_E_NOCONNECTION; }
    STDMETHODIMP EnumConnections(IEnumConnections** ppEnum) override {
        *ppEnum = nullptr;
        return E_NOTIMPL;
    }

    // IOPCServerList and IOPCServerList2: the details of a class are texts made from its class id
    STDMETHODIMP EnumClassesOfCategories(ULONG, CATID*, ULONG, CATID*, IEnumGUID** ppenumClsid) override {
        *ppenumClsid = nullptr;
        return E_NOTIMPL;
    }
    STDMETHODIMP EnumClassesOfCategories(ULONG, CATID*, ULONG, CATID*, IOPCEnumGUID** ppenumClsid) override {
        *ppenumClsid = nullptr;
        return E_NOTIMPL;
    }
    STDMETHODIMP GetClassDetails(REFCLSID clsid, LPOLESTR* ppszProgID, LPOLESTR* ppszUserType) override {
        LPOLESTR unused = nullptr;
        HRESULT hr = ClassDetails(clsid, ppszProgID, ppszUserType, &unused);
        CoTaskMemFree(unused);
        return hr;
    }
    STDMETHODIMP GetClassDetails(REFCLSID clsid, LPOLESTR* ppszProgID, LPOLESTR* ppszUserType,
                                 LPOLESTR* ppszVerIndProgID) override {
        return ClassDetails(clsid, ppszProgID, ppszUserType, ppszVerIndProgID);
    }
    STDMETHODIMP CLSIDFromProgID(LPCOLESTR szProgId, LPCLSID clsid) override {
        return ::CLSIDFromProgID(szProgId, clsid);
    }

private:
    HRESULT ClassDetails(REFCLSID clsid, LPOLESTR* progId, LPOLESTR* userType, LPOLESTR* independentProgId) {
        try {
            *progId = nullptr;
            *userType = nullptr;
            *independentProgId = nullptr;
            std::wstring id = Hex(clsid.Data1);
            platform::TTaskString a = TaskWideString((L"progid " + id).c_str());
            platform::TTaskString b = TaskWideString((L"user type " + id + L" \x00E9").c_str());
            platform::TTaskString c = TaskWideString((L"independent " + id).c_str());
            *progId = a.Detach();
            *userType = b.Detach();
            *independentProgId = c.Detach();
            return S_OK;
        } catch (...) {
            return ComBoundaryResult("TProbeServer::GetClassDetails");
        }
    }

    std::atomic<ULONG> refs_{1};  // the creator's reference
    platform::comserver::TServerObjectCount count_;
    LCID locale_ = LOCALE_SYSTEM_DEFAULT;
    std::wstring clientName_;
};

HRESULT CreateProbe(REFIID riid, void** ppv) {
    TComPtr<TProbeServer> server = TComPtr<TProbeServer>::Attach(new TProbeServer);
    return server->QueryInterface(riid, ppv);
}

}  // namespace

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) {
    platform::TComInit com(COINIT_APARTMENTTHREADED);
    if (FAILED(com.Result())) return 1;
    try {
        opcserver::RegisterOpcServerClass(CLSID_OpcProbe, OPC_PROBE_CLASS_NAME, OPC_PROBE_DESCRIPTION,
                                          OPC_PROBE_VENDOR, CreateProbe);
        int exitCode = 0;
        if (!platform::comserver::ComServer().Start(platform::comserver::ProgramArguments(), exitCode)) {
            return exitCode;
        }
    } catch (...) {
        return 1;
    }
    // tests that start the probe themselves connect only once its class object is registered
    platform::THandle ready(CreateEventW(nullptr, TRUE, TRUE, OPC_PROBE_READY_EVENT));
    testsupport::RunMessageLoop();
    platform::comserver::ComServer().RevokeClassObjects();
    return 0;
}
