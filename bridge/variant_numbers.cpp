/*
 * Converts variants to numbers and text through VariantChangeType, with Changed as the one place
 * that turns a failed conversion into EConvertError. The results are plain C++ values: each number
 * is read out of a temporary variant that lives until the end of the full expression.
 */
#include "bridge/variant_numbers.h"

#include <cstdio>

#include "bridge/core/convert_error.h"
#include "bridge/core/number_text.h"
#include "platform/win/text.h"
#include "platform/win/variant.h"

namespace bridge {
namespace {

platform::TVariant Changed(const VARIANT& value, VARTYPE vt) {
    platform::TVariant out;
    const HRESULT hr = VariantChangeType(out.out(), const_cast<VARIANT*>(&value), 0, vt);
    if (FAILED(hr)) {
        char text[80];
        std::snprintf(text, sizeof text, "variant of type %u does not convert to type %u (0x%08lX)",
                      unsigned(V_VT(&value)), unsigned(vt), static_cast<unsigned long>(hr));
        throw EConvertError(text);
    }
    return out;
}

bool IsIntegerType(VARTYPE vt) {
    switch (vt) {
    case VT_I1:
    case VT_I2:
    case VT_I4:
    case VT_I8:
    case VT_INT:
    case VT_UI1:
    case VT_UI2:
    case VT_UI4:
    case VT_UI8:
    case VT_UINT: return true;
    default: return false;
    }
}

}  // namespace

int32_t VariantToInt(const VARIANT& value) { return V_I4(&Changed(value, VT_I4).get()); }

double VariantToDouble(const VARIANT& value) { return V_R8(&Changed(value, VT_R8).get()); }

bool VariantToBool(const VARIANT& value) { return V_BOOL(&Changed(value, VT_BOOL).get()) != VARIANT_FALSE; }

std::string VariantToText(const VARIANT& value, char decimalSeparator) {
    const VARTYPE vt = V_VT(&value);
    if (vt == VT_R4 || vt == VT_R8) return FormatReal(VariantToDouble(value), decimalSeparator);
    if (IsIntegerType(vt)) {
        // An unsigned 64-bit value is read directly, since one above 9223372036854775807 would not
        // fit the VT_I8 that the other integers pass through.
        if (vt == VT_UI8) return std::to_string(V_UI8(&value));
        return std::to_string(V_I8(&Changed(value, VT_I8).get()));
    }
    const platform::TVariant text = Changed(value, VT_BSTR);
    const BSTR b = V_BSTR(&text.get());
    // SysStringLen gives the stored length, so a null character inside the string does not cut it
    // short.
    return platform::AnsiFromWide(std::wstring(b, SysStringLen(b)));
}

}  // namespace bridge
