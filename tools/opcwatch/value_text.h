#pragma once
// How the watch client shows a value, a quality and a time stamp.
#include <windows.h>
#include <oleauto.h>

#include <string>

namespace opcwatch {

// The value in the invariant locale; an array as its element count, a value without a text form as its VARTYPE.
std::wstring ValueText(const VARIANT& value);
// "good", "uncertain" or "bad", the sub-status where it has a name, and the code: "bad, not connected (0x08)".
std::wstring QualityText(WORD quality);
// A UTC time stamp as "2026-12-26 14:03:17.123 UTC"; "no time" for 0.
std::wstring TimeText(const FILETIME& time);

}  // namespace opcwatch
