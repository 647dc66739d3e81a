#pragma once
// What the device threads share about a variable: its limit test and the stores under ValueGuard.
#include <optional>

#include "bridge/server.h"

namespace bridge {

// CheckLimits on a copy taken under ValueGuard, with value in place of its Value when one is given. A limit text
// that is no number fails the test like a value outside it, so that one bad limit does not stop the polling of
// the variables after it.
bool LimitsHold(TDacto& device, const TVariable& variable,
                const std::optional<platform::TVariant>& value = std::nullopt);

void SetValid(TDacto& device, TVariable& variable, bool valid);
// A good read: its value (none keeps Value) and Valid := true in one store.
void StoreGoodRead(TDacto& device, TVariable& variable, std::optional<platform::TVariant> value);
void RestoreLastGood(TDacto& device, TVariable& variable);  // Value := LastGood
void InvalidateAll(TDacto& device);                         // every variable's Valid := false

}  // namespace bridge
