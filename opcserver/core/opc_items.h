#pragma once
// How the program's item server names the devices' variables: item handles, access rights, browse types and the
// index of item ids. No platform headers, so it also builds natively.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "opcserver/core/OpcEngineTypes.h"

namespace opcserver {

constexpr std::size_t kHandleDevices = 256;         // devices an item handle can name
constexpr std::size_t kHandleVariables = 1u << 24;  // variables per device an item handle can name

// device << 24 | variable; only for indexes below kHandleDevices and kHandleVariables.
constexpr std::uint32_t ItemHandle(std::size_t device, std::size_t variable) {
    return static_cast<std::uint32_t>(device << 24 | variable);
}
constexpr std::size_t HandleDevice(std::uint32_t handle) { return handle >> 24; }
constexpr std::size_t HandleVariable(std::uint32_t handle) { return handle & 0xFFFFFFu; }

// A variable whose access is "r" (code 1) is readable only, every other is readable and writeable.
constexpr TAccessRights AccessRightsOf(std::int32_t access) {
    return access == 1 ? kAccessReadable : static_cast<TAccessRights>(kAccessReadable | kAccessWriteable);
}

// The VARTYPE the browse space announces for an OPC type code; 0xFFFF for a code without one.
std::uint16_t BrowseTypeOf(std::int32_t opcType);

// Item ids to handles in constant time with the rule of a search in device then variable order: the first
// variable of an id wins. The ids are viewed, not copied: they must outlive the index. An open table of entry
// numbers over one array of entries: no allocation per id.
class TItemIdIndex {
public:
    // Room for that many ids in all, so that adding them moves nothing.
    void Reserve(std::size_t count);
    // Variables must come in device then variable order.
    void Add(std::string_view id, std::size_t device, std::size_t variable);
    void Clear();
    // None when no variable has the id, or when its first variable lies beyond what a handle can name (a later
    // variable of that id must not stand in for it).
    std::optional<std::uint32_t> Find(std::string_view id) const;

private:
    struct TEntry {
        std::string_view Id;
        std::uint32_t Handle;  // 0 for an id whose first variable no handle can name
    };
    static constexpr std::uint32_t kUnnamed = 0x80000000u;  // in a slot beside the entry number + 1; 0 is free

    std::size_t SlotOf(std::string_view id) const;
    void Grow(std::size_t slots);

    std::vector<TEntry> entries_;
    std::vector<std::uint32_t> slots_;
};

}  // namespace opcserver
