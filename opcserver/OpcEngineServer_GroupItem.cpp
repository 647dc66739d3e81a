/*
 * Ties each client item, with its own handle, requested type and value cache, to a shared server
 * item. The constructors attach the item and Leave detaches it, after a failed construction as
 * well as at destruction. Device reads and PushUpdate fill the cache, and ConvertToRequested works
 * on copies on their way out, so the cache itself is not converted by a read. The cache is guarded
 * by CacheLock, while the device reads here run outside that lock. TGroupItemList owns the items
 * and pairs a list, for order, with a map, for lookup by handle; both must change together.
 */
#include "opcserver/OpcEngineServer_GroupItem.h"

#include "opcserver/OpcEngineServer_Group.h"
#include "opcserver/OpcEngineServer_ItemDef.h"
#include "opcserver/OpcEngineServer_ServerItems.h"
#include "opcserver/OpcEngineServer_Tick.h"
#include "opcserver/core/OpcEngineVarUtils.h"
#include "platform/win/task_mem.h"
#include "platform/win/text.h"

namespace opcserver {

namespace {

// hServer values are counted, never reused while the program runs: a stale handle names no newer item.
OPCHANDLE NewItemIdentity() {
    static OPCHANDLE last = 0;
    // The first item gets 1, and a counter that wraps to 0 steps on to 1, so 0 is never handed out
    // as a handle.
    if (++last == 0) ++last;
    return last;
}

FILETIME Now() {
    FILETIME time;
    ItemServer().GetCurrentTimestamp(time);
    return time;
}

}  // namespace

TGroupItemImpl::TGroupItemImpl(TGroupImpl& group, const OPCITEMDEF& def, OPCITEMRESULT& result)
    : Identity(NewItemIdentity()), OwnerGroup(&group) {
    result = OPCITEMRESULT{};
    try {
        std::string itemId = ItemIdFromDef(def);
        // From here on the server item knows this object as a user, so every later failure has to
        // pass through Leave.
        ItemRef = &ItemServer().ServerItems().AddUser(*this, itemId);
        ClientHandle = def.hClient;
        CheckRequestedType(def.vtRequestedDataType);
        RequestedType = def.vtRequestedDataType;
        // Needs ItemRef, since activation checks the access rights and reads the device; an active
        // item therefore starts with a filled cache.
        SetItemActive(def.bActive != FALSE);
        result.hServer = Identity;
        result.vtCanonicalDataType = ItemRef->CanonicalType;
        result.dwAccessRights = ItemRef->AccessRights;
        NotifyItemServer(ncItemAdded, static_cast<TGroupItemInfo*>(this));
        // Set only after the notification returned: if it throws, Leave sends no removal for an
        // item that was not announced.
        Announced = true;
    } catch (...) {
        result = OPCITEMRESULT{};
        // A constructor that throws gets no destructor call, so the detaching is done by hand.
        Leave();
        throw;
    }
}

TGroupItemImpl::TGroupItemImpl(TGroupImpl& group, const TGroupItemImpl& source)
    : Identity(NewItemIdentity()), OwnerGroup(&group) {
    ClientHandle = source.ClientHandle;
    RequestedType = source.RequestedType;
    ItemRef = source.ItemRef;
    ItemRef->AttachUser(*this);
    try {
        // The source's cache is not copied: an active clone reads the device itself, an inactive
        // one starts with an empty cache.
        SetItemActive(source.Active);
    } catch (...) {
        Leave();
        throw;
    }
}

TGroupItemImpl::~TGroupItemImpl() { Leave(); }

void TGroupItemImpl::Leave() noexcept {
    if (Announced) {
        Announced = false;
        // Sent while ItemRef is still set, because a listener may call ServerItem(), which
        // dereferences it.
        NotifyItemServer(ncItemRemoved, static_cast<TGroupItemInfo*>(this));
    }
    if (TServerItem* item = ItemRef) {
        // Cleared first, so a second Leave finds nothing to do.
        ItemRef = nullptr;
        try {
            item->RemoveUser(*this);
        } catch (...) {
        }
    }
}

platform::TCriticalSection& TGroupItemImpl::CacheLock() const { return ItemServer().ServerItems().UsersLock; }

DATE TGroupItemImpl::CachedTime() const {
    FILETIME time;
    {
        platform::TCsGuard guard(CacheLock());
        time = LastTimestamp;
    }
    // a FILETIME counts 100 ns from 1601-01-01, a DATE days from 1899-12-30
    ULONGLONG ticks = (static_cast<ULONGLONG>(time.dwHighDateTime) << 32) | time.dwLowDateTime;
    // 864000000000 is the number of 100 ns ticks in a day and 109205 the days between the two
    // epochs. Noon on 2000-01-01 is 145731.5 days after 1601-01-01, which gives the DATE 36526.5.
    return static_cast<double>(ticks) / 864000000000.0 - 109205.0;
}

platform::TVariant TGroupItemImpl::CachedValue() const {
    platform::TCsGuard guard(CacheLock());
    platform::TVariant copy;
    HRESULT hr = VariantCopy(copy.out(), const_cast<VARIANT*>(&LastValue.get()));
    if (FAILED(hr)) throw EOpcError(hr);
    return copy;
}

void TGroupItemImpl::SetItemActive(bool active) {
    // Setting the state it already has costs no device read and does not mark the item pending
    // again.
    if (active == Active) return;
    // the read right is tested before the state changes, so a refused item stays as it was
    if (active && !(ItemRef->AccessRights & kAccessReadable)) throw EOpcError(OPC_E_BADRIGHTS);
    Active = active;
    if (active) RefreshFromDevice();
}

void TGroupItemImpl::RefreshFromDevice() {
    platform::TVariant value;
    WORD quality = 0;
    ItemRef->ReadValue(value, quality);
    const FILETIME time = Now();
    platform::TCsGuard guard(CacheLock());
    // The swap leaves the old value in the local variable, which is freed after the guard has
    // released the lock.
    LastValue.swap(value);
    LastQuality = quality;
    LastTimestamp = time;
    // Set without comparing values, so the next tick has the item to report even when the device
    // returned what was cached before.
    Pending = true;
}

bool TGroupItemImpl::PushUpdate(const VARIANT& value, WORD quality) {
    // the pushing thread holds the cache lock for the whole push: the cache and Pending change together
    try {
        if (!UpdateIfChanged(*this, value, quality)) return false;
    } catch (const EOpcError&) {
        return false;  // the next push brings the value again
    }
    Pending = true;
    return true;
}

void TGroupItemImpl::ReadFromCache(platform::TVariant& value, WORD& quality, FILETIME& time) const {
    {
        platform::TCsGuard guard(CacheLock());
        // Only the copy is made under the lock; the conversion below can then fail or take its
        // time without holding up a push.
        value = LastValue;
        quality = LastQuality;
        time = LastTimestamp;
    }
    ConvertToRequested(value);
}

void TGroupItemImpl::ReadFromDevice(platform::TVariant& value, WORD& quality, FILETIME& time) {
    ItemRef->ReadValue(value, quality);
    // The cache takes this unconverted copy, since value itself is changed to the requested type
    // below. Pending stays as it was, unlike in RefreshFromDevice.
    platform::TVariant copy(value);
    time = Now();
    {
        platform::TCsGuard guard(CacheLock());
        LastValue.swap(copy);
        LastQuality = quality;
        LastTimestamp = time;
    }
    ConvertToRequested(value);
}

void TGroupItemImpl::ConvertToRequested(platform::TVariant& value) const {
    // VT_EMPTY asks for the canonical type, so nothing is converted. With canonical VT_I4 and
    // requested VT_R8, a value of 5 leaves as 5.0.
    if (RequestedType == VT_EMPTY || RequestedType == ItemRef->CanonicalType) return;
    HRESULT hr =
        VariantChangeType(const_cast<VARIANT*>(&value.get()), const_cast<VARIANT*>(&value.get()), 0, RequestedType);
    if (FAILED(hr)) throw EOpcError(hr);
}

IEUInfo* TGroupItemImpl::GetUnitsInfo() const { return ItemRef->UnitsInfo; }

void TGroupItemImpl::FillItemAttributes(OPCITEMATTRIBUTES& record) const {
    record = OPCITEMATTRIBUTES{};
    platform::TTaskString accessPath = platform::TaskWideString(L"");
    // Both strings are made before the record takes either, so a throw here leaves the record
    // zeroed and the string owners free what they hold.
    platform::TTaskString itemId = platform::TaskWideString(platform::WideFromAnsi(ItemRef->ItemId).c_str());
    record.bActive = Active ? TRUE : FALSE;
    record.hClient = ClientHandle;
    record.hServer = Identity;
    record.dwAccessRights = ItemRef->AccessRights;
    record.vtRequestedDataType = RequestedType;
    record.vtCanonicalDataType = ItemRef->CanonicalType;
    // the engine's units information is opaque here: no item server of this program hands one out
    record.dwEUType = OPC_NOENUM;
    VariantInit(&record.vEUInfo);
    record.szAccessPath = accessPath.Detach();
    record.szItemID = itemId.Detach();
}

void TGroupItemList::Append(std::unique_ptr<TGroupItemImpl> item) {
    OPCHANDLE handle = item->Identity;
    // Iterators of a std::list stay valid while other elements come and go, which is what lets the
    // map store them.
    auto position = items_.insert(items_.end(), std::move(item));
    try {
        byHandle_.emplace(handle, position);
    } catch (...) {
        // Without this the list would own an item that no handle finds.
        items_.erase(position);
        throw;
    }
}

TGroupItemImpl* TGroupItemList::Find(OPCHANDLE handle) const {
    auto it = byHandle_.find(handle);
    return it == byHandle_.end() ? nullptr : it->second->get();
}

bool TGroupItemList::Remove(OPCHANDLE handle) {
    auto it = byHandle_.find(handle);
    if (it == byHandle_.end()) return false;
    // Copied out first, because erasing the map entry destroys the stored iterator.
    TItems::iterator position = it->second;
    byHandle_.erase(it);
    // out of the list before it goes, so that its notification sees the group without it
    std::unique_ptr<TGroupItemImpl> item = std::move(*position);
    items_.erase(position);
    return true;
}

void TGroupItemList::Clear() noexcept {
    while (!items_.empty()) {
        // The handle is read from the item, so the map entry has to go before the item is moved
        // out. The item dies at the end of each pass, when neither container holds it.
        byHandle_.erase(items_.back()->Identity);
        std::unique_ptr<TGroupItemImpl> item = std::move(items_.back());
        items_.pop_back();
    }
}

TGroupItemImpl& TGroupItemList::At(size_t index) const {
    // A negative index cast to size_t by the caller becomes huge and ends here too. A valid one is
    // reached by walking the list, in linear time.
    if (index >= items_.size()) throw std::out_of_range("no group item at index " + std::to_string(index));
    auto it = items_.begin();
    std::advance(it, index);
    return **it;
}

}  // namespace opcserver
