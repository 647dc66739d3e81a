/*
 * Brings work from the ports' threads to the main thread as posted messages that carry a port's id
 * instead of a pointer. The window procedure looks the id up and calls the port, and a timer ticks
 * all registered ports. The first Acquire creates the window and the last Release deletes it, both
 * on the main thread.
 */
#include "platform/ports/port_window.h"

#include <atomic>

#include "platform/ports/port.h"
#include "platform/ports/port_error.h"

namespace platform {
namespace {

constexpr UINT kDataMessage = WM_APP + 0x301;
constexpr UINT kEventMessage = WM_APP + 0x302;
constexpr UINT_PTR kTickTimer = 1;
constexpr UINT kTickMs = 55;
const wchar_t kClassName[] = L"PlatformPortWindow";

TPortWindow* gWindow = nullptr;    // main thread only
std::atomic<HWND> gHwnd{nullptr};  // read by the ports' threads

}  // namespace

TPortWindow::TPortWindow() {
    WNDCLASSEXW wc = {};
    wc.cbSize = sizeof wc;
    wc.lpfnWndProc = &TPortWindow::Proc;
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.lpszClassName = kClassName;
    // The class stays registered when a window goes, so a later window finds it already there.
    RegisterClassExW(&wc);  // fails harmlessly when already registered
    window_.reset(CreateWindowExW(0, kClassName, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, wc.hInstance, nullptr));
    if (!window_) throw EPortError("cannot create the port window", GetLastError());
    // without the tick no catcher ever times out
    if (!SetTimer(window_.get(), kTickTimer, kTickMs, nullptr))
        throw EPortError("cannot set the timer of the port window", GetLastError());
    // Published last: until the window and its timer both exist, posts from other threads are
    // dropped.
    gHwnd = window_.get();
}

TPortWindow::~TPortWindow() {
    gHwnd = nullptr;
    KillTimer(window_.get(), kTickTimer);
}

// Ids count up and are not reused while the window lives, so a late message cannot reach a newer
// port. If the constructor throws, gWindow stays null and the next call tries again.
TPortWindow& TPortWindow::Acquire(TPort& port, uint32_t& id) {
    if (!gWindow) gWindow = new TPortWindow();
    id = gWindow->nextId_++;
    gWindow->ports_[id] = &port;
    return *gWindow;
}

void TPortWindow::Release(uint32_t id) {
    if (!gWindow) return;
    gWindow->ports_.erase(id);
    if (gWindow->ports_.empty()) {
        delete gWindow;
        gWindow = nullptr;
    }
}

void TPortWindow::PostData(uint32_t id) {
    if (HWND h = gHwnd) PostMessageW(h, kDataMessage, id, 0);
}

void TPortWindow::PostEvent(uint32_t id, int event, uint32_t session) {
    // The event takes the low four bits and the session the rest: session 5 with event 2 travels
    // as 0x52, and Proc splits it again. This holds for events up to 15 and sessions below 2^28.
    if (HWND h = gHwnd) PostMessageW(h, kEventMessage, id, static_cast<LPARAM>(session << 4 | (event & 0xF)));
}

HWND TPortWindow::Handle() { return gHwnd; }

TPort* TPortWindow::Find(uint32_t id) const {
    auto it = ports_.find(id);
    return it == ports_.end() ? nullptr : it->second;
}

LRESULT CALLBACK TPortWindow::Proc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
    try {
        // Messages sent while the window is being created arrive before gWindow is set and get the
        // default handling.
        if (gWindow && hwnd == gWindow->window_.get()) {
            switch (msg) {
            case kDataMessage:
                if (TPort* p = gWindow->Find(static_cast<uint32_t>(wp))) p->Deliver();
                return 0;
            case kEventMessage:
                if (TPort* p = gWindow->Find(static_cast<uint32_t>(wp)))
                    p->HandleEvent(static_cast<TPort::TEvent>(lp & 0xF), static_cast<uint32_t>(lp) >> 4);
                return 0;
            case WM_TIMER:
                if (wp == kTickTimer) {
                    // a port may go away inside a tick's handlers: walk a copy of the ids
                    std::map<uint32_t, TPort*> ports = gWindow->ports_;
                    // Each id is looked up again, and gWindow tested, because an earlier port's
                    // handler may have released this port or, with the last one, deleted the
                    // window.
                    for (const auto& p : ports)
                        if (TPort* port = gWindow ? gWindow->Find(p.first) : nullptr) port->Tick();
                    return 0;
                }
                break;
            default: break;
            }
        }
    } catch (...) {
        // a port event never ends the message loop
    }
    return DefWindowProcW(hwnd, msg, wp, lp);
}

}  // namespace platform
