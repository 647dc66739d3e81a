// The engine window: group timers, queued tasks and notifications all run through it on the main thread.
// Any program on the desktop can post to a top-level window, so every message is checked against the live sets.
#include <memory>

#include "opcserver/OpcEngineServer.h"
#include "opcserver/core/string_ids.h"

namespace opcserver {

namespace {

const char kEngineWindowClass[] = "OpcEngineWindow";

struct TNotification {
    bool Active = false;
    WPARAM Code = 0;
    LPARAM Obj = 0;
};
TNotification g_notifying;  // the notification the engine is sending right now

TOpcItemServer* CurrentItemServer() {
    try {
        return &ItemServer();
    } catch (const EOpcServer&) {
        return nullptr;
    }
}

void DispatchNotification(TOpcItemServer& server, WPARAM code, LPARAM obj) {
    switch (code) {
    case ncClientConnected: server.ClientConnected(*reinterpret_cast<TClientInfo*>(obj)); break;
    case ncClientDisconnected: server.ClientDisconnected(*reinterpret_cast<TClientInfo*>(obj)); break;
    case ncClientNameChanged: server.ClientNameChanged(*reinterpret_cast<TClientInfo*>(obj)); break;
    case ncGroupAdded: server.GroupAdded(*reinterpret_cast<TGroupInfo*>(obj)); break;
    case ncGroupRemoved: server.GroupRemoved(*reinterpret_cast<TGroupInfo*>(obj)); break;
    case ncItemAdded: server.ItemAdded(*reinterpret_cast<TGroupItemInfo*>(obj)); break;
    case ncItemRemoved: server.ItemRemoved(*reinterpret_cast<TGroupItemInfo*>(obj)); break;
    default: break;
    }
}

void HandleEngineMessage(UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_TIMER:
        if (TLiveGroup* group = LiveGroups.Find(wParam)) group->TimerTick();
        break;
    case WM_OPCNOTIFY:
        if (TOpcItemServer* server = CurrentItemServer())
            if (g_notifying.Active && g_notifying.Code == wParam && g_notifying.Obj == lParam)
                DispatchNotification(*server, wParam, lParam);
        break;
    case WM_OPCTASK:
        if (TLiveTask* found = LiveTasks.Find(wParam)) {
            std::unique_ptr<TLiveTask> task(found);
            LiveTasks.Remove(wParam);
            task->Execute();
        }
        break;
    }
}

LRESULT CALLBACK EngineWndProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message != WM_TIMER && message != WM_OPCNOTIFY && message != WM_OPCTASK)
        return DefWindowProcA(window, message, wParam, lParam);
    try {
        HandleEngineMessage(message, wParam, lParam);
        return 0;
    } catch (...) {
        // nothing may leave a window procedure; the item server decides what a failed tick or task means
        try {
            if (TOpcItemServer* server = CurrentItemServer()) server->HandleWindowException(std::current_exception());
        } catch (...) {
        }
        return 1;
    }
}

}  // namespace

void TOpcItemServer::CreateEngineWindow() {
    HINSTANCE instance = GetModuleHandleA(nullptr);
    WNDCLASSA windowClass{};
    windowClass.lpfnWndProc = EngineWndProc;
    windowClass.hInstance = instance;
    windowClass.lpszClassName = kEngineWindowClass;
    RegisterClassA(&windowClass);  // a class left from an earlier item server of the process is as good
    window_.reset(CreateWindowExA(0, kEngineWindowClass, "", 0, 0, 0, 0, 0, nullptr, nullptr, instance, nullptr));
    if (!window_) throw OpcServerError(IDS_NO_ENGINE_WINDOW);
}

bool TOpcItemServer::StartGroupTimer(UINT_PTR identity, UINT rate) {
    return SetTimer(window_.get(), identity, rate, nullptr) != 0;
}

void TOpcItemServer::StopGroupTimer(UINT_PTR identity) {
    // The system makes a timer's message from the timer itself when the queue is read: killing it leaves none of this
    // group's waiting, and the other groups keep theirs. A stray one that still came would name no live group.
    KillTimer(window_.get(), identity);
}

void NotifyItemServer(TNotifyCode code, const void* obj) {
    TOpcItemServer* server = CurrentItemServer();
    if (!server) return;
    // a handler may cause further notifications: keep the outer one for when this send returns
    TNotification outer = g_notifying;
    g_notifying = TNotification{true, code, reinterpret_cast<LPARAM>(obj)};
    SendMessageA(server->EngineWindow(), WM_OPCNOTIFY, code, reinterpret_cast<LPARAM>(obj));
    g_notifying = outer;
}

}  // namespace opcserver
