/*
 * Turns a host and a port text into an IPv4 address. Numeric text is parsed on the calling thread;
 * anything else goes to a detached thread, and the two meet in a shared TLookup guarded by its
 * mutex. The caller watches the result and the stop flag together, so it can leave while the
 * resolver is still busy.
 */
#include "platform/ports/host_lookup.h"

#include <ws2tcpip.h>

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>
#include <utility>

namespace platform {
namespace {

// The hints admit AF_INET alone, which makes the cast to sockaddr_in valid. The first result is
// copied before the list is freed; on failure target stays untouched.
bool Resolve(const std::string& host, const std::string& port, int flags, sockaddr_in& target) {
    addrinfo hints = {};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_protocol = IPPROTO_TCP;
    hints.ai_flags = flags;
    addrinfo* found = nullptr;
    if (getaddrinfo(host.c_str(), port.c_str(), &hints, &found) != 0 || !found) return false;
    target = *reinterpret_cast<sockaddr_in*>(found->ai_addr);
    freeaddrinfo(found);
    return true;
}

// Shared by the caller and the look-up thread, which may outlive the caller and its port.
struct TLookup {
    std::mutex lock;
    std::condition_variable finished;
    bool done = false;
    bool found = false;
    sockaddr_in target = {};
};

}  // namespace

bool ResolveHostName(const std::string& host, const std::string& port, sockaddr_in& target) {
    return Resolve(host, port, 0, target);
}

bool LookUpHost(const std::string& host, const std::string& port, const std::atomic<bool>& stop, sockaddr_in& target,
                std::function<bool(const std::string&, const std::string&, sockaddr_in&)> resolve) {
    if (Resolve(host, port, AI_NUMERICHOST, target)) return true;  // no resolver involved
    // Both sides hold a reference, so whichever finishes last frees it.
    auto lookup = std::make_shared<TLookup>();
    try {
        std::thread([lookup, host, port, resolve = std::move(resolve)] {
            // a Winsock reference of its own: the port that asked may be gone before the resolver answers
            WSADATA data;
            const bool winsock = WSAStartup(MAKEWORD(2, 2), &data) == 0;
            sockaddr_in found = {};
            bool ok = false;
            // An exception leaving a thread function would end the process. Caught here, it counts
            // as not found, and done is still set below.
            try {
                ok = winsock && resolve(host, port, found);
            } catch (...) {
            }
            if (winsock) WSACleanup();
            std::lock_guard<std::mutex> g(lookup->lock);
            lookup->done = true;
            lookup->found = ok;
            lookup->target = found;
            lookup->finished.notify_all();
        }).detach();
    } catch (const std::system_error&) {
        return false;  // no thread: the next attempt tries again
    }
    std::unique_lock<std::mutex> g(lookup->lock);
    // done is tested under the lock, so an answer that comes before the first wait is not missed.
    // Setting stop notifies nobody, hence the bounded wait.
    while (!lookup->done) {
        if (stop) return false;
        lookup->finished.wait_for(g, std::chrono::milliseconds(100));
    }
    if (lookup->found) target = lookup->target;
    return lookup->found;
}

}  // namespace platform
