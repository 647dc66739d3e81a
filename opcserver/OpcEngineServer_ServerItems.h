#pragma once
// One shared server item per item id in use, whatever group of whatever client uses it, and temporary references
// for ids that no group uses. The only locked part of the engine: an item server may push values from its threads.
#include <windows.h>

#include <list>
#include <map>
#include <string>
#include <unordered_map>

#include "opcserver/OpcEngineServer.h"
#include "platform/win/critical_section.h"
#include "platform/win/unique_resource.h"
#include "platform/win/variant.h"

namespace opcserver {

class TGroupItemImpl;
class TServerItemList;

// Analog types a deadband can apply to.
bool IsDeadbandType(VARTYPE type);

// An item id resolved by the item server, with the type of its first value.
class TServerItemRef {
public:
    // Resolves the id and reads it once; raises what the item server raises, and then leaves nothing behind.
    explicit TServerItemRef(const std::string& itemId);
    virtual ~TServerItemRef();
    TServerItemRef(const TServerItemRef&) = delete;
    TServerItemRef& operator=(const TServerItemRef&) = delete;

    // The value from the item server; OPC_E_BADRIGHTS without the read right.
    void ReadValue(platform::TVariant& value, WORD& quality) const;
    // Hands the value to the item server in the canonical type; OPC_E_BADRIGHTS without the write right,
    // OPC_E_BADTYPE for an empty value or one that does not convert.
    void WriteValue(const VARIANT& value) const;

    const std::string ItemId;  // as written when the reference was made
    LONG ItemHandle = -1;      // the item server's handle; -1 until resolved
    DWORD AccessRights = 0;    // widened to 32 bits, as clients receive them
    VARTYPE CanonicalType = VT_EMPTY;
    IEUInfo* UnitsInfo = nullptr;          // the item server's; kept as it came back
    IItemProperties* ItemProps = nullptr;  // kept and never used
    bool DeadbandEligible = false;

private:
    friend struct TServerItemRefTraits;
    // Only the owner of a looked-up reference lets go of it: a temporary one goes, a shared one stays.
    virtual void ReleaseRef() { delete this; }
};

struct TServerItemRefTraits {
    using Type = TServerItemRef*;
    static constexpr Type Invalid() { return nullptr; }
    static void Close(Type ref) { ref->ReleaseRef(); }
};
// A reference from FindOrCreateRef, let go of when the owner goes.
using TServerItemRefOwner = platform::TUniqueResource<TServerItemRefTraits>;

// The shared server item of one item id: lives while a group item uses it.
class TServerItem : public TServerItemRef {
public:
    // Only the table makes one, under its list lock.
    TServerItem(const std::string& itemId, TServerItemList& owner, TGroupItemImpl& firstUser);
    ~TServerItem() override;

    void AttachUser(TGroupItemImpl& user);
    // Destroys this server item when no user is left.
    void RemoveUser(TGroupItemImpl& user);
    // The item server's push, from any thread: every user in the order they joined, under the users lock.
    void ValuePushed(const VARIANT& value, WORD quality);
    size_t UserCount();
    // The table goes while group items still use this item (a client holds a group at the program's end): they
    // let go of it, so that their later destruction touches nothing freed.
    void DropUsers();

    TServerItemList* OwnerList;  // null only for one the table could not enter
    bool Subscribed = false;

private:
    void ReleaseRef() override {}

    std::list<TGroupItemImpl*> Users;  // in joining order; guarded by the table's users lock
    std::unordered_map<TGroupItemImpl*, std::list<TGroupItemImpl*>::iterator> userPositions_;
};

class TServerItemList {
public:
    TServerItemList() = default;
    ~TServerItemList();
    TServerItemList(const TServerItemList&) = delete;
    TServerItemList& operator=(const TServerItemList&) = delete;

    // The server item of the id, made (resolution, first read, subscription) when none exists; user joins it.
    TServerItem& AddUser(TGroupItemImpl& user, const std::string& itemId);
    // The shared server item of the id (the item server is asked nothing), or a new temporary reference whose
    // handle goes back to the item server when its owner goes.
    TServerItemRefOwner FindOrCreateRef(const std::string& itemId);
    // Drops the entry of the id, if any; the object is not touched.
    void RemoveServerItem(const std::string& itemId);
    size_t Count();

    // Order: the list lock before the users lock, never the other way round; both may be entered again.
    platform::TCriticalSection ListLock;
    platform::TCriticalSection UsersLock;

private:
    // Ids compare exactly, as the item server compares them: "x.A" is not "x.a".
    std::map<std::string, TServerItem*> ItemsById;
};

}  // namespace opcserver
