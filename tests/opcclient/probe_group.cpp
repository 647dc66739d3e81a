// The marshalling probe's group: state, items with their enumerator, synchronous and asynchronous I/O, and the
// data callback and the advise sinks of the data object that it calls from its own message loop (see probe_ids.h
// for the rules of its answers).
#include "probe_group.h"

#include <ocidl.h>
#include <olectl.h>

#include <functional>
#include <map>
#include <utility>

#include "OpcEngineDa.h"
#include "opcserver/com_boundary.h"
#include "platform/win/com_ptr.h"
#include "platform/win/global_mem.h"
#include "platform/win/interfaced_object.h"
#include "platform/win/task_mem.h"
#include "platform/win/variant.h"
#include "probe_ids.h"

using opcserver::ComBoundaryResult;
using platform::TaskWideString;
using platform::TComPtr;
using platform::TTaskMem;
using platform::TVariant;

namespace {

// Callbacks run from the probe's message loop, after the call that asked for them has returned.
std::vector<std::function<void()>>& Pending() {
    // One queue serves all groups in the process. It has no lock, because WinMain enters a
    // single-threaded apartment and SetTimer's callback runs on the thread that set the timer.
    static std::vector<std::function<void()>> pending;
    return pending;
}

// A timer set without a window repeats until it is killed, and its id arrives as the third
// argument. If three Later calls come close together, the first timer to fire runs all three
// callbacks; the other two find the queue empty and merely kill themselves.
void CALLBACK RunPending(HWND, UINT, UINT_PTR timer, DWORD) {
    KillTimer(nullptr, timer);
    std::vector<std::function<void()>> due;
    // The queue is emptied before the first callback runs. A callback makes an outgoing COM call,
    // which can let another client request in, and that request may push to Pending; looping over
    // the live vector would then use invalid iterators.
    due.swap(Pending());
    for (auto& callback : due) callback();
}

// With no window and id 0, each call makes a new timer, so an earlier pending one is not replaced.
// The timer message is dispatched only by a running message loop; without one, the callback would
// stay queued.
void Later(std::function<void()> callback) {
    Pending().push_back(std::move(callback));
    SetTimer(nullptr, 0, 10, RunPending);
}

// The texts are moved into the enumerator, so it depends on nothing of its creator's and can
// outlive the call that made it.
class TProbeStrings final : public platform::TInterfacedObject<IEnumString> {
public:
    explicit TProbeStrings(std::vector<std::wstring> texts) : texts_(std::move(texts)) {}

    // Each text goes out as its own task-memory string, which the caller must free. With two texts
    // and celt 3, the loop stops at n = 2 and the result is S_FALSE; a further call gives 0 texts
    // and S_FALSE again. A null pceltFetched is accepted.
    STDMETHODIMP Next(ULONG celt, LPOLESTR* rgelt, ULONG* pceltFetched) override {
        try {
            ULONG n = 0;
            for (; n < celt && position_ < texts_.size(); ++n, ++position_)
                rgelt[n] = TaskWideString(texts_[position_].c_str()).Detach();
            if (pceltFetched) *pceltFetched = n;
            return n == celt ? S_OK : S_FALSE;
        } catch (...) {
            // No C++ exception may cross a COM method, so each method that can throw ends in this
            // conversion to an HRESULT, with its own name passed along.
            return ComBoundaryResult("TProbeStrings::Next");
        }
    }
    STDMETHODIMP Skip(ULONG) override { return E_NOTIMPL; }
    STDMETHODIMP Reset() override {
        position_ = 0;
        return S_OK;
    }
    STDMETHODIMP Clone(IEnumString** ppenum) override {
        *ppenum = nullptr;
        return E_NOTIMPL;
    }

private:
    std::vector<std::wstring> texts_;
    size_t position_ = 0;
};

// A deep copy of what AddItems received. The strings and the blob of an OPCITEMDEF belong to the
// caller and are valid only during the call, while an enumerator reads these later.
struct TProbeItem {
    std::wstring Id;
    std::wstring Path;
    BOOL Active = FALSE;
    OPCHANDLE Client = 0;
    std::vector<BYTE> Blob;
    VARTYPE Requested = VT_EMPTY;
};

// Exclusive or is its own inverse, so applying the mask to the server handle gives the client
// handle back. Client handle 1 becomes 0xA5A5A5A4.
OPCHANDLE ServerHandleOf(OPCHANDLE client) { return client ^ OPC_PROBE_HANDLE_MASK; }

// The engineering units of the i-th item: none, an analog range, or enumerated texts.
TVariant UnitsOf(size_t i, OPCEUTYPE& type) {
    // The remainder is used directly as the enumeration value: 0 is OPC_NOENUM, 1 OPC_ANALOG and 2
    // the enumerated kind. Item 4 is therefore analog and item 5 enumerated.
    type = static_cast<OPCEUTYPE>(i % 3);
    TVariant units;
    if (type == OPC_NOENUM) return units;
    const bool analog = type == OPC_ANALOG;
    SAFEARRAY* array = SafeArrayCreateVector(analog ? VT_R8 : VT_BSTR, 0, 2);
    if (!array) throw std::bad_alloc();
    // The array is put into the variant before its elements are filled, so from here on the
    // variant is its owner and no separate destroy call is needed.
    VARIANT* raw = units.out();
    V_VT(raw) = VARTYPE(VT_ARRAY | (analog ? VT_R8 : VT_BSTR));
    V_ARRAY(raw) = array;
    for (LONG k = 0; k < 2; ++k) {
        if (analog) {
            // The low bound is minus the index and the high bound 100 plus the index, so item 4
            // has the range -4 to 104 and no two analog items share one.
            double x = k ? 100.0 + double(i) : -double(i);
            SafeArrayPutElement(array, &k, &x);
        } else {
            BSTR text = SysAllocString(k ? OPC_PROBE_EU_ON : OPC_PROBE_EU_OFF);
            SafeArrayPutElement(array, &k, text);
            // SafeArrayPutElement stores its own copy of a BSTR, so the local one must be freed
            // here or it would leak.
            SysFreeString(text);
        }
    }
    return units;
}

class TProbeItemEnum final : public platform::TInterfacedObject<IEnumOPCItemAttributes> {
public:
    explicit TProbeItemEnum(std::vector<TProbeItem> items) : items_(std::move(items)) {}

