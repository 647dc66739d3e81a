#pragma once
// The OPC server object: one per client connection, made by the class factory through CreateServerObject.
#include <windows.h>
#include <ocidl.h>

#include <memory>
#include <string>
#include <vector>

#include "OpcEngineComn.h"
#include "OpcEngineDa.h"
#include "opcserver/OpcEngineServer.h"
#include "opcserver/OpcEngineServer_ConnectionPoint.h"
#include "opcserver/OpcEngineServer_GroupList.h"
#include "platform/comserver/com_server.h"
#include "platform/win/com_ptr.h"

namespace opcserver {

// A client as the item server sees it in its notifications.
class TClientInfo {
public:
    TClientInfo(const TClientInfo&) = delete;
    TClientInfo& operator=(const TClientInfo&) = delete;

    virtual int GroupCount() const = 0;
    virtual TGroupInfo& Groups(int index) const = 0;  // in the order of the names; index below GroupCount

    std::wstring ClientName;                       // as the client gave it through SetClientName
    LCID LocaleId = LOCALE_SYSTEM_DEFAULT;         // the locale of the client's error texts
    platform::TComPtr<IOPCShutdown> ShutdownSink;  // the client's shutdown sink while one is advised
    FILETIME LastUpdateTime{};                     // the last data delivery to this client; zero until then
    DWORD ServerState = 0;                         // OPC_STATUS_RUNNING once initialised

protected:
    TClientInfo() = default;
    virtual ~TClientInfo() = default;
};

class TServerImpl : public TClientInfo,
                    public IOPCServer,
                    public IOPCCommon,
                    public IConnectionPointContainer,
                    public IOPCBrowseServerAddressSpace,
                    public IOPCItemProperties {
public:
    // Makes a running server object and hands out its interface riid; the class factory's creation.
    static HRESULT CreateInstance(REFIID riid, void** ppv);

    STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override;
    STDMETHODIMP_(ULONG) AddRef() override { return ++refs_; }
    STDMETHODIMP_(ULONG) Release() override;

    // IOPCServer
    STDMETHODIMP AddGroup(LPCWSTR szName, BOOL bActive, DWORD dwRequestedUpdateRate, OPCHANDLE hClientGroup,
                          LONG* pTimeBias, FLOAT* pPercentDeadband, DWORD dwLCID, OPCHANDLE* phServerGroup,
                          DWORD* pRevisedUpdateRate, REFIID riid, LPUNKNOWN* ppUnk) override;
    STDMETHODIMP GetErrorString(HRESULT dwError, LCID dwLocale, LPWSTR* ppString) override;
    STDMETHODIMP GetGroupByName(LPCWSTR szName, REFIID riid, LPUNKNOWN* ppUnk) override;
    STDMETHODIMP GetStatus(OPCSERVERSTATUS** ppServerStatus) override;
    STDMETHODIMP RemoveGroup(OPCHANDLE hServerGroup, BOOL bForce) override;
    STDMETHODIMP CreateGroupEnumerator(OPCENUMSCOPE dwScope, REFIID riid, LPUNKNOWN* ppUnk) override;

    // IOPCCommon
    STDMETHODIMP SetLocaleID(LCID dwLcid) override;
    STDMETHODIMP GetLocaleID(LCID* pdwLcid) override;
    STDMETHODIMP QueryAvailableLocaleIDs(DWORD* pdwCount, LCID** pdwLcid) override;
    STDMETHODIMP GetErrorString(HRESULT dwError, LPWSTR* ppString) override;
    STDMETHODIMP SetClientName(LPCWSTR szName) override;

    // IConnectionPointContainer
    STDMETHODIMP EnumConnectionPoints(IEnumConnectionPoints** ppEnum) override;
    STDMETHODIMP FindConnectionPoint(REFIID riid, IConnectionPoint** ppCP) override;

    // IOPCBrowseServerAddressSpace
    STDMETHODIMP QueryOrganization(OPCNAMESPACETYPE* pNameSpaceType) override;
    STDMETHODIMP ChangeBrowsePosition(OPCBROWSEDIRECTION dwBrowseDirection, LPCWSTR szString) override;
    STDMETHODIMP BrowseOPCItemIDs(OPCBROWSETYPE dwBrowseFilterType, LPCWSTR szFilterCriteria, VARTYPE vtDataTypeFilter,
                                  DWORD dwAccessRightsFilter, LPENUMSTRING* ppIEnumString) override;
    STDMETHODIMP GetItemID(LPWSTR szItemDataID, LPWSTR* szItemID) override;
    STDMETHODIMP BrowseAccessPaths(LPCWSTR szItemID, LPENUMSTRING* ppIEnumString) override;

    // IOPCItemProperties
    STDMETHODIMP QueryAvailableProperties(LPWSTR szItemID, DWORD* pdwCount, DWORD** ppPropertyIDs,
                                          LPWSTR** ppDescriptions, VARTYPE** ppvtDataTypes) override;
    STDMETHODIMP GetItemProperties(LPWSTR szItemID, DWORD dwCount, DWORD* pdwPropertyIDs, VARIANT** ppvData,
                                   HRESULT** ppErrors) override;
    STDMETHODIMP LookupItemIDs(LPWSTR szItemID, DWORD dwCount, DWORD* pdwPropertyIDs, LPWSTR** ppszNewItemIDs,
                               HRESULT** ppErrors) override;

    // For a rebuild of the browse tree, under the client list's lock: the position's path, and the position none;
    // then the position back on the branch of that path (false: on the root, as none).
    std::string TakeBrowsePath();
    bool RestoreBrowsePosition(const std::string& path);

    int GroupCount() const override { return GroupsByName.Count(); }
    TGroupInfo& Groups(int index) const override;

    // LastUpdateTime := now, by the item server's clock; the same time goes to time.
    void TouchLastUpdate(FILETIME& time);

    // The client cannot be reached any more: its sinks are dropped and every reference it holds through COM on this
    // object, its shutdown point and its groups is let go, so that they go as at the client's own last Release.
    void ClientGone() noexcept;

    TGroupList GroupsByName;
    // Removed while their client still held them, as long as they exist; a group leaves it when it goes.
    std::vector<TGroupImpl*> RemovedGroups;
    TItemIdList* BrowsePosition = nullptr;  // a branch of the item server's tree, not owned; none is the root

private:
    TServerImpl() = default;
    ~TServerImpl() override;
    void InitServerObject();
    HRESULT QueryServerInterface(REFIID riid, void** ppv);
    void ShutdownConnect(IUnknown* sink, bool connecting);
    HRESULT ErrorStringFor(HRESULT code, LCID locale, LPWSTR* ppString, const char* method);

    platform::comserver::TServerObjectCount count_;  // the program lives while server objects do
    platform::comserver::TClientHeldObject held_{static_cast<IOPCServer*>(this)};
    ULONG refs_ = 0;
    bool inClients_ = false;
    bool gone_ = false;  // ClientGone has begun
    std::unique_ptr<TConnectionPoint> ShutdownPoint;
};

}  // namespace opcserver
