#pragma once
// The OPC side of the server from the program's start to its end: the main thread's apartment, the item server
// with its registration, and the COM server start-up. The program's start owns it.
#include <windows.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "opcserver/opc.h"
#include "platform/win/com_init.h"

namespace opcserver {

class TOpcSide {
public:
    // Makes the item server and registers it: the program's OPC unit, or a stand-in of the tests.
    using TItemServerMaker = std::unique_ptr<TVirlo80> (*)();

    // The apartment, then the item server and its registration (the engine's window exists from then on). The
    // COM layer and the COM methods log through log from here on.
    explicit TOpcSide(std::function<void(const std::string&)> log, TItemServerMaker makeItemServer = InitOpcUnit);
    ~TOpcSide() { End(); }
    TOpcSide(const TOpcSide&) = delete;
    TOpcSide& operator=(const TOpcSide&) = delete;

    // Command-line switches, registration, class objects. False when the program is to end here, with exitCode:
    // after registering or unregistering (1 when the registry refused), or when COM started the program and its
    // class object cannot be registered.
    bool StartComServer(const std::vector<std::string>& args, int& exitCode);

    // The device list for the item server, as the main window loads and frees it; nothing once End has run.
    void SetDevices(bridge::TServer* devices) {
        if (itemServer_) itemServer_->SetDevices(devices);
    }

    // For the main window's close: true when it may close; asks the user first while clients hold objects.
    bool MayClose(HWND owner) const;

    // Once the message loop has ended, and before the devices go: no new client is let in; the apartment ends,
    // which drops every client's hold on every engine object (server objects, groups, items, enumerators), so
    // they are destroyed while the item server still stands; then the item server and its window. Idempotent.
    void End() noexcept;

private:
    std::optional<platform::TComInit> apartment_;
    std::unique_ptr<TVirlo80> itemServer_;
};

}  // namespace opcserver