    // Works like TProbeStrings::Next, but allocates the whole array itself. The outputs are
    // cleared first and set only when every element is complete, so a failed call returns a null
    // array and a count of 0.
    STDMETHODIMP Next(ULONG celt, OPCITEMATTRIBUTES** ppItemArray, ULONG* pceltFetched) override {
        try {
            *ppItemArray = nullptr;
            *pceltFetched = 0;
            // The subtraction can't wrap, since position_ grows only by an n already limited to
            // what is left. With five items, position 3 and celt 10, n is 2.
            const ULONG n = static_cast<ULONG>(std::min<size_t>(celt, items_.size() - position_));
            TTaskMem<OPCITEMATTRIBUTES> attributes = TTaskMem<OPCITEMATTRIBUTES>::Alloc(n);
            for (ULONG k = 0; k < n; ++k) {
                // The index counts from the first item, not from the start of this batch, so the
                // access rights and units of an item are the same however the client splits its
                // Next calls.
                const size_t i = position_ + k;
                const TProbeItem& item = items_[i];
                OPCITEMATTRIBUTES& a = attributes[k];
                a.szAccessPath = TaskWideString(item.Path.c_str()).Detach();
                a.szItemID = TaskWideString(item.Id.c_str()).Detach();
                a.bActive = item.Active;
                a.hClient = item.Client;
                a.hServer = ServerHandleOf(item.Client);
                // A number to recognise the item by, not a real set of rights: the first item
                // gives 1, the fifth 5.
                a.dwAccessRights = static_cast<DWORD>(i + 1);
                if (!item.Blob.empty()) {
                    TTaskMem<BYTE> blob = TTaskMem<BYTE>::Alloc(item.Blob.size());
                    std::copy(item.Blob.begin(), item.Blob.end(), blob.get());
                    a.dwBlobSize = static_cast<DWORD>(item.Blob.size());
                    // The blob is detached only after its bytes are copied; from then on the
                    // attribute structure carries it and the client has to free it.
                    a.pBlob = blob.Detach();
                }
                a.vtRequestedDataType = item.Requested;
                // The canonical type is fixed while the requested type is the item's own, so a
                // client that asked for anything but VT_R8 can tell the two fields apart.
                a.vtCanonicalDataType = VT_R8;
                a.vEUInfo = UnitsOf(i, a.dwEUType).Detach();
            }
            // The position moves only after the loop, so if an allocation throws, the next call
            // starts again at the same item.
            position_ += n;
            *ppItemArray = attributes.Detach();
            *pceltFetched = n;
            return n == celt ? S_OK : S_FALSE;
        } catch (...) {
            return ComBoundaryResult("TProbeItemEnum::Next");
        }
    }
    STDMETHODIMP Skip(ULONG) override { return E_NOTIMPL; }
    STDMETHODIMP Reset() override {
        position_ = 0;
        return S_OK;
    }
    STDMETHODIMP Clone(IEnumOPCItemAttributes** ppEnum) override {
        *ppEnum = nullptr;
        return E_NOTIMPL;
    }

private:
    std::vector<TProbeItem> items_;
    size_t position_ = 0;
};

// One object plays every role of a group, its connection point included, so all interfaces share
// one reference count. Writes fill values_, which both kinds of read and Refresh2 report; AddItems
// fills items_, which only the enumerator reads. Synchronous methods answer in place, while
// asynchronous ones check for an advised sink and queue a callback through Later.
class TProbeGroup final : public IOPCGroupStateMgt,
                          public IOPCItemMgt,
                          public IOPCSyncIO,
                          public IOPCAsyncIO2,
                          public IConnectionPointContainer,
                          public IConnectionPoint,
                          public IDataObject {
public:
    explicit TProbeGroup(std::wstring name) : name_(std::move(name)) {}

    STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override {
        if (!ppv) return E_POINTER;
        *ppv = nullptr;
        // IUnknown is answered with the same base pointer each time, because COM compares that
        // pointer to decide whether two interfaces belong to one object. Each cast picks the
        // matching base, whose address differs within the object.
        if (riid == IID_IUnknown || riid == IID_IOPCGroupStateMgt) {
            *ppv = static_cast<IOPCGroupStateMgt*>(this);
        } else if (riid == IID_IOPCItemMgt) {
            *ppv = static_cast<IOPCItemMgt*>(this);
        } else if (riid == IID_IOPCSyncIO) {
            *ppv = static_cast<IOPCSyncIO*>(this);
        } else if (riid == IID_IOPCAsyncIO2) {
            *ppv = static_cast<IOPCAsyncIO2*>(this);
        } else if (riid == IID_IConnectionPointContainer) {
            *ppv = static_cast<IConnectionPointContainer*>(this);
        } else if (riid == IID_IConnectionPoint) {
            *ppv = static_cast<IConnectionPoint*>(this);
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
        // The new count is kept in a local, because refs_ no longer exists once the object has
        // deleted itself.
        ULONG n = --refs_;
        if (!n) delete this;
        return n;
    }

    // IOPCGroupStateMgt
    STDMETHODIMP GetState(DWORD* pUpdateRate, BOOL* pActive, LPWSTR* ppName, LONG* pTimeBias, FLOAT* pPercentDeadband,
                          DWORD* pLCID, OPCHANDLE* phClientGroup, OPCHANDLE* phServerGroup) override {
        // All numbers are constants; only the name comes from the group's state, so a change
        // through SetName is visible here. The name is allocated last, and if that throws, ppName
        // is still null.
        try {
            *ppName = nullptr;
            *pUpdateRate = 1000;
            *pActive = TRUE;
            *pTimeBias = -60;
            *pPercentDeadband = 0.5f;
            *pLCID = 0x409;
            *phClientGroup = 7;
            *phServerGroup = OPC_PROBE_SERVER_GROUP;
            *ppName = TaskWideString(name_.c_str()).Detach();
            return S_OK;
        } catch (...) {
            return ComBoundaryResult("TProbeGroup::GetState");
        }
    }
    // The requested settings are ignored and the rate is always revised to 1000, the one GetState
    // reports. A client asking for 250 gets 1000 back.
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
    // The clone shares only the implementation: it starts with the given name and with no items,
    // written values or sinks from this group.
    STDMETHODIMP CloneGroup(LPCWSTR szName, REFIID riid, LPUNKNOWN* ppUnk) override {
        *ppUnk = nullptr;
        return CreateProbeGroup(szName, riid, reinterpret_cast<void**>(ppUnk));
    }

    // IOPCItemMgt
    STDMETHODIMP AddItems(DWORD dwCount, OPCITEMDEF* pItemArray, OPCITEMRESULT** ppAddResults,
                          HRESULT** ppErrors) override {
        // The answers are built first and the items stored after. A partly bad batch returns
        // S_FALSE, which counts as success, so its good items are still added: of three
        // definitions with an empty id in the middle, two are stored and only the second error is
        // set.
        HRESULT hr = ItemResults(dwCount, pItemArray, TRUE, ppAddResults, ppErrors, "TProbeGroup::AddItems");
        try {
            if (SUCCEEDED(hr)) {
                for (DWORD i = 0; i < dwCount; ++i) {
                    const OPCITEMDEF& def = pItemArray[i];
                    // This must be the same test as the one in ItemResults, or an item reported as
                    // invalid would turn up in the enumerator.
                    if (!def.szItemID || !*def.szItemID) continue;
                    // The values follow the field order of TProbeItem. A definition without a blob
                    // gives an empty vector, and an id added twice is stored twice.
                    items_.push_back({def.szItemID, def.szAccessPath ? def.szAccessPath : L"", def.bActive, def.hClient,
                                      std::vector<BYTE>(def.pBlob, def.pBlob + def.dwBlobSize),
                                      def.vtRequestedDataType});
                }
            }
            return hr;
        } catch (...) {
            return ComBoundaryResult("TProbeGroup::AddItems");
        }
    }
    STDMETHODIMP ValidateItems(DWORD dwCount, OPCITEMDEF* pItemArray, BOOL bBlobUpdate,
                               OPCITEMRESULT** ppValidationResults, HRESULT** ppErrors) override {
        // The same answers as AddItems gives, but nothing is stored, and blobs come back only when
        // bBlobUpdate is set.
        return ItemResults(dwCount, pItemArray, bBlobUpdate, ppValidationResults, ppErrors,
                           "TProbeGroup::ValidateItems");
    }
    // This and the next three methods still clear their output, so the caller never finds an
    // undefined pointer there to free.
    STDMETHODIMP RemoveItems(DWORD, OPCHANDLE*, HRESULT** ppErrors) override {
        *ppErrors = nullptr;
        return E_NOTIMPL;
    }
    STDMETHODIMP SetActiveState(DWORD, OPCHANDLE*, BOOL, HRESULT** ppErrors) override {
        *ppErrors = nullptr;
        return E_NOTIMPL;
    }
    STDMETHODIMP SetClientHandles(DWORD, OPCHANDLE*, OPCHANDLE*, HRESULT** ppErrors) override {
        *ppErrors = nullptr;
        return E_NOTIMPL;
    }
    STDMETHODIMP SetDatatypes(DWORD, OPCHANDLE*, VARTYPE*, HRESULT** ppErrors) override {
        *ppErrors = nullptr;
        return E_NOTIMPL;
    }
    STDMETHODIMP CreateEnumerator(REFIID riid, LPUNKNOWN* ppUnk) override {
        try {
            *ppUnk = nullptr;
            // The enumerator gets a copy of items_, so items added later don't appear in it. If
            // riid is not supported, the smart pointer drops the last reference and the enumerator
            // goes away with it.
            TComPtr<IEnumOPCItemAttributes> items(new TProbeItemEnum(items_));
            return items->QueryInterface(riid, reinterpret_cast<void**>(ppUnk));
        } catch (...) {
            return ComBoundaryResult("TProbeGroup::CreateEnumerator");
        }
    }

    // IOPCSyncIO
    STDMETHODIMP Read(OPCDATASOURCE dwSource, DWORD dwCount, OPCHANDLE* phServer, OPCITEMSTATE** ppItemValues,
                      HRESULT** ppErrors) override {
        try {
            *ppItemValues = nullptr;
            *ppErrors = nullptr;
            TTaskMem<OPCITEMSTATE> states = TTaskMem<OPCITEMSTATE>::Alloc(dwCount);
            TTaskMem<HRESULT> errors = TTaskMem<HRESULT>::Alloc(dwCount);
            bool failed = false;
            for (DWORD i = 0; i < dwCount; ++i) {
                const OPCHANDLE h = phServer[i];
                // Handle 0 is the only one that fails; any other is accepted, even if no item has
                // it. A failed entry still gets a full state, so the arrays keep their positions.
                errors[i] = h == 0 ? OPC_E_INVALIDHANDLE : S_OK;
                failed = failed || h == 0;
                OPCITEMSTATE& state = states[i];
                // The client handle also carries the data source. Handle 5 read from the cache (1)
                // gives 105 and from the device (2) gives 205, so a source lost on the way shows
                // in the answer.
                state.hClient = h + 100 * static_cast<DWORD>(dwSource);
                state.ftTimeStamp = StampOf(h);
                // The quality depends on the position in the request, not on the handle, so
                // entries that changed places can be noticed.
                state.wQuality = QualityOf(i);
                state.vDataValue = ValueOf(h).Detach();
            }
            *ppItemValues = states.Detach();
            *ppErrors = errors.Detach();
            return failed ? S_FALSE : S_OK;
        } catch (...) {
            return ComBoundaryResult("TProbeGroup::Read");
        }
    }
    STDMETHODIMP Write(DWORD dwCount, OPCHANDLE* phServer, VARIANT* pItemValues, HRESULT** ppErrors) override {
        try {
            *ppErrors = nullptr;
            TTaskMem<HRESULT> errors = TTaskMem<HRESULT>::Alloc(dwCount);
            // Handles other than 0 are stored even when others in the batch fail; the flag only
            // turns the result into S_FALSE.
            bool failed = Keep(dwCount, phServer, pItemValues, errors.get());
            *ppErrors = errors.Detach();
            return failed ? S_FALSE : S_OK;
        } catch (...) {
            return ComBoundaryResult("TProbeGroup::Write");
        }
    }

    // IOPCAsyncIO2: each request is answered through the advised callback once the call has returned; the cancel
    // id is the transaction id plus one
    STDMETHODIMP Read(DWORD dwCount, OPCHANDLE* phServer, DWORD dwTransactionID, DWORD* pdwCancelID,
                      HRESULT** ppErrors) override {
        try {
            *pdwCancelID = 0;
            *ppErrors = nullptr;
            // Without an advised sink nobody could receive the answer, so the request is refused
            // before anything is queued or allocated.
            if (!callback_) return CONNECT_E_NOCONNECTION;
            // The caller's array is gone once this call returns, and the callback runs later, so
            // the handles are copied.
            std::vector<OPCHANDLE> handles(phServer, phServer + dwCount);
            TTaskMem<HRESULT> errors = TTaskMem<HRESULT>::Alloc(dwCount);
            for (DWORD i = 0; i < dwCount; ++i) errors[i] = HandleError(handles[i]);
            // The queued callback holds its own reference to the sink, so it is still answered if
            // the client calls Unadvise in between.
            TComPtr<IOPCDataCallback> sink = callback_;
            // The callback uses the raw this pointer; self keeps the group alive until it has run,
            // even if the client releases its last reference first.
            TComPtr<IOPCGroupStateMgt> self(this);
            // Only the handles are fixed now. Deliver looks up the values when the timer fires, so
            // a write that comes in between is what the client reads.
            Later([this, self, sink, handles, dwTransactionID] {
                Deliver(*sink.get(), dwTransactionID, handles, &IOPCDataCallback::OnReadComplete);
            });
            *pdwCancelID = dwTransactionID + 1;
            *ppErrors = errors.Detach();
            return S_OK;
        } catch (...) {
            return ComBoundaryResult("TProbeGroup::IOPCAsyncIO2::Read");
        }
    }
    STDMETHODIMP Write(DWORD dwCount, OPCHANDLE* phServer, VARIANT* pItemValues, DWORD dwTransactionID,
                       DWORD* pdwCancelID, HRESULT** ppErrors) override {
        try {
            *pdwCancelID = 0;
            *ppErrors = nullptr;
            if (!callback_) return CONNECT_E_NOCONNECTION;
            std::vector<OPCHANDLE> handles(phServer, phServer + dwCount);
            std::vector<HRESULT> results(dwCount);
            // The values are stored during the call, not with the callback, so a read made
            // straight after this returns already sees them.
            Keep(dwCount, phServer, pItemValues, results.data());
            TTaskMem<HRESULT> errors = TTaskMem<HRESULT>::Alloc(dwCount);
            std::copy(results.begin(), results.end(), errors.get());
            std::vector<OPCHANDLE> clients;
            for (OPCHANDLE h : handles) clients.push_back(ClientHandleOf(h));
            TComPtr<IOPCDataCallback> sink = callback_;
            // All that the answer needs is captured by copy, so unlike Read this doesn't have to
            // keep the group alive. The captures are const inside the lambda while the interface
            // takes plain pointers, hence the casts.
            Later([sink, clients, results, dwTransactionID] {
                sink->OnWriteComplete(dwTransactionID, OPC_PROBE_SERVER_GROUP, S_OK, static_cast<DWORD>(clients.size()),
                                      const_cast<OPCHANDLE*>(clients.data()), const_cast<HRESULT*>(results.data()));
            });
            *pdwCancelID = dwTransactionID + 1;
            *ppErrors = errors.Detach();
            return S_OK;
        } catch (...) {
            return ComBoundaryResult("TProbeGroup::IOPCAsyncIO2::Write");
        }
    }
    // a data change of every written handle in handle order; the source goes into the master quality
    STDMETHODIMP Refresh2(OPCDATASOURCE dwSource, DWORD dwTransactionID, DWORD* pdwCancelID) override {
        try {
            *pdwCancelID = 0;
            if (!callback_) return CONNECT_E_NOCONNECTION;
            std::vector<OPCHANDLE> handles;
            // Only handles that were written appear, in the map's ascending order. If nothing was
            // written, the list is empty and OnDataChange is still called, with a count of 0.
            for (const auto& kept : values_) handles.push_back(kept.first);
            TComPtr<IOPCDataCallback> sink = callback_;
            TComPtr<IOPCGroupStateMgt> self(this);
            Later([this, self, sink, handles, dwTransactionID, dwSource] {
                // The source travels as the master quality: a refresh from the device arrives with
                // 2 there, one from the cache with 1.
                Deliver(*sink.get(), dwTransactionID, handles, &IOPCDataCallback::OnDataChange,
                        static_cast<HRESULT>(dwSource));
            });
            *pdwCancelID = dwTransactionID + 1;
            return S_OK;
        } catch (...) {
            return ComBoundaryResult("TProbeGroup::Refresh2");
        }
    }
    STDMETHODIMP Cancel2(DWORD dwCancelID) override {
        try {
            if (!callback_) return CONNECT_E_NOCONNECTION;
            TComPtr<IOPCDataCallback> sink = callback_;
            // Nothing is taken out of the queue. A request still waiting is answered first, and
            // the cancel notice follows. Subtracting one undoes the step from transaction to
            // cancel id: cancel id 43 reports transaction 42, and the wrap from 0xFFFFFFFF to 0 is
            // reversed too.
            Later([sink, dwCancelID] { sink->OnCancelComplete(dwCancelID - 1, OPC_PROBE_SERVER_GROUP); });
            return S_OK;
        } catch (...) {
            return ComBoundaryResult("TProbeGroup::Cancel2");
        }
    }
    STDMETHODIMP SetEnable(BOOL bEnable) override {
        // The flag is only kept for GetEnable to return; queued deliveries don't consult it.
        enabled_ = bEnable;
        return S_OK;
    }
    STDMETHODIMP GetEnable(BOOL* pbEnable) override {
        *pbEnable = enabled_;
        return S_OK;
    }

    // IConnectionPointContainer: one point, for IOPCDataCallback
    STDMETHODIMP EnumConnectionPoints(IEnumConnectionPoints** ppEnum) override {
        *ppEnum = nullptr;
        return E_NOTIMPL;
    }
    STDMETHODIMP FindConnectionPoint(REFIID riid, IConnectionPoint** ppCP) override {
        *ppCP = nullptr;
        if (riid != IID_IOPCDataCallback) return CONNECT_E_NOCONNECTION;
        *ppCP = static_cast<IConnectionPoint*>(this);
        // The point is this same object, so the pointer handed out needs its own reference like
        // any other interface.
        AddRef();
        return S_OK;
    }

    // IConnectionPoint
    STDMETHODIMP GetConnectionInterface(IID* pIID) override {
        *pIID = IID_IOPCDataCallback;
        return S_OK;
    }
    STDMETHODIMP GetConnectionPointContainer(IConnectionPointContainer** ppCPC) override {
        *ppCPC = static_cast<IConnectionPointContainer*>(this);
        AddRef();
        return S_OK;
    }
    STDMETHODIMP Advise(IUnknown* pUnkSink, DWORD* pdwCookie) override {
        *pdwCookie = 0;
        // There is room for one sink, which is why the cookie can always be 1. A second client has
        // to wait until the first has called Unadvise.
        if (callback_) return CONNECT_E_ADVISELIMIT;
        if (!pUnkSink || FAILED(pUnkSink->QueryInterface(IID_IOPCDataCallback, callback_.OutVoid())))
            return CONNECT_E_CANNOTCONNECT;
        *pdwCookie = 1;
        return S_OK;
    }
    STDMETHODIMP Unadvise(DWORD dwCookie) override {
        if (dwCookie != 1 || !callback_) return CONNECT_E_NOCONNECTION;
        // This drops only the group's own reference; callbacks already queued have theirs and
        // still reach the sink.
        callback_.Reset();
        return S_OK;
    }
    STDMETHODIMP EnumConnections(IEnumConnections** ppEnum) override {
        *ppEnum = nullptr;
        return E_NOTIMPL;
    }

    // IDataObject of the old data access: only the advise pair. Every advised sink hears, once DAdvise has
    // returned, one block of predictable bytes in the format it advised.
    STDMETHODIMP GetData(FORMATETC*, STGMEDIUM*) override { return E_NOTIMPL; }
    STDMETHODIMP GetDataHere(FORMATETC*, STGMEDIUM*) override { return E_NOTIMPL; }
    STDMETHODIMP QueryGetData(FORMATETC*) override { return E_NOTIMPL; }
    STDMETHODIMP GetCanonicalFormatEtc(FORMATETC*, FORMATETC*) override { return E_NOTIMPL; }
    STDMETHODIMP SetData(FORMATETC*, STGMEDIUM*, BOOL) override { return E_NOTIMPL; }
    STDMETHODIMP EnumFormatEtc(DWORD, IEnumFORMATETC** ppenum) override {
        if (ppenum) *ppenum = nullptr;
        return E_NOTIMPL;
    }
    // The connection is set to all ones before the other checks, because 0 is a valid slot and a
    // failed call must not look like one. The medium must be exactly TYMED_HGLOBAL; a mask that
    // combines it with others is refused. The advise flags are ignored.
    STDMETHODIMP DAdvise(FORMATETC* pformatetc, DWORD, IAdviseSink* pAdvSink, DWORD* pdwConnection) override {
        try {
            if (!pdwConnection) return E_POINTER;
            *pdwConnection = 0xFFFFFFFFu;
            if (!pformatetc || pformatetc->tymed != TYMED_HGLOBAL) return DV_E_FORMATETC;
            if (!pAdvSink) return E_POINTER;
            for (DWORD i = 0; i < kAdviseSlots; ++i) {
                // The lowest free slot is taken, so after DUnadvise(1) the next sink gets
                // connection 1 again.
                if (adviseSinks_[i]) continue;
                adviseSinks_[i] = TComPtr<IAdviseSink>(pAdvSink);
                // The format is copied out because the FORMATETC belongs to the caller and the
                // block is delivered after the call. DeliverBlock is static, so the callback needs
                // no reference to the group.
                const CLIPFORMAT format = pformatetc->cfFormat;
                TComPtr<IAdviseSink> sink = adviseSinks_[i];
                Later([sink, format] { DeliverBlock(*sink.get(), format); });
                *pdwConnection = i;
                return S_OK;
            }
            return CONNECT_E_ADVISELIMIT;
        } catch (...) {
            return ComBoundaryResult("TProbeGroup::DAdvise");
        }
    }
    STDMETHODIMP DUnadvise(DWORD dwConnection) override {
        // The range is checked first, since the client's number is used as an array index right
        // after.
        if (dwConnection >= kAdviseSlots || !adviseSinks_[dwConnection]) return OLE_E_NOCONNECTION;
        adviseSinks_[dwConnection].Reset();
        return S_OK;
    }
    STDMETHODIMP EnumDAdvise(IEnumSTATDATA** ppenumAdvise) override {
        if (ppenumAdvise) *ppenumAdvise = nullptr;
        return E_NOTIMPL;
    }

private:
    // Private, so that the object can only end through Release and can't be made on the stack.
    ~TProbeGroup() = default;

    // A fourth sink advised at the same time gets CONNECT_E_ADVISELIMIT.
    static constexpr DWORD kAdviseSlots = 3;

    // The block is the server's and freed as soon as the call returns, as a real server does.
    static void DeliverBlock(IAdviseSink& sink, CLIPFORMAT format) {
        platform::TGlobalMem block(GlobalAlloc(GMEM_MOVEABLE, OPC_PROBE_STREAM_SIZE));
        if (!block) return;
        BYTE* bytes = static_cast<BYTE*>(GlobalLock(block.get()));
        // For format 1, byte 0 is 1 and byte 40 is 281, stored as 25.
        for (size_t k = 0; k < OPC_PROBE_STREAM_SIZE; ++k) bytes[k] = static_cast<BYTE>(k * 7 + format);
        // The memory is movable and was locked only for filling; the receiver gets an unlocked
        // handle and locks it for itself.
        GlobalUnlock(block.get());
        FORMATETC formatEtc = {format, nullptr, DVASPECT_CONTENT, -1, TYMED_HGLOBAL};
        STGMEDIUM medium = {};
        medium.tymed = TYMED_HGLOBAL;
        medium.hGlobal = block.get();
        medium.pUnkForRelease = nullptr;
        sink.OnDataChange(&formatEtc, &medium);
    }

    using TDelivery = HRESULT (STDMETHODCALLTYPE IOPCDataCallback::*)(DWORD, OPCHANDLE, HRESULT, HRESULT, DWORD,
                                                                      OPCHANDLE*, VARIANT*, WORD*, FILETIME*, HRESULT*);

    static HRESULT HandleError(OPCHANDLE h) { return h == 0 ? OPC_E_INVALIDHANDLE : S_OK; }
    // A different rule from the synchronous Read's on purpose of telling them apart is not needed
    // by callers, but tests must use the right one: handle 7 comes back as 70 in a callback.
    static OPCHANDLE ClientHandleOf(OPCHANDLE h) { return h * 10; }
    // Not a real time but the handle and its complement, so both halves can be checked: handle 5
    // gives low 5 and high 0xFFFFFFFA.
    static FILETIME StampOf(OPCHANDLE h) { return FILETIME{h, ~h}; }
    // The mask keeps the position within the low six bits, so the upper two stay set. Position 3
    // gives 0xC3, and position 64 gives 0xC0 again.
    static WORD QualityOf(size_t i) { return static_cast<WORD>(0xC0 | (i & 0x3F)); }
    // what a written handle keeps; a handle never written reads as its own number
    TVariant ValueOf(OPCHANDLE h) const {
        // A lookup with find adds nothing to the map; the index operator would create an entry,
        // and Refresh2 would then report a handle that was only read.
        auto kept = values_.find(h);
        return kept != values_.end() ? kept->second : TVariant::I4(static_cast<LONG>(h));
    }
    // true when some handle failed
    bool Keep(DWORD count, const OPCHANDLE* handles, const VARIANT* values, HRESULT* errors) {
        bool failed = false;
        for (DWORD i = 0; i < count; ++i) {
            errors[i] = HandleError(handles[i]);
            failed = failed || handles[i] == 0;
            if (handles[i] != 0) values_[handles[i]] = TVariant(values[i]);
        }
        return failed;
    }

    // Serves OnReadComplete and OnDataChange alike, since both have the same parameters; the
    // caller picks one by member pointer.
    void Deliver(IOPCDataCallback& sink, DWORD transaction, const std::vector<OPCHANDLE>& handles, TDelivery call,
                 HRESULT masterQuality = S_OK) {
        const size_t n = handles.size();
        std::vector<OPCHANDLE> clients(n);
        std::vector<TVariant> values(n);
        std::vector<VARIANT> raw(n);
        std::vector<WORD> qualities(n);
        std::vector<FILETIME> stamps(n);
        std::vector<HRESULT> errors(n);
        for (size_t i = 0; i < n; ++i) {
            clients[i] = ClientHandleOf(handles[i]);
            values[i] = ValueOf(handles[i]);
            // A plain bitwise copy that borrows its content from values. The interface needs a
            // contiguous VARIANT array, but only values may free the content, so it has to live
            // until the call returns.
            raw[i] = values[i].get();
            qualities[i] = QualityOf(i);
            stamps[i] = StampOf(handles[i]);
            errors[i] = HandleError(handles[i]);
        }
        (sink.*call)(transaction, OPC_PROBE_SERVER_GROUP, masterQuality, S_OK, static_cast<DWORD>(n), clients.data(),
                     raw.data(), qualities.data(), stamps.data(), errors.data());
    }

    HRESULT ItemResults(DWORD count, const OPCITEMDEF* defs, BOOL withBlobs, OPCITEMRESULT** ppResults,
                        HRESULT** ppErrors, const char* method) {
        try {
            *ppResults = nullptr;
            *ppErrors = nullptr;
            TTaskMem<OPCITEMRESULT> results = TTaskMem<OPCITEMRESULT>::Alloc(count);
            TTaskMem<HRESULT> errors = TTaskMem<HRESULT>::Alloc(count);
            // The result structures hold plain pointers, so the blobs are owned here until all are
            // made; if a later allocation throws, the earlier ones are freed with this vector.
            std::vector<TTaskMem<BYTE>> blobs;
            bool failed = false;
            for (DWORD i = 0; i < count; ++i) {
                const OPCITEMDEF& def = defs[i];
                OPCITEMRESULT& r = results[i];
                // A null id or path counts as an empty one, so both are reported in the same way.
                const std::wstring id = def.szItemID ? def.szItemID : L"";
                const std::wstring path = def.szAccessPath ? def.szAccessPath : L"";
                errors[i] = id.empty() ? OPC_E_INVALIDITEMID : S_OK;
                failed = failed || id.empty();
                r.hServer = ServerHandleOf(def.hClient);
                r.vtCanonicalDataType = def.vtRequestedDataType;
                r.wReserved = static_cast<WORD>(path.size());
                // The id's length and the active flag share this field: an active item named "abc"
                // gives 0x10003, an inactive one 3. The path's length goes into wReserved in the
                // same spirit.
                r.dwAccessRights = static_cast<DWORD>(id.size()) + (def.bActive ? 0x10000u : 0u);
                if (withBlobs && def.dwBlobSize > 0) {
                    // the blob comes back reversed
                    blobs.push_back(TTaskMem<BYTE>::Alloc(def.dwBlobSize));
                    // The bytes 1, 2, 3 come back as 3, 2, 1, which shows that the blob was really
                    // read and not just handed back.
                    for (DWORD b = 0; b < def.dwBlobSize; ++b) blobs.back()[b] = def.pBlob[def.dwBlobSize - 1 - b];
                    r.dwBlobSize = def.dwBlobSize;
                    r.pBlob = blobs.back().get();
                }
            }
            for (TTaskMem<BYTE>& blob : blobs) static_cast<void>(blob.Detach());  // the results own them now
            *ppResults = results.Detach();
            *ppErrors = errors.Detach();
            return failed ? S_FALSE : S_OK;
        } catch (...) {
            return ComBoundaryResult(method);
        }
    }

    // Starts at 0, so the first smart pointer around a new group brings it to 1. TProbeServer
    // starts at 1 instead and has to be attached.
    ULONG refs_ = 0;
    std::wstring name_;
    BOOL enabled_ = TRUE;
    std::vector<TProbeItem> items_;
    // Sorted by handle, which gives Refresh2 its predictable order.
    std::map<OPCHANDLE, TVariant> values_;
    TComPtr<IOPCDataCallback> callback_;
    TComPtr<IAdviseSink> adviseSinks_[kAdviseSlots];
};

}  // namespace

HRESULT CreateProbeGroup(const std::wstring& name, REFIID riid, void** ppv) {
    try {
        // The local pointer holds the group while its interface is asked for. On success the
        // caller's reference remains when this one goes; for an unknown riid the count falls to 0
        // and the group deletes itself.
        TComPtr<IOPCGroupStateMgt> group(new TProbeGroup(name));
        return group->QueryInterface(riid, ppv);
    } catch (...) {
        return ComBoundaryResult("CreateProbeGroup");
    }
}

HRESULT CreateProbeStrings(std::vector<std::wstring> texts, IEnumString** ppEnum) {
    try {
        // The local reference is handed over as it is, without a QueryInterface, so the caller
        // receives exactly one to release.
        TComPtr<IEnumString> strings(new TProbeStrings(std::move(texts)));
        *ppEnum = strings.Detach();
        return S_OK;
    } catch (...) {
        return ComBoundaryResult("CreateProbeStrings");
    }
}
