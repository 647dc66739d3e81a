#pragma once
// COM helpers of the in-process engine tests: sinks that count their references, and an item server in place.
#include <windows.h>

#include "OpcEngineComn.h"
#include "opcserver/OpcEngineServer_ServerImpl.h"
#include "platform/win/com_init.h"
#include "platform/win/com_ptr.h"
#include "platform/win/interfaced_object.h"
#include "tests/opcserver/OpcEngineTestSupport.h"

namespace opctest {

// The references a COM object holds right now.
inline ULONG RefCount(IUnknown* p) {
    p->AddRef();
    return p->Release();
}

class TShutdownSink : public platform::TInterfacedObject<IOPCShutdown> {
public:
    STDMETHODIMP ShutdownRequest(LPCWSTR) override { return S_OK; }
};

// A sink that offers nothing but IUnknown.
class TPlainSink : public platform::TInterfacedObject<IUnknown> {};

// COM on this thread, an item server, and a new server object of the engine.
class ServerObjectTest : public ::testing::Test {
protected:
    void SetUp() override {
        itemServer = opcserver::TOpcItemServer::Create<TRecordingItemServer>();
        itemServer->VendorInfo = "Test vendor Test server";
        ASSERT_EQ(opcserver::TServerImpl::CreateInstance(IID_IOPCServer, server.OutVoid()), S_OK);
        ASSERT_EQ(server.As(common), S_OK);
        ASSERT_EQ(server.As(container), S_OK);
    }
    void TearDown() override {
        container.Reset();
        common.Reset();
        server.Reset();
        itemServer.reset();
    }

    platform::TComInit com;
    std::unique_ptr<TRecordingItemServer> itemServer;
    platform::TComPtr<IOPCServer> server;
    platform::TComPtr<IOPCCommon> common;
    platform::TComPtr<IConnectionPointContainer> container;
};

}  // namespace opctest
