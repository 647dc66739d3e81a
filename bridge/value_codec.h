#pragma once
// A variable's value to and from the value bytes of the wire.
#include <optional>

#include "bridge/core/prevody.h"
#include "bridge/core/value_format.h"
#include "bridge/server.h"

namespace bridge {

// The value that the value bytes give the variable; none where the variable keeps its value.
std::optional<platform::TVariant> DecodeValueBytes(const TFourBytes& bytes, const TVariable& variable);

// The type of every value that reads give the variable: what its value bytes decode to, or, for a type without
// a conversion, the type of its initial value. An unread variable's initial value may have another type.
VARTYPE DeclaredValueType(const TVariable& variable);

// The value that the device's ValueBytes give the variable; none where it keeps its value. The caller holds Lock.
std::optional<platform::TVariant> DecodedValue(const TDacto& device, const TVariable& variable);

// The device's ValueBytes into the variable's Value, stored under the device's ValueGuard. The caller holds Lock.
void DecodeValue(TDacto& device, TVariable& variable);

// The value bytes of a write of the variable's Value. Raises EConvertError when the value does not convert to
// the number its type needs; a value the wire form cannot hold comes back Unwritable (see UnwritableValueLine).
TWriteBytes WriteValueBytes(const TVariable& variable);

}  // namespace bridge
