#pragma once
// What the device threads share about a variable: its limit test and the stores under ValueGuard.
#include "bridge/server.h"

namespace bridge {

// CheckLimits on a copy taken under ValueGuard. A limit text that is no number fails the test like a value
// outside it, so that one bad limit does not stop the polling of the variables after it.
bool LimitsHold(TDacto& device, const TVariable& variable);

void SetValid(TDacto& device, TVariable& variable, bool valid);
void RestoreLastGood(TDacto& device, TVariable& variable);  // Value := LastGood
void InvalidateAll(TDacto& device);                         // every variable's Valid := false

}  // namespace bridge
