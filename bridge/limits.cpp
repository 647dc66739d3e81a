/*
 * Gathers what the limit check needs from a variable and leaves the decision to CheckLimitValue.
 * The value is passed on both as a number and as text, the text written with the same separator
 * that is handed to the check.
 */
#include "bridge/limits.h"

#include "bridge/core/limit_rules.h"
#include "bridge/variant_numbers.h"
#include "platform/win/user_locale.h"

namespace bridge {

bool CheckLimits(TVariable variable, TLogger& log) {
    // Returning early also skips the conversions below, which would have no use for such a value.
    if (!HasLimits(variable.DeviceType, variable.OpcType)) return true;  // such values need not be numbers
    const char separator = platform::UserDecimalSeparator();
    const VARIANT& value = variable.Value.get();
    const std::string text = VariantToText(value, separator);
    TLimitInput input;
    input.Name = variable.Name;
    input.DeviceType = variable.DeviceType;
    input.OpcType = variable.OpcType;
    input.Number = VariantToDouble(value);
    input.ValueText = text;
    input.LowLimit = variable.LowLimit;
    input.HiLimit = variable.HiLimit;
    return CheckLimitValue(input, separator, log);
}

}  // namespace bridge
