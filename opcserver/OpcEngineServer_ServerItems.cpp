/*
 * Keeps one shared object per item id in use and passes values pushed by the item server on to the
 * group items using it. TServerItemList::AddUser finds or makes the shared item; making one
 * resolves the id, reads it once for its type and subscribes with a callback that ends in
 * ValuePushed. RemoveUser deletes the item when its last user leaves, and the destructor takes the
 * entry out of the table. The list's two locks serve its items together: one guards the table, the
 * other the user lists.
 */
#include "opcserver/OpcEngineServer_ServerItems.h"

#include "OpcEngineDa.h"
#include "opcserver/OpcEngineServer_GroupItem.h"

namespace opcserver {

// The match is exact: VT_R4 passes, while VT_R4 | VT_ARRAY, VT_BOOL and VT_DATE do not.
bool IsDeadbandType(VARTYPE type) {
    switch (type) {
    case VT_I2:
    case VT_I4:
    case VT_R4:
    case VT_R8:
    case VT_CY:
    case VT_I1:
    case VT_UI1:
    case VT_UI2:
    case VT_UI4:
    case VT_INT:
    case VT_UINT: return true;
    default: return false;
    }
}

TServerItemRef::TServerItemRef(const std::string& itemId) : ItemId(itemId) {
    TOpcItemServer& itemServer = ItemServer();
    std::string extra;
    TAccessRights rights = kAccessReadable | kAccessWriteable;
    ItemHandle = static_cast<LONG>(itemServer.ResolveItemIdEx(ItemId, extra, rights, UnitsInfo, ItemProps));
    AccessRights = WidenAccessRights(rights);
    try {
        // Only the type of this first read is kept; its value and quality are dropped.
        WORD quality = OPC_QUALITY_GOOD;
        platform::TVariant value;
        itemServer.ReadItemValue(static_cast<DWORD>(ItemHandle), quality, value);
        CanonicalType = value.vt();
        DeadbandEligible = !(CanonicalType & VT_ARRAY) && IsDeadbandType(CanonicalType);
    } catch (...) {
        // no destructor runs for a constructor that throws: the resolved handle goes back here
        if (ItemHandle != -1) itemServer.ReleaseItemHandle(static_cast<DWORD>(ItemHandle));
        throw;
    }
}

TServerItemRef::~TServerItemRef() {
    if (ItemHandle == -1) return;
    // An exception leaving a destructor would end the program, so a failed release is swallowed.
    try {
        ItemServer().ReleaseItemHandle(static_cast<DWORD>(ItemHandle));
    } catch (...) {
    }
}

void TServerItemRef::ReadValue(platform::TVariant& value, WORD& quality) const {
    if (!(AccessRights & kAccessReadable)) throw EOpcError(OPC_E_BADRIGHTS);
    // The read fills a local variant that is swapped in last, so value keeps its old content if
    // the item server raises; quality is already overwritten by then.
    quality = OPC_QUALITY_GOOD;
    platform::TVariant fresh;
    ItemServer().ReadItemValue(static_cast<DWORD>(ItemHandle), quality, fresh);
    value.swap(fresh);
}

void TServerItemRef::WriteValue(const VARIANT& value) const {
    if (!(AccessRights & kAccessWriteable)) throw EOpcError(OPC_E_BADRIGHTS);
    // an empty value converts to a zero of any number type: a value the client never wrote must not reach a device
    if (V_VT(&value) == VT_EMPTY) throw EOpcError(OPC_E_BADTYPE);
    if (V_VT(&value) == CanonicalType) {
        ItemServer().WriteItemValue(static_cast<DWORD>(ItemHandle), value);
        return;
    }
    platform::TVariant converted;
    // With a canonical VT_I2, a VT_R8 of 3.0 goes out as 3, while 70000.0 overflows and ends as
    // OPC_E_BADTYPE. Lack of memory keeps its own code, since the client's type is not to blame.
    HRESULT hr = VariantChangeType(converted.out(), const_cast<VARIANT*>(&value), 0, CanonicalType);
    if (hr == E_OUTOFMEMORY) throw EOpcError(hr);
    if (FAILED(hr)) throw EOpcError(OPC_E_BADTYPE);
    ItemServer().WriteItemValue(static_cast<DWORD>(ItemHandle), converted.get());
}

// If the subscription raises, this class's destructor does not run but the base's does, and that
// gives the handle back.
TServerItem::TServerItem(const std::string& itemId, TServerItemList& owner, TGroupItemImpl& firstUser)
    : TServerItemRef(itemId), OwnerList(&owner) {
    AttachUser(firstUser);
    // a refused subscription leaves no entry: the table enters the item only after this
    Subscribed = ItemServer().SubscribeItem(static_cast<DWORD>(ItemHandle),
                                            [this](const VARIANT& v, WORD q) { ValuePushed(v, q); });
}

TServerItem::~TServerItem() {
    try {
        if (Subscribed) ItemServer().UnsubscribeItem(static_cast<DWORD>(ItemHandle));
    } catch (...) {
    }
    // ItemId is a base member, so it is still alive here; the base destructor releases the handle
    // afterwards, once the subscription is gone.
    if (OwnerList) OwnerList->RemoveServerItem(ItemId);
}

void TServerItem::AttachUser(TGroupItemImpl& user) {
    platform::TCsGuard guard(OwnerList->UsersLock);
    if (userPositions_.count(&user)) return;
    // List iterators survive the removal of other elements, so RemoveUser can erase by the stored
    // position without a search.
    userPositions_.emplace(&user, Users.insert(Users.end(), &user));
}

void TServerItem::RemoveUser(TGroupItemImpl& user) {
    size_t left;
    {
        platform::TCsGuard guard(OwnerList->UsersLock);
        auto it = userPositions_.find(&user);
        if (it != userPositions_.end()) {
            Users.erase(it->second);
            userPositions_.erase(it);
        }
        left = Users.size();
    }
    // the users lock is left first: the destruction takes the list lock
    if (left == 0) delete this;
}

size_t TServerItem::UserCount() {
    platform::TCsGuard guard(OwnerList->UsersLock);
    return Users.size();
}

void TServerItem::DropUsers() {
    platform::TCsGuard guard(OwnerList->UsersLock);
    for (TGroupItemImpl* user : Users) user->ItemRef = nullptr;
    Users.clear();
    userPositions_.clear();
}

void TServerItem::ValuePushed(const VARIANT& value, WORD quality) {
    // a group item leaves Users under the same lock before it goes, so no push reaches a destroyed one
    platform::TCsGuard guard(OwnerList->UsersLock);
    for (TGroupItemImpl* user : Users) user->PushUpdate(value, quality);
}

TServerItemList::~TServerItemList() {
    platform::TCsGuard guard(ListLock);
    // each destruction drops its own entry
    while (!ItemsById.empty()) {
        TServerItem* item = ItemsById.begin()->second;
        item->DropUsers();
        delete item;
    }
}

TServerItem& TServerItemList::AddUser(TGroupItemImpl& user, const std::string& itemId) {
    // Held from lookup to insertion, so two threads asking for the same new id cannot both make an
    // item.
    platform::TCsGuard guard(ListLock);
    auto it = ItemsById.find(itemId);
    if (it != ItemsById.end()) {
        it->second->AttachUser(user);
        return *it->second;
    }
    auto* item = new TServerItem(itemId, *this, user);
    try {
        ItemsById.emplace(itemId, item);
    } catch (...) {
        // Without an owner the destructor skips RemoveServerItem, as no entry was made; it still
        // unsubscribes and releases the handle.
        item->OwnerList = nullptr;
        delete item;
        throw;
    }
    return *item;
}

// A shared item returned here gains no user, so the result does not keep it alive once its last
// group item leaves.
TServerItemRefOwner TServerItemList::FindOrCreateRef(const std::string& itemId) {
    platform::TCsGuard guard(ListLock);
    auto it = ItemsById.find(itemId);
    if (it != ItemsById.end()) return TServerItemRefOwner(it->second);
    return TServerItemRefOwner(new TServerItemRef(itemId));
}

void TServerItemList::RemoveServerItem(const std::string& itemId) {
    platform::TCsGuard guard(ListLock);
    ItemsById.erase(itemId);
}

size_t TServerItemList::Count() {
    platform::TCsGuard guard(ListLock);
    return ItemsById.size();
}

}  // namespace opcserver
