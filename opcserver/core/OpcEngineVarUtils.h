#pragma once
// Checks of the data types a client may request for an item.
#include <cstdint>

namespace opcserver {

// True for the scalar types the engine converts to (also as arrays); false for by-reference, vector and the rest.
bool IsValidRequestedType(std::uint32_t varType);

// Raises EOpcError(OPC_E_BADTYPE) for a type IsValidRequestedType refuses.
void CheckRequestedType(std::uint32_t varType);

}  // namespace opcserver
