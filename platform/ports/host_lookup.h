#pragma once
// The address of a TCP controller from the device file's texts. A numeric address is taken at once; a host name
// goes to the resolver on a thread of its own, which the caller leaves behind when asked to stop, so that closing
// a port never waits for a resolver that does not answer.
#include <winsock2.h>

#include <atomic>
#include <functional>
#include <string>

namespace platform {

// The resolver's own look-up of a name; true with target filled when found. Winsock must be started.
bool ResolveHostName(const std::string& host, const std::string& port, sockaddr_in& target);

// False when nothing was found or stop was set meanwhile (looked at every 100 ms). resolve stands in for the
// system's resolver, whose delays a test cannot control.
bool LookUpHost(const std::string& host, const std::string& port, const std::atomic<bool>& stop, sockaddr_in& target,
                std::function<bool(const std::string&, const std::string&, sockaddr_in&)> resolve = ResolveHostName);

}  // namespace platform
