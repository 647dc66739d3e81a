/*
 * Converts between the value bytes of a device and the VARIANT that a variable holds. On a read,
 * DecodeValue passes the device's ValueBytes to the core decoder with the variable's type fields,
 * wraps the result in a VARIANT and swaps it in; an empty result leaves the variable as it was. On
 * a write, WriteValueBytes converts Value to the number its DeviceType needs and encodes that.
 */
#include "bridge/value_codec.h"

#include <algorithm>
#include <type_traits>

#include "bridge/core/device_config.h"
#include "bridge/core/type_codes.h"
#include "bridge/variant_numbers.h"
#include "platform/win/text.h"
#include "platform/win/user_locale.h"

namespace bridge {
namespace {

TValueKind KindOf(const TVariable& v) { return TValueKind{v.DeviceType, v.OpcType, v.Size, v.Command}; }

platform::TVariant DateText(const TCivilDate& date) {
    SYSTEMTIME st = {};
    st.wYear = WORD(date.Year);
    st.wMonth = WORD(date.Month);
    st.wDay = WORD(date.Day);
    st.wDayOfWeek = WORD(date.WeekDay);
    return platform::TVariant::Bstr(platform::WideFromAnsi(platform::UserShortDate(st)).c_str());
}

}  // namespace

std::optional<platform::TVariant> DecodeValueBytes(const TFourBytes& bytes, const TVariable& variable) {
    return std::visit(
        [](const auto& x) -> std::optional<platform::TVariant> {
            using T = std::decay_t<decltype(x)>;
            // Types are compared exactly because bool, int32_t and double convert into one
            // another; a looser match could give a Boolean value the type VT_I4.
            if constexpr (std::is_same_v<T, bool>)
                return platform::TVariant::Bool(x);
            else if constexpr (std::is_same_v<T, int32_t>)
                return platform::TVariant::I4(x);
            else if constexpr (std::is_same_v<T, double>)
                return platform::TVariant::R8(x);
            else if constexpr (std::is_same_v<T, TCivilDate>)
                return DateText(x);
            else
                return std::nullopt;
        },
        bridge::DecodeValueBytes(bytes, KindOf(variable)));
}

VARTYPE DeclaredValueType(const TVariable& variable) {
    // Decoding sample bytes takes the type from the same path as real reads, so the two cannot
    // drift apart.
    if (std::optional<platform::TVariant> value = DecodeValueBytes(TFourBytes{}, variable)) return value->vt();
    switch (InitialValueKind(variable.OpcType)) {
    case TInitialValue::Int4: return VT_I4;
    case TInitialValue::Real8: return VT_R8;
    case TInitialValue::Bool: return VT_BOOL;
    case TInitialValue::String: return VT_BSTR;
    case TInitialValue::Empty: break;
    }
    return VT_EMPTY;
}

std::optional<platform::TVariant> DecodedValue(const TDacto& device, const TVariable& variable) {
    TFourBytes bytes;
    std::copy(std::begin(device.ValueBytes), std::end(device.ValueBytes), bytes.begin());
    return DecodeValueBytes(bytes, variable);
}

void DecodeValue(TDacto& device, TVariable& variable) {
    // Decoding, which may have to format a date, runs before the guard is taken, so other threads
    // wait for no more than the swap.
    std::optional<platform::TVariant> value = DecodedValue(device, variable);
    if (!value) return;
    platform::TCsGuard guard(device.ValueGuard);
    variable.Value.swap(*value);  // the old value is freed after the guard is left
}

TWriteBytes WriteValueBytes(const TVariable& variable) {
    const VARIANT& value = variable.Value.get();
    switch (variable.DeviceType) {
    case DeviceTypeCode::Step: {
        // VARIANT_TRUE is -1, so a binary variable goes through VariantToBool to send 1 instead of
        // -1; a value of 5 is sent as 1 too.
        const int32_t n =
            variable.OpcType == OpcTypeCode::Binary ? (VariantToBool(value) ? 1 : 0) : VariantToInt(value);
        return EncodeStep(n, variable.Size);
    }
    case DeviceTypeCode::Real: return EncodeReal(VariantToDouble(value), variable.Command);
    case DeviceTypeCode::Time: return EncodeTime(VariantToInt(value));
    default: return TWriteBytes{};
    }
}

}  // namespace bridge
