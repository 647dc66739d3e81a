#pragma once
// A thread that runs one function; an exception escaping it is dropped, since it would end the process.
#include <windows.h>
#include <process.h>

#include <functional>
#include <memory>
#include <stdexcept>

#include "platform/win/handle.h"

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

// Creates the thread suspended, gives it its priority, then lets it run. Throws when no thread can be made.
inline THandle StartThread(std::function<void()> body, int priority = THREAD_PRIORITY_NORMAL) {
    auto owned = std::make_unique<std::function<void()>>(std::move(body));
    const uintptr_t h = _beginthreadex(nullptr, 0, &thread_detail::Run, owned.get(), CREATE_SUSPENDED, nullptr);
    if (!h) throw std::runtime_error("cannot create a thread");
    THandle thread(reinterpret_cast<HANDLE>(h));
    owned.release();  // the thread owns its body from here on
    SetThreadPriority(thread.get(), priority);
    ResumeThread(thread.get());
    return thread;
}

}  // namespace platform
