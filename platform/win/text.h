#pragma once
#include <optional>
#include <string>

namespace platform {

// Text is 8-bit in the system's ANSI code page inside the programs and UTF-16 only at the COM boundary.
std::wstring WideFromAnsi(const std::string& s);
std::string AnsiFromWide(const wchar_t* s);  // a null pointer gives an empty string
std::string AnsiFromWide(const std::wstring& s);
// No value when a character has no exact ANSI form: a name from a client must never turn into another name.
// A null pointer gives an empty string.
std::optional<std::string> StrictAnsiFromWide(const wchar_t* s);

}  // namespace platform
