#pragma once
// An item server of the tests' own, recording what the engine tells it, and a message pump for the main thread.
#include <windows.h>

#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "opcserver/OpcEngineServer.h"

namespace opctest {

class TRecordingItemServer : public opcserver::TOpcItemServer {
public:
    TRecordingItemServer() : TOpcItemServer("TRecordingItemServer") {}

    void ReadItemValue(DWORD, WORD& quality, platform::TVariant& value) override { value = platform::TVariant::I4(0); }
    void WriteItemValue(DWORD, const VARIANT&) override {}
    opcserver::TServerOption GetOptions() override { return Options; }
    void HandleWindowException(std::exception_ptr) override { ++WindowExceptions; }
    void ClientConnected(opcserver::TClientInfo& c) override { Record(1, &c); }
    void ClientDisconnected(opcserver::TClientInfo& c) override { Record(2, &c); }
    void ClientNameChanged(opcserver::TClientInfo& c) override { Record(3, &c); }
    void GroupAdded(opcserver::TGroupInfo& g) override { Record(4, &g); }
    void GroupRemoved(opcserver::TGroupInfo& g) override { Record(5, &g); }
    void ItemAdded(opcserver::TGroupItemInfo& i) override { Record(6, &i); }
    void ItemRemoved(opcserver::TGroupItemInfo& i) override { Record(7, &i); }
    void GetCurrentTimestamp(FILETIME& time) override {
        if (FixedClock) time = Clock; else TOpcItemServer::GetCurrentTimestamp(time);
    }

    void Record(int code, const void* obj) {
        Notifications.emplace_back(code, obj);
        if (OnNotify) OnNotify(code, obj);
    }

    opcserver::TServerOption Options = 0;
    int WindowExceptions = 0;
    bool FixedClock = false;
    FILETIME Clock{};
    std::vector<std::pair<int, const void*>> Notifications;
    std::function<void(int, const void*)> OnNotify;
};

// Lets posted messages of this thread reach their windows.
inline void PumpMessages() {
    MSG msg;
    while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
        TranslateMessage(&msg);
        DispatchMessageA(&msg);
    }
}

}  // namespace opctest
