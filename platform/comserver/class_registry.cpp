/*
 * Creates, probes and deletes keys under HKEY_CLASSES_ROOT and turns a GUID into its registry
 * text. Writing and plain deletion report a refusal by throwing ERegistrationError with the key's
 * full path and the Windows error code, while the probe and the delete-if-empty helper swallow
 * failures. No state is kept between calls.
 */
#include "platform/comserver/class_registry.h"

#include <objbase.h>

#include "platform/win/reg_key.h"
#include "platform/win/text.h"

namespace platform::comserver {

namespace {
[[noreturn]] void Fail(const char* what, const std::wstring& subkey, LONG code) {
    throw ERegistrationError(std::string(what) + " HKEY_CLASSES_ROOT\\" + AnsiFromWide(subkey),
                             static_cast<uint32_t>(code));
}
}  // namespace

void WriteClassesKey(const std::wstring& subkey, const std::wstring& defaultValue) {
    TRegKey key;
    LONG rc = RegCreateKeyExW(HKEY_CLASSES_ROOT, subkey.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_SET_VALUE,
                              nullptr, key.Out(), nullptr);
    if (rc != ERROR_SUCCESS) Fail("cannot create", subkey, rc);
    const BYTE* data = reinterpret_cast<const BYTE*>(defaultValue.c_str());
    // REG_SZ data is counted in bytes including the terminating null: a value of 3 characters
    // gives (3 + 1) * 2 = 8.
    DWORD bytes = static_cast<DWORD>((defaultValue.size() + 1) * sizeof(wchar_t));
    rc = RegSetValueExW(key.get(), nullptr, 0, REG_SZ, data, bytes);
    if (rc != ERROR_SUCCESS) Fail("cannot write", subkey, rc);
}

bool ClassesKeyExists(const std::wstring& subkey) {
    TRegKey key;
    return RegOpenKeyExW(HKEY_CLASSES_ROOT, subkey.c_str(), 0, KEY_READ, key.Out()) == ERROR_SUCCESS;
}

void DeleteClassesKey(const std::wstring& subkey) {
    LONG rc = RegDeleteKeyW(HKEY_CLASSES_ROOT, subkey.c_str());
    // RegDeleteKeyW refuses a key that still has subkeys, so callers have to delete the children
    // first.
    if (rc != ERROR_SUCCESS && rc != ERROR_FILE_NOT_FOUND) Fail("cannot delete", subkey, rc);
}

void DeleteClassesKeyIfEmpty(const std::wstring& subkey) noexcept {
    TRegKey key;
    if (RegOpenKeyExW(HKEY_CLASSES_ROOT, subkey.c_str(), 0, KEY_READ, key.Out()) != ERROR_SUCCESS) return;
    DWORD subkeys = 0;
    if (RegQueryInfoKeyW(key.get(), nullptr, nullptr, nullptr, &subkeys, nullptr, nullptr, nullptr, nullptr, nullptr,
                         nullptr, nullptr) != ERROR_SUCCESS ||
        subkeys != 0) {
        return;
    }
    // Windows keeps a deleted key until its last handle is closed, so this one goes first.
    key.reset();
    RegDeleteKeyW(HKEY_CLASSES_ROOT, subkey.c_str());
}

std::wstring GuidText(const GUID& guid) {
    wchar_t text[40] = {};
    StringFromGUID2(guid, text, 40);
    return text;
}

}  // namespace platform::comserver
