#include "opcserver/core/opc_items.h"

#include <functional>

namespace opcserver {

std::uint16_t BrowseTypeOf(std::int32_t opcType) {
    switch (opcType) {
    case 0: return 18;  // "WORD": VT_UI2
    case 1: return 5;   // "FLOAT": VT_R8
    case 2: return 11;  // "Binary": VT_BOOL
    case 3: return 8;   // "String": VT_BSTR
    case 4: return 19;  // "LONGWORD": VT_UI4
    default: return 0xFFFF;
    }
}

void TItemIdIndex::Reserve(std::size_t count) {
    entries_.reserve(count);
    std::size_t slots = 16;
    while (slots < 2 * count) slots *= 2;
    if (slots > slots_.size()) Grow(slots);
}

void TItemIdIndex::Clear() {
    std::vector<TEntry>().swap(entries_);
    std::vector<std::uint32_t>().swap(slots_);
}

std::size_t TItemIdIndex::SlotOf(std::string_view id) const {
    const std::size_t mask = slots_.size() - 1;
    std::size_t slot = std::hash<std::string_view>()(id) & mask;
    for (; slots_[slot] != 0; slot = (slot + 1) & mask) {
        if (entries_[(slots_[slot] & ~kUnnamed) - 1].Id == id) break;
    }
    return slot;
}

void TItemIdIndex::Grow(std::size_t slots) {
    std::vector<std::uint32_t> old(slots, 0);
    old.swap(slots_);
    for (std::uint32_t value : old)
        if (value != 0) slots_[SlotOf(entries_[(value & ~kUnnamed) - 1].Id)] = value;
}

void TItemIdIndex::Add(std::string_view id, std::size_t device, std::size_t variable) {
    // at most half full, so that a search for an id that is not there ends soon
    if (2 * (entries_.size() + 1) > slots_.size()) Grow(slots_.empty() ? 16 : 2 * slots_.size());
    const std::size_t slot = SlotOf(id);
    if (slots_[slot] != 0) return;
    const bool named = device < kHandleDevices && variable < kHandleVariables;
    entries_.push_back(TEntry{id, named ? ItemHandle(device, variable) : 0u});
    slots_[slot] = static_cast<std::uint32_t>(entries_.size()) | (named ? 0u : kUnnamed);
}

std::optional<std::uint32_t> TItemIdIndex::Find(std::string_view id) const {
    if (slots_.empty()) return std::nullopt;
    const std::uint32_t value = slots_[SlotOf(id)];
    if (value == 0 || (value & kUnnamed) != 0) return std::nullopt;
    return entries_[value - 1].Handle;
}

}  // namespace opcserver
