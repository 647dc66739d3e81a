// The marshalling probe server (see probe_ids.h). Every answer is built from the call's own inputs.
#include <windows.h>
#include <ocidl.h>
#include <olectl.h>
#include <atomic>
#include <cstdio>
#include <string>
#include <vector>

#include "OpcEngineComn.h"
#include "OpcEngineDa.h"
#include "opcserver/com_boundary.h"
#include "opcserver/server_registration.h"
#include "platform/comserver/com_server.h"
#include "platform/win/com_init.h"
#include "platform/win/com_ptr.h"
#include "platform/win/handle.h"
#include "platform/win/task_mem.h"
#include "platform/win/variant.h"
#include "probe_group.h"
#include "probe_ids.h"
#include "tests/support/message_pump.h"

using opcserver::ComBoundaryResult;
using platform::TaskWideString;
using platform::TComPtr;
using platform::TTaskMem;
using platform::TTaskStringArray;

namespace {

// Eight digits with leading zeros, so a test can compare whole texts: 0x409 gives "00000409".
// Sixteen characters leave room for the digits and the terminating null.
std::wstring Hex(DWORD v) {
    wchar_t text[16];
    std::swprintf(text, 16, L"%08lX", static_cast<unsigned long>(v));
    return text;
}

// One object answers for all eight interfaces, so state written through one is read back through
// it or another: the locale, the client name and the last browse move are kept in members, and the
// other answers come from the arguments or from constants. Methods that allocate follow one
// pattern: clear the outputs, build the results in owning locals, and detach them into the outputs
// once nothing more can throw. A failed call therefore leaves null outputs, and after a successful
// one the client owns the memory.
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
        // This must come before the first write through ppv.
        if (!ppv) return E_POINTER;
        *ppv = nullptr;
        // IUnknown is a base of every interface here, so one path has to be chosen. It must stay
        // the same one, because COM clients compare IUnknown pointers to tell whether two
        // interfaces belong to one object. The casts in the branches matter too: each base has its
        // own vtable, so the pointer differs from interface to interface.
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
            // *ppv is already null here, as COM requires when an interface is refused.
            return E_NOINTERFACE;
        }
        // The reference belongs to the caller, who gives it back with Release.
        AddRef();
        return S_OK;
    }
    STDMETHODIMP_(ULONG) AddRef() override { return ++refs_; }
    STDMETHODIMP_(ULONG) Release() override {
        // The new count is kept in a local because refs_ is gone once the object has been deleted.
        ULONG n = --refs_;
        if (!n) delete this;
        return n;
    }

    // IOPCServer
    STDMETHODIMP AddGroup(LPCWSTR szName, BOOL, DWORD dwRequestedUpdateRate, OPCHANDLE, LONG*, FLOAT*, DWORD,
                          OPCHANDLE* phServerGroup, DWORD* pRevisedUpdateRate, REFIID riid, LPUNKNOWN* ppUnk) override {
        // The answers are fixed or echoed: the server handle is 1 and the revised rate equals the
        // requested one, so a request for 250 comes back as 250.
        try {
            *ppUnk = nullptr;
            *phServerGroup = 1;
            *pRevisedUpdateRate = dwRequestedUpdateRate;
            // The group is asked for riid directly, so what lands in ppUnk is that interface and
            // the client may use it as such.
            return CreateProbeGroup(szName, riid, reinterpret_cast<void**>(ppUnk));
        } catch (...) {
            // A C++ exception must not leave a COM method, so each method that may throw ends in a
            // handler like this one, which turns the exception into an HRESULT and passes the
            // method's name along.
            return ComBoundaryResult("TProbeServer::AddGroup");
        }
    }
    STDMETHODIMP GetErrorString(HRESULT dwError, LCID dwLocale, LPWSTR* ppString) override {
        try {
            *ppString = nullptr;
            // The word "server" sets this answer apart from the two-argument GetErrorString of
            // IOPCCommon. Error 0x80004005 with locale 0x409 gives "server 80004005 00000409".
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
            // The structure and its vendor string are two separate task allocations, and the
            // client has to free both.
            TTaskMem<OPCSERVERSTATUS> status = TTaskMem<OPCSERVERSTATUS>::Alloc(1);
            // The time is the one field that a test can't predict exactly.
            GetSystemTimeAsFileTime(&status->ftCurrentTime);
            status->dwServerState = OPC_STATUS_RUNNING;
            status->dwBandWidth = 0xFFFFFFFF;
            // The vendor macro is a narrow literal because registration uses it too. Joining it to
            // an empty wide literal makes the whole text wide.
            status->szVendorInfo = TaskWideString(L"" OPC_PROBE_VENDOR).Detach();
            *ppServerStatus = status.Detach();
            return S_OK;
        } catch (...) {
            return ComBoundaryResult("TProbeServer::GetStatus");
        }
    }
    STDMETHODIMP RemoveGroup(OPCHANDLE, BOOL) override { return E_INVALIDARG; }
    // an enumerator of one text that names the scope asked for
    STDMETHODIMP CreateGroupEnumerator(OPCENUMSCOPE dwScope, REFIID riid, LPUNKNOWN* ppUnk) override {
        try {
            *ppUnk = nullptr;
            // The cast below holds only for IEnumString, so another interface has to be refused
            // first.
            if (riid != IID_IEnumString) return E_NOINTERFACE;
            return CreateProbeStrings({L"scope " + std::to_wstring(dwScope)}, reinterpret_cast<IEnumString**>(ppUnk));
        } catch (...) {
            return ComBoundaryResult("TProbeServer::CreateGroupEnumerator");
        }
    }

    // IOPCCommon
    STDMETHODIMP SetLocaleID(LCID dwLcid) override {
        // Stored unchecked, so any value comes back from GetLocaleID and as the single entry of
        // QueryAvailableLocaleIDs.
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
            // The list always has one entry, the current locale. The count must match the
            // allocation, because marshalling copies as many elements as the count says.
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
            // This shows that SetClientName arrived: after the name "test", error 0x80004005 gives
            // "test 80004005". Before a name is set, the text starts with the space.
            std::wstring text = clientName_ + L" " + Hex(static_cast<DWORD>(dwError));
            *ppString = TaskWideString(text.c_str()).Detach();
            return S_OK;
        } catch (...) {
            return ComBoundaryResult("TProbeServer::IOPCCommon::GetErrorString");
        }
    }
    STDMETHODIMP SetClientName(LPCWSTR szName) override {
        try {
            // Copied, since the caller's string is only valid during the call.
            clientName_ = szName;
            return S_OK;
        } catch (...) {
            return ComBoundaryResult("TProbeServer::SetClientName");
        }
    }

    // IOPCBrowseServerAddressSpace
    // flat after a move "to", else hierarchical
    STDMETHODIMP QueryOrganization(OPCNAMESPACETYPE* pNameSpaceType) override {
        *pNameSpaceType = direction_ == OPC_BROWSE_TO ? OPC_NS_FLAT : OPC_NS_HIERARCHIAL;
        return S_OK;
    }
    STDMETHODIMP ChangeBrowsePosition(OPCBROWSEDIRECTION dwBrowseDirection, LPCWSTR szString) override {
        try {
            direction_ = dwBrowseDirection;
            // A null string becomes a visible text, so BrowseOPCItemIDs can show whether the
            // client sent null or an empty string.
            position_ = szString ? szString : L"(null)";
            return S_OK;
        } catch (...) {
            return ComBoundaryResult("TProbeServer::ChangeBrowsePosition");
        }
    }
    // one text of every argument and of the last position
    STDMETHODIMP BrowseOPCItemIDs(OPCBROWSETYPE dwBrowseFilterType, LPCWSTR szFilterCriteria, VARTYPE vtDataTypeFilter,
                                  DWORD dwAccessRightsFilter, LPENUMSTRING* ppIEnumString) override {
        try {
            *ppIEnumString = nullptr;
            // Filter type 2, data type 3, access rights 1, direction 2, position "x" and criteria
            // "a*" give "2 3 00000001 2 x a*". The parentheses around the last choice are needed,
            // as + binds tighter than ?:.
            std::wstring text = std::to_wstring(dwBrowseFilterType) + L" " + std::to_wstring(vtDataTypeFilter) + L" " +
                                Hex(dwAccessRightsFilter) + L" " + std::to_wstring(direction_) + L" " + position_ +
                                L" " + (szFilterCriteria ? szFilterCriteria : L"(null)");
            return CreateProbeStrings({text}, ppIEnumString);
        } catch (...) {
            return ComBoundaryResult("TProbeServer::BrowseOPCItemIDs");
        }
    }
    STDMETHODIMP GetItemID(LPWSTR szItemDataID, LPWSTR* szItemID) override {
        try {
            *szItemID = nullptr;
            // The item id "a" becomes "root.a", whatever the browse position is.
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
            // Three parallel arrays, where index i describes one property in each. For the item
            // "a" they hold the ids 1 and 2, the texts "a property 1" and "a property 2", and
            // VT_I4 twice.
            TTaskMem<DWORD> ids = TTaskMem<DWORD>::Alloc(count);
            TTaskStringArray descriptions(count);
            TTaskMem<VARTYPE> types = TTaskMem<VARTYPE>::Alloc(count);
            for (DWORD i = 0; i < count; ++i) {
                ids[i] = i + 1;
                types[i] = VT_I4;
                descriptions.Set(
                    i, TaskWideString((std::wstring(szItemID) + L" property " + std::to_wstring(i + 1)).c_str()));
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
    // property 0 is unknown; an even id gives its number, an odd one a text of the item id and the number
    STDMETHODIMP GetItemProperties(LPWSTR szItemID, DWORD dwCount, DWORD* pdwPropertyIDs, VARIANT** ppvData,
                                   HRESULT** ppErrors) override {
        try {
            *ppvData = nullptr;
            *ppErrors = nullptr;
            TTaskMem<VARIANT> values = TTaskMem<VARIANT>::Alloc(dwCount);
            TTaskMem<HRESULT> errors = TTaskMem<HRESULT>::Alloc(dwCount);
            bool failed = false;
            // For the item "a", the ids 2, 3 and 0 give the number 2, the text "a/3" and an
            // OPC_E_INVALID_PID entry, and the call returns S_FALSE. With a count of zero the loop
            // is skipped and the result is S_OK.
            for (DWORD i = 0; i < dwCount; ++i) {
                const DWORD id = pdwPropertyIDs[i];
                errors[i] = id == 0 ? OPC_E_INVALID_PID : S_OK;
                failed = failed || id == 0;
                if (id == 0) continue;
                platform::TVariant value =
                    id % 2 ? platform::TVariant::Bstr((std::wstring(szItemID) + L"/" + std::to_wstring(id)).c_str())
                           : platform::TVariant::I4(static_cast<LONG>(id));
                // Detach hands the VARIANT to the array. Otherwise the local would clear it at the
                // end of the pass and leave a freed BSTR behind.
                values[i] = value.Detach();
            }
            *ppvData = values.Detach();
            *ppErrors = errors.Detach();
            // S_FALSE is still a success code, so the client receives both arrays and finds the
            // unknown ids in ppErrors.
            return failed ? S_FALSE : S_OK;
        } catch (...) {
            return ComBoundaryResult("TProbeServer::GetItemProperties");
        }
    }
    STDMETHODIMP LookupItemIDs(LPWSTR szItemID, DWORD dwCount, DWORD* pdwPropertyIDs, LPWSTR** ppszNewItemIDs,
                               HRESULT** ppErrors) override {
        try {
            *ppszNewItemIDs = nullptr;
            *ppErrors = nullptr;
            TTaskStringArray ids(dwCount);
            TTaskMem<HRESULT> errors = TTaskMem<HRESULT>::Alloc(dwCount);
            for (DWORD i = 0; i < dwCount; ++i) {
                // The item "a" with property 5 gives "a#5". Unlike GetItemProperties, id 0 gets a
                // text here as well.
                ids.Set(i,
                        TaskWideString((std::wstring(szItemID) + L"#" + std::to_wstring(pdwPropertyIDs[i])).c_str()));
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
        // The pointer is handed out without QueryInterface, so the caller's reference has to be
        // added by hand.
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
        // A sink without IOPCShutdown is refused while the cookie is still 0.
        if (FAILED(sink.As(shutdown))) return CONNECT_E_CANNOTCONNECT;
        *pdwCookie = 1;
        // The callback runs inside Advise, so the client hears it before its own call returns and
        // must be able to take an incoming call while it waits. The sink's result doesn't change
        // the answer, and the sink isn't kept after the return.
        shutdown->ShutdownRequest(OPC_PROBE_SHUTDOWN_REASON);
        return S_OK;
    }
    // Advise hands out no cookie but 1. No sink is stored, so there is nothing to release.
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
    // Differs from the overload above only in the enumerator type, which is what separates
    // IOPCServerList2 from IOPCServerList.
    STDMETHODIMP EnumClassesOfCategories(ULONG, CATID*, ULONG, CATID*, IOPCEnumGUID** ppenumClsid) override {
        *ppenumClsid = nullptr;
        return E_NOTIMPL;
    }
    STDMETHODIMP GetClassDetails(REFCLSID clsid, LPOLESTR* ppszProgID, LPOLESTR* ppszUserType) override {
        // The shorter form has no output for the third text, so a local takes it and it is freed
        // here. After a failure the local is null, which CoTaskMemFree accepts.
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
        // The leading :: selects the COM function. Without it the name would find this method,
        // which would then call itself without end.
        return ::CLSIDFromProgID(szProgId, clsid);
    }

private:
    // Serves both GetClassDetails overloads. Only the first field of the class id is used: for the
    // probe's own id the texts are "progid 3737267C", "user type 3737267C" with an accented letter
    // after it, and "independent 3737267C".
    HRESULT ClassDetails(REFCLSID clsid, LPOLESTR* progId, LPOLESTR* userType, LPOLESTR* independentProgId) {
        try {
            *progId = nullptr;
            *userType = nullptr;
            *independentProgId = nullptr;
            std::wstring id = Hex(clsid.Data1);
            // All three texts exist before the first output is set, so the client gets either all
            // of them or none.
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
    // Nothing in the class reads this member; it acts by being constructed and destroyed together
    // with the object.
    platform::comserver::TServerObjectCount count_;
    LCID locale_ = LOCALE_SYSTEM_DEFAULT;
    std::wstring clientName_;
    // Until the first ChangeBrowsePosition this makes QueryOrganization answer hierarchical.
    OPCBROWSEDIRECTION direction_ = OPC_BROWSE_UP;
    std::wstring position_;
};

// The new object starts with one reference, which the local pointer takes over. QueryInterface
// adds the caller's, and the local one is dropped on return, so a refused interface also destroys
// the object.
HRESULT CreateProbe(REFIID riid, void** ppv) {
    TComPtr<TProbeServer> server = TComPtr<TProbeServer>::Attach(new TProbeServer);
    return server->QueryInterface(riid, ppv);
}

}  // namespace

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) {
    // Declared first so that it is destroyed last, after the class objects are revoked and the
    // event handle is closed.
    platform::TComInit com(COINIT_APARTMENTTHREADED);
    if (FAILED(com.Result())) return 1;
    try {
        // The class has to be known before Start, which acts on the command line for it.
        opcserver::RegisterOpcServerClass(CLSID_OpcProbe, OPC_PROBE_CLASS_NAME, OPC_PROBE_DESCRIPTION, OPC_PROBE_VENDOR,
                                          CreateProbe);
        int exitCode = 0;
        // False means that the program has nothing to serve, as after a registration switch, and
        // exitCode holds the result for the caller.
        if (!platform::comserver::ComServer().Start(platform::comserver::ProgramArguments(), exitCode)) {
            return exitCode;
        }
    } catch (...) {
        return 1;
    }
    // tests that start the probe themselves connect only once its class object is registered
    platform::THandle ready(CreateEventW(nullptr, TRUE, TRUE, OPC_PROBE_READY_EVENT));
    // Calls from other processes reach this single-threaded apartment as messages, so the probe
    // answers only while this loop runs. WM_QUIT ends it.
    testsupport::RunMessageLoop();
    // Revoked while COM is still initialised, so no new client is sent to a process that is about
    // to end.
    platform::comserver::ComServer().RevokeClassObjects();
    return 0;
}
