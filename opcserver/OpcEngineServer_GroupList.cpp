/*
 * Keeps a vector of groups sorted by CompareNames, so that name lookups are binary searches
 * through LowerBound. Lookups by handle or pointer scan all entries instead. The list holds plain
 * pointers and does not own the groups, so an entry must be removed before its group is destroyed.
 */
#include "opcserver/OpcEngineServer_GroupList.h"

#include <algorithm>

#include "OpcEngineDa.h"
#include "opcserver/OpcEngineError.h"
#include "opcserver/OpcEngineServer_Group.h"
#include "opcserver/name_order.h"

namespace opcserver {

std::vector<TGroupList::TEntry>::const_iterator TGroupList::LowerBound(const std::string& name) const {
    return std::lower_bound(entries_.begin(), entries_.end(), name,
                            [](const TEntry& e, const std::string& n) { return CompareNames(e.Name, n) < 0; });
}

bool TGroupList::HasGroupName(const std::string& name) const {
    auto it = LowerBound(name);
    // The lower bound may be a later name: with Alpha and Pump listed, Beta lands on Pump, hence
    // the equality test.
    return it != entries_.end() && CompareNames(it->Name, name) == 0;
}

void TGroupList::AddGroupName(const std::string& name, TGroupImpl* group) {
    if (HasGroupName(name)) throw EOpcError(OPC_E_DUPLICATENAME);
    // Inserting at the lower bound keeps the order that the binary search relies on.
    entries_.insert(LowerBound(name), TEntry{name, group});
}

std::string TGroupList::MakeUniqueGroupName() const {
    for (unsigned number = 0;; ++number) {
        // With Group0 and GROUP1 in use the result is Group2. The name is not reserved until
        // AddGroupName enters it.
        std::string name = "Group" + std::to_string(number);
        if (!HasGroupName(name)) return name;
    }
}

TGroupImpl& TGroupList::FindGroup(const std::string& name) const {
    auto it = LowerBound(name);
    if (it == entries_.end() || CompareNames(it->Name, name) != 0) throw EOpcError(E_INVALIDARG);
    return *it->Group;
}

TGroupImpl* TGroupList::FindByHandle(UINT_PTR handle) const {
    for (const TEntry& e : entries_)
        if (e.Group->Identity == handle) return e.Group;
    return nullptr;
}

void TGroupList::RemoveGroup(const TGroupImpl* group) {
    auto it = std::find_if(entries_.begin(), entries_.end(), [&](const TEntry& e) { return e.Group == group; });
    if (it != entries_.end()) entries_.erase(it);
}

}  // namespace opcserver
