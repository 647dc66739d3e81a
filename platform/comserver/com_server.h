#pragma once
#include <windows.h>
#include <functional>
#include <memory>
#include <string>
#include <unordered_set>
#include <vector>

#include "platform/comserver/com_object_factory.h"
#include "platform/comserver/core/start_switches.h"

namespace platform::comserver {

// The program as an out-of-process COM server: start switches, registry entries written at every start, class
// objects registered with COM, the count of live server objects and of LockServer locks, and the end of a
// program that COM started once the last object is released and no lock is held. Main thread only (apartment).
class TComServer {
public:
    TComServer() = default;
    TComServer(const TComServer&) = delete;
    TComServer& operator=(const TComServer&) = delete;
    ~TComServer();

    TComObjectFactory& AddFactory(std::unique_ptr<TComObjectFactory> factory);

    // Reads the switches, updates the registry and registers the class objects. False when the program has to
    // end now, with its exit code: after REGSERVER or UNREGSERVER (1 when the registry refused), or when COM
    // started it and its class objects cannot be registered. On any other start a registry failure is logged only.
    bool Start(const std::vector<std::string>& args, int& exitCode);
    void RevokeClassObjects() noexcept;

    bool Stopping() const { return stopping_; }
    long ObjectCount() const { return objects_; }

    void ObjectCreated() noexcept;
    void ObjectDestroyed() noexcept;
    void Lock() noexcept;
    void Unlock() noexcept;

    // What ends the program at the last release; posts WM_QUIT to the thread that started the server by default.
    void SetOnLastRelease(std::function<void()> action);

    // Objects a client may hold (see TClientHeldObject).
    void AddHeld(IUnknown* object);
    void RemoveHeld(IUnknown* object) noexcept;
    // At the program's end, while everything the objects use still stands: cuts every client off every held
    // object, so that each is destroyed now unless the process itself still holds it (then with its holder).
    void DisconnectClients() noexcept;
    size_t HeldCount() const { return held_.size(); }

    // For the main window's close handling: true when it may close; asks the user the program's question, to be
    // answered yes or no, first while objects live.
    bool ConfirmClose(HWND owner, const std::wstring& question) const;

private:
    void EndWhenUnused() noexcept;

    std::vector<std::unique_ptr<TComObjectFactory>> factories_;
    std::vector<DWORD> cookies_;
    TStartMode mode_ = TStartMode::Standalone;
    DWORD mainThread_ = 0;
    long objects_ = 0;
    long locks_ = 0;
    bool stopping_ = false;
    std::function<void()> onLastRelease_;
    std::unordered_set<IUnknown*> held_;
};

// The process's COM server.
TComServer& ComServer();

// Lets go of every reference that clients hold on the object through COM; the object may be destroyed in the call
// unless the caller holds it.
void CutOffClients(IUnknown* object) noexcept;

// Counts one live server object for the program's lifetime: a member of every server object.
class TServerObjectCount {
public:
    TServerObjectCount() { ComServer().ObjectCreated(); }
    TServerObjectCount(const TServerObjectCount&) = delete;
    TServerObjectCount& operator=(const TServerObjectCount&) = delete;
    ~TServerObjectCount() { ComServer().ObjectDestroyed(); }
};

// Keeps its object in the server's list of objects a client may hold: a member of every COM object the server
// hands out, so that the program's end reaches each one that clients still hold.
class TClientHeldObject {
public:
    explicit TClientHeldObject(IUnknown* object) : object_(object) { ComServer().AddHeld(object_); }
    TClientHeldObject(const TClientHeldObject&) = delete;
    TClientHeldObject& operator=(const TClientHeldObject&) = delete;
    ~TClientHeldObject() { ComServer().RemoveHeld(object_); }

private:
    IUnknown* object_;
};

std::vector<std::string> ProgramArguments();  // without the program name, in the ANSI code page

}  // namespace platform::comserver
