#pragma once
// COM helpers of the in-process engine tests: reference counts, and a server object with an item server in place.
#include <windows.h>

#include "OpcEngineComn.h"
#include "opcserver/OpcEngineServer_ServerImpl.h"
#include "platform/win/com_init.h"
#include "platform/win/com_ptr.h"
#include "tests/opcserver/OpcEngineTestSupport.h"
#include "tests/opcserver/OpcServerClientSupport.h"

namespace opctest {

// The references a COM object holds right now.
inline ULONG RefCount(IUnknown* p) {
    p->AddRef();
    return p->Release();
}

// COM on this thread, an item server, and a new server object of the engine.
class ServerObjectTest : public ::testing::Test, protected TServerInterfaces {
protected:
    void SetUp() override {
        itemServer = opcserver::TOpcItemServer::Create<TRecordingItemServer>();
        itemServer->VendorInfo = "Test vendor Test server";
        ASSERT_EQ(opcserver::TServerImpl::CreateInstance(IID_IOPCServer, server.OutVoid()), S_OK);
        ASSERT_EQ(QueryTheOtherInterfaces(), S_OK);
    }
    void TearDown() override {
        ReleaseInterfaces();
        itemServer.reset();
    }

    platform::TComInit com;
    std::unique_ptr<TRecordingItemServer> itemServer;
};

}  // namespace opctest
