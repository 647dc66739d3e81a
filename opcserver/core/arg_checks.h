#pragma once
// Argument checks of the engine's COM methods; the Check ones raise EOpcError(E_INVALIDARG).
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

// A count of elements to return that no array of a 32-bit client can hold: count times the size of a pointer
// passes 2^32, so the array that the marshalling stub allocates for it wraps around to a few bytes.
inline bool IsWrappingCount(std::uint32_t count) {
    constexpr std::uint64_t kPointerSize = 4;
    return count * kPointerSize >= (std::uint64_t{1} << 32);
}

// One Next of an enumerator over Count elements from Position: how many it hands out and its result. A wrapping
// celt is refused with nothing handed out; a position past the end (elements went meanwhile) has none left.
struct TNextStep {
    THResult Result;
    std::uint32_t Fetched;
};
inline TNextStep NextStep(std::uint32_t count, std::uint32_t position, std::uint32_t celt) {
    if (IsWrappingCount(celt)) return {kE_INVALIDARG, 0};
    std::uint32_t left = count > position ? count - position : 0;
    if (celt > left) return {kS_FALSE, left};
    return {kS_OK, celt};
}

}  // namespace opcserver
