#pragma once
// An item of a client's group: its client handle, requested type, active state and value cache, tied to the shared
// server item of its item id.
#include <windows.h>

#include <list>
#include <memory>
#include <unordered_map>

#include "OpcEngineDa.h"
#include "opcserver/OpcEngineServer.h"
#include "platform/win/critical_section.h"
#include "platform/win/variant.h"

namespace opcserver {

class TGroupImpl;
class TServerItem;

// A group item as the item server sees it in its notifications.
class TGroupItemInfo {
public:
    TGroupItemInfo(const TGroupItemInfo&) = delete;
    TGroupItemInfo& operator=(const TGroupItemInfo&) = delete;

    virtual TServerItem& ServerItem() const = 0;
    virtual TGroupImpl& Group() const = 0;
    virtual DATE CachedTime() const = 0;  // still UTC
    virtual platform::TVariant CachedValue() const = 0;

    bool Active = false;
    VARTYPE RequestedType = VT_EMPTY;  // VT_EMPTY: the canonical type
    OPCHANDLE ClientHandle = 0;

protected:
    TGroupItemInfo() = default;
    virtual ~TGroupItemInfo() = default;
};

class TGroupItemImpl : public TGroupItemInfo {
public:
    // For AddItems: fills result; raises the entry's error and then leaves nothing behind.
    TGroupItemImpl(TGroupImpl& group, const OPCITEMDEF& def, OPCITEMRESULT& result);
    // For CloneGroup: same server item, client handle, requested type and active state; not announced.
    TGroupItemImpl(TGroupImpl& group, const TGroupItemImpl& source);
    ~TGroupItemImpl() override;

    TServerItem& ServerItem() const override { return *ItemRef; }
    TGroupImpl& Group() const override { return *OwnerGroup; }
    DATE CachedTime() const override;
    // EOpcError with the copy's HRESULT when the value cannot be copied, never an empty value in its place.
    platform::TVariant CachedValue() const override;

    // Becoming active reads the item into the cache for the next tick; OPC_E_BADRIGHTS without the read right.
    void SetItemActive(bool active);
    // The cache := the item server's value now, reported at the next tick.
    void RefreshFromDevice();
    // A subscribed item's value from the item server's thread; true when it changed the cache.
    bool PushUpdate(const VARIANT& value, WORD quality);
    // The cache in the requested type; the conversion's HRESULT as EOpcError, with quality and time already set.
    void ReadFromCache(platform::TVariant& value, WORD& quality, FILETIME& time) const;
    // The item server's value now into the cache, without a change test, and out in the requested type.
    void ReadFromDevice(platform::TVariant& value, WORD& quality, FILETIME& time);
    IEUInfo* GetUnitsInfo() const;
    // Guards the cache and Pending against a push from the item server's thread: the server item table's users
    // lock, which every push holds from start to end.
    platform::TCriticalSection& CacheLock() const;
    // The record for IEnumOPCItemAttributes; its strings belong to the client with the array.
    void FillItemAttributes(OPCITEMATTRIBUTES& record) const;

    const OPCHANDLE Identity;  // the client's hServer: a counter, not the item's address
    TGroupImpl* const OwnerGroup;
    TServerItem* ItemRef = nullptr;
    bool Pending = false;
    platform::TVariant LastValue;
    FILETIME LastTimestamp{};
    WORD LastQuality = 0;
    bool Announced = false;

private:
    void Leave() noexcept;
    void ConvertToRequested(platform::TVariant& value) const;
};

// A group's items in the order they were added, found by hServer in constant time; owns them.
class TGroupItemList {
public:
    using TItems = std::list<std::unique_ptr<TGroupItemImpl>>;

    TGroupItemList() = default;
    TGroupItemList(const TGroupItemList&) = delete;
    TGroupItemList& operator=(const TGroupItemList&) = delete;
    ~TGroupItemList() { Clear(); }

    void Append(std::unique_ptr<TGroupItemImpl> item);
    TGroupItemImpl* Find(OPCHANDLE handle) const;
    // Destroys the item; false when no item of the list has the handle.
    bool Remove(OPCHANDLE handle);
    // Destroys every item, from the last to the first.
    void Clear() noexcept;
    size_t Count() const { return items_.size(); }
    TGroupItemImpl& At(size_t index) const;
    const TItems& Items() const { return items_; }

private:
    TItems items_;
    std::unordered_map<OPCHANDLE, TItems::iterator> byHandle_;
};

}  // namespace opcserver
