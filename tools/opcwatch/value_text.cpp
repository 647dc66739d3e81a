/*
 * Turns the three parts of an OPC item reading, its value, quality and time stamp, into text for
 * display. The functions share no state and leave their arguments unchanged.
 */
#include "tools/opcwatch/value_text.h"

#include <cwchar>

namespace opcwatch {

std::wstring ValueText(const VARIANT& value) {
    wchar_t buffer[64];
    if (V_VT(&value) & VT_ARRAY) {
        SAFEARRAY* array = (V_VT(&value) & VT_BYREF) ? *V_ARRAYREF(&value) : V_ARRAY(&value);
        // These bounds make a missing array count as 0 elements, since -1 - 0 + 1 = 0.
        LONG low = 0, high = -1;
        if (array && SafeArrayGetDim(array) >= 1) {
            // Only the first dimension is counted; bounds 1 to 5 give 5.
            SafeArrayGetLBound(array, 1, &low);
            SafeArrayGetUBound(array, 1, &high);
        }
        std::swprintf(buffer, 64, L"[array of %ld]", high - low + 1);
        return buffer;
    }
    if (V_VT(&value) == VT_EMPTY) return L"(empty)";
    // A null BSTR is a valid empty string. The quotes tell the text "12" from the number 12.
    if (V_VT(&value) == VT_BSTR) return L"\"" + std::wstring(V_BSTR(&value) ? V_BSTR(&value) : L"") + L"\"";
    VARIANT text;
    VariantInit(&text);
    // Converts into a separate variant, so the caller's value keeps its type. The flag makes
    // booleans come out as words instead of -1 and 0.
    if (SUCCEEDED(
            VariantChangeTypeEx(&text, const_cast<VARIANT*>(&value), LOCALE_INVARIANT, VARIANT_ALPHABOOL, VT_BSTR))) {
        std::wstring r(V_BSTR(&text), SysStringLen(V_BSTR(&text)));
        VariantClear(&text);
        return r;
    }
    std::swprintf(buffer, 64, L"(VARTYPE %u)", static_cast<unsigned>(V_VT(&value)));
    return buffer;
}

std::wstring QualityText(WORD quality) {
    const wchar_t* major = (quality & 0xC0) == 0xC0 ? L"good" : (quality & 0xC0) == 0x40 ? L"uncertain" : L"bad";
    const wchar_t* sub = nullptr;
    // The mask drops the two lowest bits, which hold the limit status, so 0x09 is still named "not
    // connected" while the code shown stays 0x09.
    switch (quality & 0xFC) {
    case 0x04: sub = L"configuration error"; break;
    case 0x08: sub = L"not connected"; break;
    case 0x0C: sub = L"device failure"; break;
    case 0x10: sub = L"sensor failure"; break;
    case 0x14: sub = L"last known value"; break;
    case 0x18: sub = L"communication failure"; break;
    case 0x1C: sub = L"out of service"; break;
    case 0x44: sub = L"last usable value"; break;
    case 0x54: sub = L"engineering units exceeded"; break;
    case 0xD8: sub = L"local override"; break;
    default: break;
    }
    wchar_t code[16];
    std::swprintf(code, 16, L" (0x%02X)", static_cast<unsigned>(quality));
    std::wstring r = major;
    if (sub) r += std::wstring(L", ") + sub;
    return r + code;
}

std::wstring TimeText(const FILETIME& time) {
    if (time.dwLowDateTime == 0 && time.dwHighDateTime == 0) return L"no time";
    SYSTEMTIME t;
    if (!FileTimeToSystemTime(&time, &t)) return L"bad time";
    wchar_t buffer[40];
    std::swprintf(buffer, 40, L"%04u-%02u-%02u %02u:%02u:%02u.%03u UTC", t.wYear, t.wMonth, t.wDay, t.wHour, t.wMinute,
                  t.wSecond, t.wMilliseconds);
    return buffer;
}

}  // namespace opcwatch
