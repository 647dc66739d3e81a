/*
 * Keeps the calls that need winsock2.h behind plain integer types.
 */
#include "platform/win/socket.h"

#include <winsock2.h>

#include "platform/win/win_error.h"

namespace platform {

void TSocketTraits::Close(uintptr_t s) { closesocket(static_cast<SOCKET>(s)); }

void CheckSocketCall(int result, const char* attempted) {
    if (result == SOCKET_ERROR) throw EWinError(attempted, static_cast<uint32_t>(WSAGetLastError()));
}

TWinsock::TWinsock() {
    WSADATA data;
    // A failed start is only recorded; the destructor then skips WSACleanup, which must pair with
    // a successful WSAStartup.
    started_ = WSAStartup(MAKEWORD(2, 2), &data) == 0;
}

TWinsock::~TWinsock() {
    if (started_) WSACleanup();
}

}  // namespace platform
