#pragma once
// The engine's foundation: the abstract item server through which the engine reaches all data, the engine window
// that runs group timers, queued tasks and notifications on the main thread, and the engine-wide sets.
#include <windows.h>

#include <exception>
#include <functional>
#include <memory>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "opcserver/OpcEngineError.h"
#include "opcserver/core/OpcEngineTypes.h"
#include "platform/win/critical_section.h"
#include "platform/win/variant.h"
#include "platform/win/window_handle.h"

namespace opcserver {

class TClientInfo;      // a server object as the item server sees it
class TGroupInfo;       // a group as the item server sees it
class TGroupItemInfo;   // a group item as the item server sees it
class TItemIdList;      // a branch of the browse tree
class TNamespaceNode;   // a branch or a leaf of the browse tree
class TServerItemList;  // the shared server items

constexpr UINT WM_OPCNOTIFY = 0x8FFE;  // sent: wParam = notification code, lParam = client, group or group item
constexpr UINT WM_OPCTASK = 0x8FFF;    // posted: wParam = identity of a queued asynchronous task

enum TNotifyCode : WPARAM {
    ncClientConnected = 1,
    ncClientDisconnected = 2,
    ncClientNameChanged = 3,
    ncGroupAdded = 4,
    ncGroupRemoved = 5,
    ncItemAdded = 6,
    ncItemRemoved = 7,
};

// Pushes a subscribed item's value from any thread.
using TItemValueHandler = std::function<void(const VARIANT& value, WORD quality)>;

// The live server objects, in the order they joined; its lock also guards the browse tree and browse positions.
class TClientList {
public:
    platform::TCsGuard Lock() { return platform::TCsGuard(cs_); }
    std::vector<TClientInfo*>& Items() { return items_; }  // only under Lock()

private:
    platform::TCriticalSection cs_;
    std::vector<TClientInfo*> items_;
};

// The item server: a program plugs its data into the engine by deriving from it. One per process.
class TOpcItemServer {
public:
    // className names the derived class; it forms the ProgID part of GetProgIdName.
    explicit TOpcItemServer(const char* className);
    virtual ~TOpcItemServer();
    TOpcItemServer(const TOpcItemServer&) = delete;
    // Builds the derived item server; its StartTime comes from its own GetCurrentTimestamp.
    template <class T, class... Args>
    static std::unique_ptr<T> Create(Args&&... args) {
        std::unique_ptr<T> server(new T(std::forward<Args>(args)...));
        server->GetCurrentTimestamp(server->StartTime);
        return server;
    }
    TOpcItemServer& operator=(const TOpcItemServer&) = delete;

    virtual void HandleWindowException(std::exception_ptr e) {}
    virtual char GetBranchSeparator() { return '.'; }
    virtual char GetAltSeparator() { return '.'; }
    virtual void GetErrorString(HRESULT code, LCID locale, std::string& text);
    virtual TServerOption GetOptions() { return 0; }
    virtual DWORD GetMinUpdateRate() { return 20; }
    // True: the item server pushes the item's values through onValue and the engine stops polling it.
    virtual bool SubscribeItem(DWORD handle, TItemValueHandler onValue) { return false; }
    virtual void UnsubscribeItem(DWORD handle) {}
    // Whether a browse name passes the client's filters; an access filter of 0 and a type filter of VT_EMPTY pass all.
    virtual bool MatchBrowseFilter(const std::string& filter, TAccessRights accessFilter, VARTYPE typeFilter,
                                   const std::string& name, TAccessRights itemAccess, VARTYPE itemType);
    virtual void GetProgIdName(DWORD version, std::string& name);
    virtual DWORD ResolveItemId(const std::string& itemId, std::string& extra, TAccessRights& accessRights);
    virtual DWORD ResolveItemIdEx(const std::string& itemId, std::string& extra, TAccessRights& accessRights,
                                  IEUInfo*& unitsInfo, IItemProperties*& props);
    virtual void ReleaseItemHandle(DWORD handle) {}
    // Fills the browse tree through AddItemId; called once, at the first browse call that needs the tree.
    virtual void BuildNamespace(TItemIdList& root) {}
    // The engine presets quality to good (0xC0) before every call whose quality it uses.
    virtual void ReadItemValue(DWORD handle, WORD& quality, platform::TVariant& value) = 0;
    // value is already of the item's canonical type.
    virtual void WriteItemValue(DWORD handle, const VARIANT& value) = 0;
    virtual void ClientConnected(TClientInfo& client) {}
    virtual void ClientDisconnected(TClientInfo& client) {}
    virtual void ClientNameChanged(TClientInfo& client) {}
    virtual void GroupAdded(TGroupInfo& group) {}
    virtual void GroupRemoved(TGroupInfo& group) {}
    virtual void ItemAdded(TGroupItemInfo& item) {}
    virtual void ItemRemoved(TGroupItemInfo& item) {}
    virtual void ItemValueChanged(TGroupItemInfo& item) {}
    // kind: 0 OnDataChange, 1 OnReadComplete, 2 OnWriteComplete, 4 data stream, 5 write-complete stream, 6 read stream.
    virtual void CallbackFailed(std::exception_ptr e, TGroupInfo& group, DWORD kind) {}
    virtual void ReservedNotify(std::exception_ptr e, TGroupInfo& group, DWORD kind) {}
    virtual void GetCurrentTimestamp(FILETIME& time);

