/*
 * Translates OPC type codes to VARTYPEs and resolves item ids to packed handles; Add fills the map
 * that Find reads.
 */
#include "opcserver/core/opc_items.h"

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

void TItemIdIndex::Add(std::string_view id, std::size_t device, std::size_t variable) {
    const bool named = device < kHandleDevices && variable < kHandleVariables;
    // try_emplace leaves an existing entry alone, so the first variable wins. Device 2, variable 5
    // gives 0x02000005; an unnameable variable is still stored, to block later duplicates.
    first_.try_emplace(id, TFirst{named ? ItemHandle(device, variable) : 0u, named});
}

std::optional<std::uint32_t> TItemIdIndex::Find(std::string_view id) const {
    auto it = first_.find(id);
    if (it == first_.end() || !it->second.Named) return std::nullopt;
    return it->second.Handle;
}

}  // namespace opcserver
