#pragma once
// A server object's groups by name: sorted, one entry per name, names compared without regard to letter case by
// the user's locale rules (Pump and PUMP are one name).
#include <windows.h>

#include <string>
#include <vector>

namespace opcserver {

class TGroupImpl;  // the group object

class TGroupList {
public:
    // Raises EOpcError(OPC_E_DUPLICATENAME) for a name in use.
    void AddGroupName(const std::string& name, TGroupImpl* group);
    bool HasGroupName(const std::string& name) const;
    // "Group" and the first decimal number from 0 on that makes a name not in use.
    std::string MakeUniqueGroupName() const;
    // The group of that name; raises EOpcError(E_INVALIDARG) when there is none.
    TGroupImpl& FindGroup(const std::string& name) const;
    // The listed group whose server handle this is, or none; the handle is only compared, never followed.
    TGroupImpl* FindByHandle(UINT_PTR handle) const;
    // Takes the group's entry out; the group itself is not touched.
    void RemoveGroup(const TGroupImpl* group);

    int Count() const { return static_cast<int>(entries_.size()); }
    TGroupImpl* GroupAt(int index) const { return entries_.at(static_cast<size_t>(index)).Group; }
    const std::string& NameAt(int index) const { return entries_.at(static_cast<size_t>(index)).Name; }

private:
    struct TEntry {
        std::string Name;
        TGroupImpl* Group;
    };
    // The first entry not sorting before name.
    std::vector<TEntry>::const_iterator LowerBound(const std::string& name) const;

    std::vector<TEntry> entries_;
};

}  // namespace opcserver
