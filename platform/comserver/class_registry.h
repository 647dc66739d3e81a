#pragma once
#include <windows.h>
#include <cstdint>
#include <string>

#include "platform/win/win_error.h"

namespace platform::comserver {

// A registry entry of the server could not be written or removed (a user without rights, most often).
class ERegistrationError : public EWinError {
public:
    explicit ERegistrationError(const std::string& what, uint32_t code = 0) : EWinError(what, code) {}
};

// Keys under HKEY_CLASSES_ROOT.
void WriteClassesKey(const std::wstring& subkey, const std::wstring& defaultValue);
bool ClassesKeyExists(const std::wstring& subkey);
// Removes one key that has no subkeys; a key that is not there counts as removed.
void DeleteClassesKey(const std::wstring& subkey);
// Removes the key only when it is there and empty of subkeys; never reports anything.
void DeleteClassesKeyIfEmpty(const std::wstring& subkey) noexcept;

std::wstring GuidText(const GUID& guid);  // "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}"

}  // namespace platform::comserver
