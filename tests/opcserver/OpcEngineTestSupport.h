/*
 * Plays the data source behind the engine: a table from item id to value that the engine resolves,
 * reads, writes and subscribes to, and that a test edits between engine calls. Resolving turns an
 * id into a handle, and the later calls carry just that handle, so reads search the table for it.
 * Switches such as FailReads, Subscribe and FixedClock are set before the engine call they should
 * affect, while counters and lists collect what the engine did for later checks. Nothing here
 * locks, so a test with a second thread has to order the accesses itself.
 */
#pragma once
// An item server of the tests' own, recording what the engine tells it.
#include <windows.h>

#include <functional>
#include <map>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "opcserver/OpcEngineServer.h"
#include "opcserver/OpcEngineServer_EUInfo.h"

namespace opctest {

// One variable of the test item server: handle, rights, the value and quality it reads as.
struct TTableItem {
    DWORD Handle = 0;
    opcserver::TAccessRights Rights = opcserver::kAccessReadable | opcserver::kAccessWriteable;
    platform::TVariant Value;
    WORD Quality = 0xC0;
    opcserver::IEUInfo* Units = nullptr;  // handed out with the id, not owned
};

// An item server of the tests' own, recording what the engine tells it. The ids of Items resolve, exactly as
// written; every other id is refused as the engine's default refuses it.
class TRecordingItemServer : public opcserver::TOpcItemServer {
public:
    TRecordingItemServer() : TOpcItemServer("TRecordingItemServer") {}

    // An id the item server knows; handles count from 100.
    TTableItem& AddTableItem(const std::string& id, platform::TVariant value,
                             opcserver::TAccessRights rights = opcserver::kAccessReadable |
                                                               opcserver::kAccessWriteable) {
        // The entry is inserted before size() is taken, so the first item gets handle 101 and the
        // second 102. Handles stay distinct as long as each id is added once and no entry is
        // erased. The returned reference survives later additions, since a std::map does not move
        // its nodes.
        TTableItem& item = Items[id];
        item.Handle = 100 + static_cast<DWORD>(Items.size());
        item.Rights = rights;
        item.Value = std::move(value);
        return item;
    }
    TTableItem* ByHandle(DWORD handle) {
        for (auto& entry : Items)
            if (entry.second.Handle == handle) return &entry.second;
        return nullptr;
    }

    DWORD ResolveItemId(const std::string& itemId, std::string& extra, opcserver::TAccessRights& rights) override {
        // Counted before the lookup, so a refused id counts too.
        ++Resolves;
        auto it = Items.find(itemId);
        if (it == Items.end()) return TOpcItemServer::ResolveItemId(itemId, extra, rights);
        rights = it->second.Rights;
        return it->second.Handle;
    }
    DWORD ResolveItemIdEx(const std::string& itemId, std::string& extra, opcserver::TAccessRights& rights,
                          opcserver::IEUInfo*& units, opcserver::IItemProperties*& props) override {
        DWORD handle = ResolveItemId(itemId, extra, rights);
        units = Items[itemId].Units;
        return handle;
    }
    // FailHandle is tested first and fails one handle with E_FAIL; FailReads fails the others with
    // E_ACCESSDENIED. A handle without an item reads as the integer 0 and leaves the quality as
    // the caller passed it.
    void ReadItemValue(DWORD handle, WORD& quality, platform::TVariant& value) override {
        ++Reads;
        if (FailHandle == handle) throw opcserver::EOpcError(static_cast<opcserver::THResult>(0x80004005));
        if (FailReads) throw opcserver::EOpcError(static_cast<opcserver::THResult>(0x80070005));
        TTableItem* item = ByHandle(handle);
        if (!item) {
            value = platform::TVariant::I4(0);
            return;
        }
        quality = item->Quality;
        value = item->Value;
    }
    void WriteItemValue(DWORD handle, const VARIANT& value) override {
        // Recorded only: the table keeps its value, so a read after a write still gives the old
        // one.
        Writes.emplace_back(handle, platform::TVariant(value));
    }
    void ReleaseItemHandle(DWORD handle) override { Released.push_back(handle); }
    bool SubscribeItem(DWORD handle, opcserver::TItemValueHandler onValue) override {
        if (!Subscribe) return false;
        // Kept so that a test can call the handler later, as a device pushing a value would.
        Pushers[handle] = std::move(onValue);
        return true;
    }
    void UnsubscribeItem(DWORD handle) override {
        Pushers.erase(handle);
        Unsubscribed.push_back(handle);
    }
    opcserver::TServerOption GetOptions() override { return Options; }
    void HandleWindowException(std::exception_ptr) override { ++WindowExceptions; }
    void ClientConnected(opcserver::TClientInfo& c) override { Record(1, &c); }
    void ClientDisconnected(opcserver::TClientInfo& c) override { Record(2, &c); }
    void ClientNameChanged(opcserver::TClientInfo& c) override { Record(3, &c); }
    void GroupAdded(opcserver::TGroupInfo& g) override { Record(4, &g); }
    void GroupRemoved(opcserver::TGroupInfo& g) override { Record(5, &g); }
    void CallbackFailed(std::exception_ptr, opcserver::TGroupInfo&, DWORD kind) override {
        FailedCallbacks.push_back(kind);
    }
    void ItemValueChanged(opcserver::TGroupItemInfo& i) override {
        ++ValueChanges;
        if (OnValueChanged) OnValueChanged(i);
    }
    void ItemAdded(opcserver::TGroupItemInfo& i) override { Record(6, &i); }
    void ItemRemoved(opcserver::TGroupItemInfo& i) override { Record(7, &i); }
    void GetCurrentTimestamp(FILETIME& time) override {
        if (FixedClock)
            time = Clock;
        else
            TOpcItemServer::GetCurrentTimestamp(time);
    }

    // The entry is stored before the hook runs, so OnNotify finds its own notification last in the
    // list. The pointer serves for comparing identities; after a removal its object may no longer
    // exist.
    void Record(int code, const void* obj) {
        Notifications.emplace_back(code, obj);
        if (OnNotify) OnNotify(code, obj);
    }

    std::map<std::string, TTableItem> Items;
    int Resolves = 0;
    int Reads = 0;
    bool FailReads = false;
    DWORD FailHandle = 0;  // the one handle whose reads fail, 0 for none
    bool Subscribe = false;
    std::vector<std::pair<DWORD, platform::TVariant>> Writes;
    std::vector<DWORD> Released;
    std::vector<DWORD> Unsubscribed;
    std::map<DWORD, opcserver::TItemValueHandler> Pushers;
    opcserver::TServerOption Options = 0;
    int WindowExceptions = 0;
    std::vector<DWORD> FailedCallbacks;
    int ValueChanges = 0;
    std::function<void(opcserver::TGroupItemInfo&)> OnValueChanged;  // on the thread that changed the cache
    bool FixedClock = false;
    FILETIME Clock{};
    std::vector<std::pair<int, const void*>> Notifications;
    std::function<void(int, const void*)> OnNotify;
};

}  // namespace opctest
