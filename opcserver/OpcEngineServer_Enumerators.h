#pragma once
// Snapshot enumerators handed to clients: strings (group names, browse results) and interface references (groups).
#include <windows.h>
#include <objidl.h>

#include <string>
#include <vector>

#include "platform/comserver/com_server.h"
#include "platform/win/com_ptr.h"
#include "platform/win/interfaced_object.h"

namespace opcserver {

// The creator fills Strings before it hands the enumerator out; the order is the creator's.
class TStringsEnumerator : public platform::TInterfacedObject<IEnumString> {
public:
    TStringsEnumerator() = default;
    ULONG Count() const { return static_cast<ULONG>(Strings.size()); }

    STDMETHODIMP Next(ULONG celt, LPOLESTR* rgelt, ULONG* pceltFetched) override;
    STDMETHODIMP Skip(ULONG celt) override;
    STDMETHODIMP Reset() override;
    STDMETHODIMP Clone(IEnumString** ppenum) override;

    std::vector<std::wstring> Strings;

private:
    ULONG Position = 0;
    platform::comserver::TClientHeldObject held_{this};
};

// Holds a counted reference on every element; the client gets one more for each element handed out.
class TUnkEnumerator : public platform::TInterfacedObject<IEnumUnknown> {
public:
    TUnkEnumerator() = default;
    ULONG Count() const { return static_cast<ULONG>(Elements.size()); }
    void Add(IUnknown* element) { Elements.emplace_back(element); }

    STDMETHODIMP Next(ULONG celt, IUnknown** rgelt, ULONG* pceltFetched) override;
    STDMETHODIMP Skip(ULONG celt) override;
    STDMETHODIMP Reset() override;
    STDMETHODIMP Clone(IEnumUnknown** ppenum) override;

private:
    std::vector<platform::TComPtr<IUnknown>> Elements;
    ULONG Position = 0;
    platform::comserver::TClientHeldObject held_{this};
};

// Skip's rule for both: past the end (whatever the count, up to 2^32 - 1) stops at the end and answers S_FALSE.
HRESULT SkipPosition(ULONG count, ULONG celt, ULONG& position);

}  // namespace opcserver
