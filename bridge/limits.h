#pragma once
#include "bridge/server.h"

namespace bridge {

class TLogger;

// The variable's Value against its limit texts, with the user's decimal separator; see CheckLimitValue.
// Runs on a copy, so the caller's variable may change meanwhile.
bool CheckLimits(TVariable variable, TLogger& log);

}  // namespace bridge
