/*
 * Implements a connection point that holds one sink at most, and an enumerator over that single
 * point. The owner learns of each connect and disconnect through a hook, which runs before Sink
 * changes, so an exception from it leaves the connection as it was. The enumerator's whole state
 * is Position: 0 before the point, 1 after it.
 */
#include "opcserver/OpcEngineServer_ConnectionPoint.h"

#include <utility>

#include "opcserver/com_boundary.h"
#include "opcserver/core/arg_checks.h"

namespace opcserver {

TConnectionPoint::TConnectionPoint(IUnknown* container, const IID& interfaceId, TConnectHook onConnect)
    : Container(container), InterfaceId(interfaceId), OnConnect(std::move(onConnect)) {}

STDMETHODIMP TConnectionPoint::QueryInterface(REFIID riid, void** ppv) {
    if (!ppv) return E_POINTER;
    if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, IID_IConnectionPoint)) {
        *ppv = static_cast<IConnectionPoint*>(this);
        // The pointer handed out carries its own reference, which the client releases.
        AddRef();
        return S_OK;
    }
    *ppv = nullptr;
    return E_NOINTERFACE;
}

STDMETHODIMP TConnectionPoint::GetConnectionInterface(IID* pIID) {
    if (!pIID) return E_POINTER;
    *pIID = InterfaceId;
    return S_OK;
}

STDMETHODIMP TConnectionPoint::GetConnectionPointContainer(IConnectionPointContainer** ppCPC) {
    if (!ppCPC) return E_POINTER;
    *ppCPC = nullptr;
    return Container->QueryInterface(IID_IConnectionPointContainer, reinterpret_cast<void**>(ppCPC));
}

STDMETHODIMP TConnectionPoint::Advise(IUnknown* pUnkSink, DWORD* pdwCookie) {
    try {
        if (!pdwCookie) return E_POINTER;
        *pdwCookie = 0;
        // A second sink is refused until Unadvise has cleared the first, so Sink never gets
        // replaced and the constant cookie 1 is unambiguous.
        if (Sink) return CONNECT_E_ADVISELIMIT;
        // a null sink would leave the owner believing in a connection that does not exist
        if (!pUnkSink) return E_POINTER;
        // Runs before the sink is stored: a hook that raises refuses the connection, and the
        // client gets the error with cookie 0.
        if (OnConnect) OnConnect(pUnkSink, true);
        Sink = platform::TComPtr<IUnknown>(pUnkSink);
        *pdwCookie = 1;
        return S_OK;
    } catch (...) {
        return ComBoundaryResult("IConnectionPoint::Advise");
    }
}

STDMETHODIMP TConnectionPoint::Unadvise(DWORD) {
    try {
        // one sink at most: any cookie names it
        if (!Sink) return CONNECT_E_NOCONNECTION;
        // The hook is given the sink while the reference is still held; releasing it first could
        // leave the hook with a destroyed object.
        if (OnConnect) OnConnect(Sink.get(), false);
        Sink.Reset();
        return S_OK;
    } catch (...) {
        return ComBoundaryResult("IConnectionPoint::Unadvise");
    }
}

STDMETHODIMP TConnectionPoint::EnumConnections(IEnumConnections** ppEnum) {
    if (ppEnum) *ppEnum = nullptr;
    return E_NOTIMPL;
}

STDMETHODIMP TEnumerateCP::Next(ULONG celt, IConnectionPoint** rgpcn, ULONG* pceltFetched) {
    if (pceltFetched) *pceltFetched = 0;
    if (IsWrappingCount(celt)) return E_INVALIDARG;
    // Either 1 or 0, since Position is only ever 0 or 1 here.
    ULONG left = 1 - Position;
    ULONG fetched = 0;
    if (celt > 0) {
        if (!rgpcn) return E_POINTER;
        // Cleared even when nothing is left, so a client that asks again at the end reads null and
        // not an old pointer.
        rgpcn[0] = nullptr;
        if (left == 1) {
            Point.CopyTo(&rgpcn[0]);
            Position = 1;
            fetched = 1;
        }
    }
    if (pceltFetched) *pceltFetched = fetched;
    // Asking for 5 from the start delivers one point and S_FALSE; asking for exactly 1 gives S_OK,
    // and asking for 1 again gives S_FALSE with none fetched.
    return celt == left ? S_OK : S_FALSE;
}

// Skip(1) from the start returns S_OK. Skip(3) also moves to the end but returns S_FALSE, because
// only one element could be passed over.
STDMETHODIMP TEnumerateCP::Skip(ULONG celt) {
    if (Position == 0 && celt > 0) {
        Position = 1;
        return celt == 1 ? S_OK : S_FALSE;
    }
    return celt == 0 ? S_OK : S_FALSE;
}

STDMETHODIMP TEnumerateCP::Reset() {
    Position = 0;
    return S_OK;
}

STDMETHODIMP TEnumerateCP::Clone(IEnumConnectionPoints** ppEnum) {
    if (!ppEnum) return E_POINTER;
    *ppEnum = nullptr;
    try {
        // The copy starts at the current position, so a clone of an exhausted enumerator is
        // exhausted too until its own Reset.
        platform::TComPtr<IEnumConnectionPoints> clone(new TEnumerateCP(Point.get(), Position));
        *ppEnum = clone.Detach();
        return S_OK;
    } catch (...) {
        return ComBoundaryResult("IEnumConnectionPoints::Clone", E_UNEXPECTED);
    }
}

}  // namespace opcserver
