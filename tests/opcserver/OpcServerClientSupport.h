#pragma once
// What a client of the engine's server object holds, in process and across processes: the server's three
// interfaces, sinks for its connection point, and the texts and locales it hands out.
#include <windows.h>
#include <ocidl.h>

#include <string>
#include <vector>

#include "OpcEngineComn.h"
#include "OpcEngineDa.h"
#include "platform/win/com_ptr.h"
#include "platform/win/interfaced_object.h"
#include "platform/win/task_mem.h"

namespace opctest {

// A text the server allocated, freed here.
inline std::wstring TakeString(LPWSTR s) {
    platform::TTaskMem<wchar_t> owner(s);
    return s ? std::wstring(s) : std::wstring();
}

// The locales the server offers, in its order; empty when it refuses to tell.
inline std::vector<LCID> AvailableLocales(IOPCCommon* common) {
    DWORD count = 0;
    LCID* raw = nullptr;
    if (common->QueryAvailableLocaleIDs(&count, &raw) != S_OK) return {};
    platform::TTaskMem<LCID> locales(raw);
    return std::vector<LCID>(locales.get(), locales.get() + count);
}

class TShutdownSink : public platform::TInterfacedObject<IOPCShutdown> {
public:
    STDMETHODIMP ShutdownRequest(LPCWSTR) override { return S_OK; }
};

// A sink that offers nothing but IUnknown.
class TPlainSink : public platform::TInterfacedObject<IUnknown> {};

// The server's interfaces as a client holds them, let go in the reverse order.
class TServerInterfaces {
protected:
    HRESULT QueryTheOtherInterfaces() {
        HRESULT hr = server.As(common);
        return FAILED(hr) ? hr : server.As(container);
    }
    void ReleaseInterfaces() {
        container.Reset();
        common.Reset();
        server.Reset();
    }

    platform::TComPtr<IOPCServer> server;
    platform::TComPtr<IOPCCommon> common;
    platform::TComPtr<IConnectionPointContainer> container;
};

}  // namespace opctest
