#pragma once
// A connection point for at most one sink of one outgoing interface, and the enumerator over it.
#include <windows.h>
#include <ocidl.h>
#include <olectl.h>  // CONNECT_E_ codes

#include <functional>

#include "platform/comserver/com_server.h"
#include "platform/win/com_ptr.h"
#include "platform/win/interfaced_object.h"

namespace opcserver {

// Owned by its container and counted on it: every reference a client holds on the point keeps the container alive.
class TConnectionPoint : public IConnectionPoint {
public:
    // The owner takes what it needs from the sink; it raises EOpcError to refuse a sink it cannot use.
    using TConnectHook = std::function<void(IUnknown* sink, bool connecting)>;

    TConnectionPoint(IUnknown* container, const IID& interfaceId, TConnectHook onConnect);
    TConnectionPoint(const TConnectionPoint&) = delete;
    TConnectionPoint& operator=(const TConnectionPoint&) = delete;
    virtual ~TConnectionPoint() = default;  // lets go of a connected sink without calling the hook

    STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override;
    STDMETHODIMP_(ULONG) AddRef() override { return Container->AddRef(); }
    STDMETHODIMP_(ULONG) Release() override { return Container->Release(); }

    STDMETHODIMP GetConnectionInterface(IID* pIID) override;
    STDMETHODIMP GetConnectionPointContainer(IConnectionPointContainer** ppCPC) override;
    STDMETHODIMP Advise(IUnknown* pUnkSink, DWORD* pdwCookie) override;
    STDMETHODIMP Unadvise(DWORD dwCookie) override;
    STDMETHODIMP EnumConnections(IEnumConnections** ppEnum) override;

    bool Connected() const { return static_cast<bool>(Sink); }

    IUnknown* const Container;  // not counted: the container owns the point
    const IID InterfaceId;

private:
    platform::TComPtr<IUnknown> Sink;
    TConnectHook OnConnect;
    platform::comserver::TClientHeldObject held_{this};
};

// IEnumConnectionPoints over the single connection point of a server object or a group.
class TEnumerateCP : public platform::TInterfacedObject<IEnumConnectionPoints> {
public:
    TEnumerateCP(IConnectionPoint* point, ULONG position) : Point(point), Position(position ? 1 : 0) {}

    STDMETHODIMP Next(ULONG celt, IConnectionPoint** rgpcn, ULONG* pceltFetched) override;
    STDMETHODIMP Skip(ULONG celt) override;
    STDMETHODIMP Reset() override;
    STDMETHODIMP Clone(IEnumConnectionPoints** ppEnum) override;

private:
    platform::TComPtr<IConnectionPoint> Point;
    ULONG Position;  // 0 before the point was handed out, 1 after
    platform::comserver::TClientHeldObject held_{this};
};

}  // namespace opcserver
