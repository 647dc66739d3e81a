#include "platform/comserver/com_server.h"

#include <shellapi.h>
#include <exception>
#include <utility>

#include "platform/comserver/com_log.h"
#include "platform/win/local_mem.h"
#include "platform/win/program_path.h"
#include "platform/win/text.h"
#include "platform/win/win_error.h"

namespace platform::comserver {

TComServer::~TComServer() { RevokeClassObjects(); }

TComObjectFactory& TComServer::AddFactory(std::unique_ptr<TComObjectFactory> factory) {
    factories_.push_back(std::move(factory));
    return *factories_.back();
}

bool TComServer::Start(const std::vector<std::string>& args, int& exitCode) {
    mode_ = StartModeFromArgs(args);
    mainThread_ = GetCurrentThreadId();
    const bool registering = mode_ == TStartMode::RegServer || mode_ == TStartMode::UnregServer;
    try {
        // The first refusal leaves the loop, so the factories after it are not updated in this
        // run.
        for (auto& factory : factories_) factory->UpdateRegistry(mode_ != TStartMode::UnregServer);
    } catch (const std::exception& e) {
        ComLog(std::string(mode_ == TStartMode::UnregServer ? "Unregistration failed: " : "Registration failed: ") +
               e.what());
        if (registering) {
            exitCode = 1;
            return false;
        }
    }
    if (registering) {
        exitCode = 0;
        return false;
    }
    for (auto& factory : factories_) {
        DWORD cookie = 0;
        HRESULT hr = CoRegisterClassObject(factory->ClassId(), factory->ClassObject(), CLSCTX_LOCAL_SERVER,
                                           REGCLS_MULTIPLEUSE, &cookie);
        if (FAILED(hr)) {
            ComLog("Cannot register the class object of " + factory->ClassName() + " (error " +
                   HexCode(static_cast<uint32_t>(hr)) + ")");
            // COM started the program for a client that could not reach it now, so the class
            // objects registered so far are withdrawn. A program started by a user goes on with
            // its remaining classes.
            if (mode_ == TStartMode::Automation) {
                RevokeClassObjects();
                exitCode = 1;
                return false;
            }
            continue;
        }
        cookies_.push_back(cookie);
    }
    return true;
}

void TComServer::RevokeClassObjects() noexcept {
    for (DWORD cookie : cookies_) CoRevokeClassObject(cookie);
    // Emptying the list makes a second call harmless; the last release, the shutdown and the
    // destructor may all come here.
    cookies_.clear();
}

void TComServer::ObjectCreated() noexcept { ++objects_; }

void TComServer::ObjectDestroyed() noexcept {
    // An unmatched call stays at 0 and cannot make the count negative.
    if (objects_ > 0) --objects_;
    EndWhenUnused();
}

void TComServer::Lock() noexcept { ++locks_; }

void TComServer::Unlock() noexcept {
    if (locks_ > 0) --locks_;
    EndWhenUnused();
}

void TComServer::AddHeld(IUnknown* object) { held_.insert(object); }

void TComServer::RemoveHeld(IUnknown* object) noexcept { held_.erase(object); }

void TComServer::DisconnectClients() noexcept {
    // A destroyed object takes itself out of held_ through RemoveHeld, which would break a loop
    // running over the set itself.
    std::vector<IUnknown*> snapshot;
    try {
        snapshot.assign(held_.begin(), held_.end());
    } catch (...) {
        ComLog("No memory to cut the clients off at the end");
        return;
    }
    // an earlier disconnection may have freed an object along with its holder
    for (IUnknown* object : snapshot) {
        if (held_.count(object)) CutOffClients(object);
    }
}

void CutOffClients(IUnknown* object) noexcept {
    // Without this reference the disconnection could drop the last one and destroy the object
    // inside CoDisconnectObject. With it, destruction can come no earlier than the Release below.
    object->AddRef();  // alive until the stubs have let go of it
    CoDisconnectObject(object, 0);
    object->Release();
}

void TComServer::SetOnLastRelease(std::function<void()> action) { onLastRelease_ = std::move(action); }

void TComServer::EndWhenUnused() noexcept {
    // With 2 objects and no lock, the first release leaves 1 and returns here; the second leaves 0
    // and goes on.
    if (mode_ != TStartMode::Automation || stopping_ || objects_ > 0 || locks_ > 0) return;
    // Set before anything else and never reset: CreateInstance refuses from now on, and later
    // releases do not start the end again.
    stopping_ = true;
    // no new client may reach this process from now on: COM starts a fresh server for it
    RevokeClassObjects();
    try {
        if (onLastRelease_) {
            onLastRelease_();
            // An action that returns normally replaces WM_QUIT; one that throws falls through to
            // it.
            return;
        }
    } catch (...) {
        ComLog("The end of the program at the last release failed; it ends by WM_QUIT");
    }
    // Start has stored the thread id by now, since it also sets the Automation mode this point
    // requires.
    if (PostThreadMessageW(mainThread_, WM_QUIT, 0, 0)) return;
    try {
        ComLog("The program cannot end at the last release (error " + HexCode(GetLastError()) + ")");
    } catch (...) {
    }
}

bool TComServer::ConfirmClose(HWND owner, const std::wstring& question) const {
    if (objects_ <= 0) return true;
    return MessageBoxW(owner, question.c_str(), ProgramName().c_str(), MB_YESNO | MB_ICONWARNING | MB_DEFBUTTON2) ==
           IDYES;
}

TComServer& ComServer() {
    static TComServer server;
    return server;
}

std::vector<std::string> ProgramArguments() {
    std::vector<std::string> args;
    int count = 0;
    const TLocalMem<LPWSTR*> argv(CommandLineToArgvW(GetCommandLineW(), &count));
    // If the command line cannot be split the list is empty, which StartModeFromArgs reads as
    // Standalone.
    if (!argv) return args;
    for (int i = 1; i < count; ++i) args.push_back(AnsiFromWide(argv.get()[i]));
    return args;
}

}  // namespace platform::comserver
