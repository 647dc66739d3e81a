#pragma once
// A thread that runs one function; an exception escaping it is dropped, since it would end the process.
#include <windows.h>
#include <process.h>

#include <functional>
#include <memory>

#include "platform/win/handle.h"
#include "platform/win/win_error.h"

namespace platform {

namespace thread_detail {

inline unsigned __stdcall Run(void* arg) {
    std::unique_ptr<std::function<void()>> body(static_cast<std::function<void()>*>(arg));
    try {
        (*body)();
    } catch (...) {
    }
    return 0;
}

}  // namespace thread_detail

// Creates the thread suspended, gives it its priority, then lets it run. Throws EWinError when no thread can be made
// or the new one cannot be set going; such a thread is ended before it has run a line of the body.
inline THandle StartThread(std::function<void()> body, int priority = THREAD_PRIORITY_NORMAL) {
    auto owned = std::make_unique<std::function<void()>>(std::move(body));
    const uintptr_t h = _beginthreadex(nullptr, 0, &thread_detail::Run, owned.get(), CREATE_SUSPENDED, nullptr);
    if (!h) ThrowLastError("_beginthreadex");
    THandle thread(reinterpret_cast<HANDLE>(h));
    try {
        CheckBool(SetThreadPriority(thread.get(), priority), "SetThreadPriority");
        CheckBool(ResumeThread(thread.get()) != static_cast<DWORD>(-1), "ResumeThread");
    } catch (...) {
        // still suspended: ending it here runs nothing, and the body stays ours to free
        TerminateThread(thread.get(), 1);
        WaitForSingleObject(thread.get(), INFINITE);
        throw;
    }
    owned.release();  // the thread owns its body from here on
    return thread;
}

}  // namespace platform
