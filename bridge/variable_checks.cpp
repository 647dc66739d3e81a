/*
 * Guards the fields of a variable that device threads share: the stores here change Value or Valid
 * under ValueGuard. InvalidateAll takes the guard separately for each variable, so other threads
 * can get in between.
 */
#include "bridge/variable_checks.h"

#include "bridge/core/convert_error.h"
#include "bridge/limits.h"

namespace bridge {

bool LimitsHold(TDacto& device, const TVariable& variable, const std::optional<platform::TVariant>& value) {
    // Declared outside the block so that it outlives the guard: the limit test and its logging
    // then run without holding up other threads.
    TVariable copy;
    {
        platform::TCsGuard guard(device.ValueGuard);
        copy = variable;
    }
    if (value) copy.Value = *value;
    try {
        return CheckLimits(std::move(copy), device.Log);
    } catch (const EConvertError&) {
        return false;
    }
}

void SetValid(TDacto& device, TVariable& variable, bool valid) {
    platform::TCsGuard guard(device.ValueGuard);
    variable.Valid = valid;
}

void StoreGoodRead(TDacto& device, TVariable& variable, std::optional<platform::TVariant> value) {
    platform::TCsGuard guard(device.ValueGuard);
    if (value) variable.Value.swap(*value);  // the old value is freed after the guard is left
    variable.Valid = true;
}

void InvalidateAll(TDacto& device) {
    for (TVariable& v : device.Variables) SetValid(device, v, false);
}

void RestoreLastGood(TDacto& device, TVariable& variable) {
    platform::TCsGuard guard(device.ValueGuard);
    variable.Value = variable.LastGood;
}

}  // namespace bridge
