// The group's update tick: which items are reported, the change test with its deadband, and OnDataChange.
#include "opcserver/OpcEngineServer_Tick.h"

#include <cstring>
#include <exception>

#include "opcserver/OpcEngineServer_EUInfo.h"
#include "opcserver/OpcEngineServer_Group.h"
#include "opcserver/OpcEngineServer_ServerImpl.h"
#include "opcserver/OpcEngineServer_ServerItems.h"
#include "opcserver/OpcEngineServer_Task1.h"

namespace opcserver {

namespace {

bool ArraysEqual(VARTYPE type, SAFEARRAY* a, SAFEARRAY* b) {
    if (!a || !b) return a == b;
    if (SafeArrayGetDim(a) != 1 || SafeArrayGetDim(b) != 1) return false;
    ULONG count = a->rgsabound[0].cElements;
    if (count != b->rgsabound[0].cElements || a->cbElements != b->cbElements) return false;
    if (FAILED(SafeArrayLock(a))) return false;
    if (FAILED(SafeArrayLock(b))) {
        SafeArrayUnlock(a);
        return false;
    }
    bool equal = true;
    if (type == (VT_ARRAY | VT_BSTR)) {
        auto* sa = static_cast<BSTR*>(a->pvData);
        auto* sb = static_cast<BSTR*>(b->pvData);
        for (ULONG i = 0; i < count && equal; ++i) {
            UINT length = SysStringLen(sa[i]);
            equal = length == SysStringLen(sb[i]) &&
                    (length == 0 || std::memcmp(sa[i], sb[i], length * sizeof(OLECHAR)) == 0);
        }
    } else {
        equal = std::memcmp(a->pvData, b->pvData, static_cast<size_t>(count) * a->cbElements) == 0;
    }
    SafeArrayUnlock(b);
    SafeArrayUnlock(a);
    return equal;
}

// What SafeArrayGetElement writes for one element of the types a limit converts from; 0 for any other type.
ULONG LimitElementSize(VARTYPE type) {
    switch (type) {
    case VT_I1:
    case VT_UI1: return 1;
    case VT_I2:
    case VT_UI2:
    case VT_BOOL: return 2;
    case VT_I4:
    case VT_UI4:
    case VT_INT:
    case VT_UINT:
    case VT_R4: return 4;
    case VT_I8:
    case VT_UI8:
    case VT_R8:
    case VT_CY:
    case VT_DATE: return 8;
    case VT_BSTR: return sizeof(BSTR);
    case VT_DECIMAL: return sizeof(DECIMAL);
    case VT_VARIANT: return sizeof(VARIANT);
    default: return 0;
    }
}

// One element of the range into storage of its own size. The array's own element type and size decide how much
// SafeArrayGetElement writes, so both must be those the VARIANT names.
HRESULT LimitElement(SAFEARRAY* range, VARTYPE type, LONG index, VARIANT& element) {
    VARTYPE held = VT_EMPTY;
    if (FAILED(SafeArrayGetVartype(range, &held)) || held != type) return DISP_E_TYPEMISMATCH;
    const ULONG size = LimitElementSize(type);
    if (size == 0 || SafeArrayGetElemsize(range) != size) return DISP_E_BADVARTYPE;
    if (type == VT_VARIANT) return SafeArrayGetElement(range, &index, &element);
    if (type == VT_DECIMAL) {
        // a DECIMAL fills the whole VARIANT, its first word where the type goes
        DECIMAL limit;
        HRESULT hr = SafeArrayGetElement(range, &index, &limit);
        if (FAILED(hr)) return hr;
        V_DECIMAL(&element) = limit;
        V_VT(&element) = VT_DECIMAL;
        return hr;
    }
    // at most 8 bytes: the VARIANT's data part; the type is set once there is a value to clear
    HRESULT hr = SafeArrayGetElement(range, &index, &V_UI1(&element));
    if (SUCCEEDED(hr)) V_VT(&element) = type;
    return hr;
}

// The item's range as low and high; both 0 when it cannot be read or converted.
void UnitsRange(IEUInfo& units, double& low, double& high) {
    low = high = 0;
    try {
        platform::TVariant info;
        units.GetEUInfo(info);
        if (!(info.vt() & VT_ARRAY) || (info.vt() & VT_BYREF)) return;
        SAFEARRAY* range = V_ARRAY(&info.get());
        LONG first = 0;
        if (!range || SafeArrayGetDim(range) != 1 || FAILED(SafeArrayGetLBound(range, 1, &first))) return;
        const VARTYPE type = info.vt() & VT_TYPEMASK;
        double limits[2];
        for (LONG i = 0; i < 2; ++i) {
            platform::TVariant element;
            VARIANT* v = element.out();
            HRESULT hr = LimitElement(range, type, first + i, *v);
            if (SUCCEEDED(hr)) hr = VariantChangeType(v, v, 0, VT_R8);
            if (FAILED(hr)) return;
            limits[i] = V_R8(v);
        }
        low = limits[0];
        high = limits[1];
    } catch (const EOpcError&) {
    }
}

// |a - b| as a floating number; false when the variant arithmetic refuses the pair.
bool Distance(const VARIANT& a, const VARIANT& b, double& diff) {
    platform::TVariant difference, absolute, number;
    if (FAILED(VarSub(const_cast<VARIANT*>(&a), const_cast<VARIANT*>(&b), difference.out()))) return false;
    if (FAILED(VarAbs(const_cast<VARIANT*>(&difference.get()), absolute.out()))) return false;
    if (FAILED(VariantChangeType(number.out(), const_cast<VARIANT*>(&absolute.get()), 0, VT_R8))) return false;
    diff = V_R8(&number.get());
    return true;
}

FILETIME Now() {
    FILETIME time;
    ItemServer().GetCurrentTimestamp(time);
    return time;
}

// Owns the VARIANTs of one delivery.
struct TValueArray {
    explicit TValueArray(size_t n) : Values(n) {
        for (VARIANT& v : Values) VariantInit(&v);
    }
    ~TValueArray() {
        for (VARIANT& v : Values) VariantClear(&v);
    }
    TValueArray(const TValueArray&) = delete;
    TValueArray& operator=(const TValueArray&) = delete;
    std::vector<VARIANT> Values;
};

// Keeps the group from being destroyed while a delivery's call is out, and a nested tick out of it.
class TDeliveryGuard {
public:
    explicit TDeliveryGuard(TGroupImpl& group) : group_(group) {
        group_.AddRef();
        ++group_.Delivering;
    }
    ~TDeliveryGuard() {
        --group_.Delivering;
        group_.Release();  // a group removed meanwhile goes here
    }
    TDeliveryGuard(const TDeliveryGuard&) = delete;
    TDeliveryGuard& operator=(const TDeliveryGuard&) = delete;

private:
    TGroupImpl& group_;
};

}  // namespace

bool VariantsEqual(const VARIANT& a, const VARIANT& b) {
    if (V_VT(&a) != V_VT(&b)) return false;
    if (V_VT(&a) & VT_ARRAY) {
        if (V_VT(&a) & VT_BYREF) return false;
        return ArraysEqual(V_VT(&a), V_ARRAY(&a), V_ARRAY(&b));
    }
    if (V_VT(&a) == VT_EMPTY || V_VT(&a) == VT_NULL) return true;
    // a type the automation library cannot compare counts as changed: reported at every tick, never stopping it
    return VarCmp(const_cast<VARIANT*>(&a), const_cast<VARIANT*>(&b), LOCALE_USER_DEFAULT, 0) ==
           static_cast<HRESULT>(VARCMP_EQ);
}

bool ValueChanged(TGroupItemImpl& item, const VARIANT& value) {
    IEUInfo* units = item.GetUnitsInfo();
    if (units && item.ItemRef->DeadbandEligible && units->GetEUType() == kEUTypeAnalog) {
        double low, high, diff;
        UnitsRange(*units, low, high);
        long double band = static_cast<long double>(item.OwnerGroup->PercentDeadband) / 100.0L *
                           (static_cast<long double>(high) - static_cast<long double>(low));
        if (!Distance(item.LastValue.get(), value, diff)) return true;
        if (band >= diff) {
            item.LastTimestamp = Now();
            return false;
        }
        return true;
    }
    return !VariantsEqual(item.LastValue.get(), value);
}

bool UpdateIfChanged(TGroupItemImpl& item, const VARIANT& value, WORD quality) {
    if (quality == item.LastQuality && !ValueChanged(item, value)) return false;
    // a value that cannot be copied leaves the cache as it was, never empty
    platform::TVariant copy;
    HRESULT hr = VariantCopy(copy.out(), const_cast<VARIANT*>(&value));
    if (FAILED(hr)) throw EOpcError(hr);
    item.LastValue.swap(copy);
    item.LastQuality = quality;
    item.LastTimestamp = Now();
    ItemServer().ItemValueChanged(item);
    return true;
}

bool NeedsUpdate(TGroupItemImpl& item) {
    if (!item.Active) return false;
    {
        // a push sets Pending after its value, under this lock: the tick takes both or neither
        platform::TCsGuard guard(item.CacheLock());
        if (item.Pending) {
            item.Pending = false;
            return true;
        }
    }
    auto* shared = static_cast<TServerItem*>(item.ItemRef);
    if (shared->Subscribed) return false;
    if (!(shared->AccessRights & kAccessReadable)) return false;
    platform::TVariant value;
    WORD quality = OPC_QUALITY_GOOD;
    shared->ReadValue(value, quality);
    return UpdateIfChanged(item, value.get(), quality);
}

bool IsClientGone(HRESULT result) {
    switch (result) {
    case RPC_E_SERVER_DIED:
    case RPC_E_SERVER_DIED_DNE:
    case HRESULT_FROM_WIN32(RPC_S_SERVER_UNAVAILABLE):
    case HRESULT_FROM_WIN32(RPC_S_CALL_FAILED_DNE): return true;
    default: return false;
    }
}

bool IsSinkGone(HRESULT result) { return result == RPC_E_DISCONNECTED || result == CO_E_OBJNOTCONNECTED; }

bool CallbackLost(HRESULT result, TGroupImpl& group, DWORD kind, IOPCDataCallback* sink) {
    const bool clientGone = IsClientGone(result);
    if (!clientGone && !IsSinkGone(result)) return false;
    ItemServer().CallbackFailed(std::make_exception_ptr(EOpcError(result)), group, kind);
    if (!clientGone) {
        // the client may have connected another sink while the call was out: that one stays
        if (group.DataCallback.get() == sink) group.DropDataCallback();
    } else if (group.OwnerServer) {
        group.OwnerServer->ClientGone();
    } else {
        group.ClientGone();
    }
    return true;
}

void SendDataChange(TGroupImpl& group, DWORD source, DWORD transactionId, const std::vector<TGroupItemImpl*>& items) {
    if (!group.DataCallback || !group.Active) return;
    size_t n = items.size();
    std::vector<OPCHANDLE> clientHandles(n);
    TValueArray values(n);
    std::vector<WORD> qualities(n);
    std::vector<FILETIME> times(n);
    std::vector<HRESULT> errors(n);
    bool badQuality = false, anyError = false;
    for (size_t i = 0; i < n; ++i) {
        TGroupItemImpl& item = *items[i];
        clientHandles[i] = item.ClientHandle;
        platform::TVariant value;
        try {
            if (source == kSourceDevice)
                item.ReadFromDevice(value, qualities[i], times[i]);
            else
                item.ReadFromCache(value, qualities[i], times[i]);
        } catch (const EOpcError& e) {
            errors[i] = ErrorCodeOf(e);
        }
        values.Values[i] = value.Detach();
        if (errors[i] != S_OK) anyError = true;
        if (qualities[i] != OPC_QUALITY_GOOD) badQuality = true;
    }
    // the client may unadvise, remove the group or let go of its server object while the call is out
    platform::TComPtr<IOPCDataCallback> sink = group.DataCallback;
    TDeliveryGuard guard(group);
    HRESULT result = sink->OnDataChange(transactionId, group.ClientGroupHandle, badQuality ? S_FALSE : S_OK,
                                        anyError ? S_FALSE : S_OK, static_cast<DWORD>(n), clientHandles.data(),
                                        values.Values.data(), qualities.data(), times.data(), errors.data());
    if (CallbackLost(result, group, 0, sink.get())) return;
    FILETIME stamped;
    if (group.OwnerServer) group.OwnerServer->TouchLastUpdate(stamped);
}

void TGroupImpl::Deliver(const std::vector<TGroupItemImpl*>& changed) {
    const bool streams = DataObject.AdviseSinks(kStreamConnection) || DataObject.AdviseSinks(kStreamTimeConnection);
    // each call out may remove items or the group: the items are looked up again after it, the group is held
    std::vector<OPCHANDLE> handles;
    if (streams)
        for (TGroupItemImpl* item : changed) handles.push_back(item->Identity);
    platform::TComPtr<IUnknown> keep(Unknown());
    TickReporting(changed);
    if (DataCallback && CallbackEnabled) SendDataChange(*this, kSourceCache, 0, changed);
    // a group that its server object gave up during the call (the client let go of it, or is gone) is inert
    if (!streams || !OwnerServer) return;
    for (DWORD connection : {kStreamConnection, kStreamTimeConnection}) {
        std::vector<TGroupItemImpl*> items;
        for (OPCHANDLE handle : handles)
            if (TGroupItemImpl* item = GroupItems.Find(handle)) items.push_back(item);
        if (!items.empty()) SendStream(*this, kSourceCache, nullptr, items, connection);
    }
}

void TGroupImpl::TimerTick() {
    // a tick that arrives while this group's delivery is out would report the same changes inside it
    if (!Active || Delivering > 0) return;
    std::vector<TGroupItemImpl*> changed;
    std::exception_ptr failure;
    for (const auto& item : GroupItems.Items()) {
        try {
            if (NeedsUpdate(*item)) changed.push_back(item.get());
        } catch (...) {
            // what was collected still goes out; the items from here on are polled at the next tick
            failure = std::current_exception();
            break;
        }
    }
    if (!changed.empty()) Deliver(changed);
    if (failure) std::rethrow_exception(failure);
}

}  // namespace opcserver
