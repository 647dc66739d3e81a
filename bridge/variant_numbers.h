#pragma once
// A variable's value seen as a number or a text, by the platform's variant conversion rules.
#include <windows.h>
#include <oleauto.h>
#include <cstdint>
#include <string>

namespace bridge {

// Each raises EConvertError when the variant does not convert.
int32_t VariantToInt(const VARIANT& value);
double VariantToDouble(const VARIANT& value);
bool VariantToBool(const VARIANT& value);

// Integers in decimal, reals in the general form with the given decimal separator, anything else as the
// platform converts it to text.
std::string VariantToText(const VARIANT& value, char decimalSeparator);

}  // namespace bridge
