#pragma once
// Winsock sockets without winsock2.h, so that headers of device code can hold one.
#include <cstdint>

#include "platform/win/unique_resource.h"

namespace platform {

struct TSocketTraits {
    using Type = uintptr_t;                               // a SOCKET
    static uintptr_t Invalid() { return ~uintptr_t(0); }  // INVALID_SOCKET
    static void Close(uintptr_t s);
};

using TSocket = TUniqueResource<TSocketTraits>;

// SOCKET_ERROR reads WSAGetLastError into an EWinError.
void CheckSocketCall(int result, const char* attempted);

// WSAStartup for the owner's lifetime, undone when it succeeded.
class TWinsock {
public:
    TWinsock();
    ~TWinsock();
    TWinsock(const TWinsock&) = delete;
    TWinsock& operator=(const TWinsock&) = delete;
    bool Started() const { return started_; }

private:
    bool started_ = false;
};

}  // namespace platform
