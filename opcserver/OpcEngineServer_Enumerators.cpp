#include "opcserver/OpcEngineServer_Enumerators.h"

#include "opcserver/com_boundary.h"
#include "opcserver/core/arg_checks.h"
#include "platform/win/task_mem.h"

namespace opcserver {

// Needs position <= count, or the subtraction wraps. With count 5 and position 3, a celt of 2
// moves to 5 with S_OK; a celt of 3 also stops at 5 but answers S_FALSE.
HRESULT SkipPosition(ULONG count, ULONG celt, ULONG& position) {
    // compared as a distance, so that position + celt cannot wrap around
    if (celt <= count - position) {
        position += celt;
        return S_OK;
    }
    position = count;
    return S_FALSE;
}

STDMETHODIMP TStringsEnumerator::Next(ULONG celt, LPOLESTR* rgelt, ULONG* pceltFetched) {
    try {
        if (pceltFetched) *pceltFetched = 0;
        TNextStep step = NextStep(Count(), Position, celt);
        if (FAILED(step.Result)) return step.Result;
        if (celt > 0 && !rgelt) return E_POINTER;
        ULONG n = step.Fetched;
        // every string is allocated before any is handed out: a refused one leaves the client with none
        std::vector<platform::TTaskString> copies;
        copies.reserve(n);
        for (ULONG i = 0; i < n; ++i) copies.push_back(platform::TaskWideString(Strings[Position + i].c_str()));
        for (ULONG i = 0; i < n; ++i) rgelt[i] = copies[i].Detach();
        Position += n;
        if (pceltFetched) *pceltFetched = n;
        return step.Result;
    } catch (...) {
        return ComBoundaryResult("IEnumString::Next");
    }
}

STDMETHODIMP TStringsEnumerator::Skip(ULONG celt) { return SkipPosition(Count(), celt, Position); }

STDMETHODIMP TStringsEnumerator::Reset() {
    Position = 0;
    return S_OK;
}

STDMETHODIMP TStringsEnumerator::Clone(IEnumString** ppenum) {
    if (!ppenum) return E_POINTER;
    *ppenum = nullptr;
    try {
        platform::TComPtr<TStringsEnumerator> clone(new TStringsEnumerator);
        // The smart pointer already owns the clone here, because copying the strings can throw.
        clone->Strings = Strings;
        clone->Position = Position;
        *ppenum = clone.Detach();
        return S_OK;
    } catch (...) {
        return ComBoundaryResult("IEnumString::Clone", E_UNEXPECTED);
    }
}

STDMETHODIMP TUnkEnumerator::Next(ULONG celt, IUnknown** rgelt, ULONG* pceltFetched) {
    if (pceltFetched) *pceltFetched = 0;
    TNextStep step = NextStep(Count(), Position, celt);
    if (FAILED(step.Result)) return step.Result;
    if (celt > 0 && !rgelt) return E_POINTER;
    ULONG n = step.Fetched;
    for (ULONG i = 0; i < n; ++i) Elements[Position + i].CopyTo(&rgelt[i]);
    Position += n;
    if (pceltFetched) *pceltFetched = n;
    return step.Result;
}

STDMETHODIMP TUnkEnumerator::Skip(ULONG celt) { return SkipPosition(Count(), celt, Position); }

STDMETHODIMP TUnkEnumerator::Reset() {
    Position = 0;
    return S_OK;
}

STDMETHODIMP TUnkEnumerator::Clone(IEnumUnknown** ppenum) {
    if (!ppenum) return E_POINTER;
    *ppenum = nullptr;
    try {
        platform::TComPtr<TUnkEnumerator> clone(new TUnkEnumerator);
        clone->Elements = Elements;
        clone->Position = Position;
        *ppenum = clone.Detach();
        return S_OK;
    } catch (...) {
        return ComBoundaryResult("IEnumUnknown::Clone", E_UNEXPECTED);
    }
}

}  // namespace opcserver