    bool HasOption(unsigned option) { return OptionSetHas(GetOptions(), option); }
    TClientList& Clients() { return clients_; }
    TServerItemList& ServerItems() { return *serverItems_; }
    HWND EngineWindow() const { return window_.get(); }
    // A group's update timer on the engine window, named by the group's identity; false when the system refuses it.
    bool StartGroupTimer(UINT_PTR identity, UINT rate);
    // Stops it, and with it the group's timer message that may be due; the other groups' timers go on as they were.
    void StopGroupTimer(UINT_PTR identity);

    // The browse tree. AddItemId adds one item id below branch (the root handed to BuildNamespace), split into
    // branches at the separator in a hierarchical space, and returns its leaf (with AllowDuplicateIds, the node
    // already there); a name present in its branch raises EListError "Duplicate Item Id %s", a leaf where a branch
    // is needed EOpcServer "%s is an invalid branch name".
    TNamespaceNode& AddItemId(TItemIdList& branch, const std::string& itemId, TAccessRights accessRights,
                              VARTYPE varType);
    TItemIdList& NewBranch(TItemIdList& branch, const std::string& name);
    // The node that path names below branch, or none.
    TNamespaceNode* FindNode(TItemIdList& branch, const std::string& path);
    std::string FullItemId(const TNamespaceNode& node);
    // Builds the tree anew (incremental: adds to it) under the client list's lock; every browse position is put
    // back on the branch of the same path, or on the root.
    void RebuildNamespace(bool incremental);
    // The tree built when there is none yet, and a position of none made the root; a failed build raises its error.
    void EnsureNamespace(TItemIdList*& position);

    std::string VendorInfo;                   // set at registration: vendor, a blank, description
    FILETIME StartTime{};                     // stamped once, at construction
    std::unique_ptr<TItemIdList> BrowseRoot;  // none until the tree is first built
    bool AllowDuplicateIds = false;           // AddItemId returns a present node instead of failing

private:
    void CreateEngineWindow();

    std::string className_;
    TClientList clients_;
    std::unique_ptr<TServerItemList> serverItems_;
    platform::TWindowHandle window_;
    std::exception_ptr namespaceFailure_;  // what the last build of the tree raised
};

// The process's item server; raises EOpcServer "OPCSERV: No item server" when there is none.
TOpcItemServer& ItemServer();

// Sends a notification to the item server through the engine window; the handler has run when it returns.
void NotifyItemServer(TNotifyCode code, const void* obj);

// What the engine window hands a WM_TIMER to: a group from the end of its construction until it is detached.
class TLiveGroup {
public:
    virtual void TimerTick() = 0;

protected:
    ~TLiveGroup() = default;
};

// What the engine window hands a WM_OPCTASK to; the window frees the task after Execute.
class TLiveTask {
public:
    virtual ~TLiveTask() = default;
    virtual void Execute() = 0;  // does nothing for a cancelled task
};

// Objects named by a 32-bit identity in messages and client calls. An identity is a counter, never an address, and
// is looked up here before anything is done with it: a stale one never names a newer object.
template <class T>
class TLiveSet {
public:
    // A value that no member has; the object takes it before it joins.
    UINT_PTR NewIdentity() {
        do ++last_;
        while (last_ == 0 || members_.count(last_));
        return last_;
    }
    void Add(UINT_PTR identity, T* obj) { members_[identity] = obj; }
    void Remove(UINT_PTR identity) { members_.erase(identity); }
    T* Find(UINT_PTR identity) const {
        auto it = members_.find(identity);
        return it == members_.end() ? nullptr : it->second;
    }
    // Every member, the set left empty.
    std::vector<T*> TakeAll() {
        std::vector<T*> all;
        for (auto& member : members_) all.push_back(member.second);
        members_.clear();
        return all;
    }

private:
    std::unordered_map<UINT_PTR, T*> members_;
    DWORD last_ = 0;
};

extern TLiveSet<TLiveGroup> LiveGroups;
extern TLiveSet<TLiveTask> LiveTasks;

}  // namespace opcserver
