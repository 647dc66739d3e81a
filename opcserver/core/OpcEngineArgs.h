#pragma once
// Argument checks of the engine's COM methods; each raises EOpcError(E_INVALIDARG).
#include <cstdint>

#include "opcserver/core/OpcEngineError.h"

namespace opcserver {

// Compared as signed numbers: a DWORD argument of 0xFFFFFFFF counts as -1.
inline void CheckRange(std::int32_t value, std::int32_t low, std::int32_t high) {
    if (value < low || value > high) throw EOpcError(kE_INVALIDARG);
}

inline std::uint32_t CheckArrayArgs(std::uint32_t count, const void* ptr) {
    if (count == 0 || ptr == nullptr) throw EOpcError(kE_INVALIDARG);
    return count;
}

}  // namespace opcserver
