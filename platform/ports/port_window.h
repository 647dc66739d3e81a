#pragma once
// The hidden message-only window through which the ports' own threads reach the main thread, and whose 55 ms
// timer drives the catchers' time-outs. It exists while any port does, on the thread that made the first one.
#include <windows.h>

#include <cstdint>
#include <map>

#include "platform/win/window_handle.h"

namespace platform {

class TPort;

class TPortWindow {
public:
    static TPortWindow& Acquire(TPort& port, uint32_t& id);  // main thread
    static void Release(uint32_t id);                        // main thread

    // Any thread; the messages name a port by its id, so one destroyed meanwhile is simply not found.
    static void PostData(uint32_t id);
    static void PostEvent(uint32_t id, int event, uint32_t session);
    // The window, for a main thread that waits while only the ports' messages are dispatched; null when none.
    static HWND Handle();

private:
    TPortWindow();
    ~TPortWindow();
    static LRESULT CALLBACK Proc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp);
    TPort* Find(uint32_t id) const;

    TWindowHandle window_;
    std::map<uint32_t, TPort*> ports_;
    uint32_t nextId_ = 1;
};

}  // namespace platform
