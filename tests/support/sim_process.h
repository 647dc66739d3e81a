#pragma once
// The native controller simulator, started from a test under Wine, with its control channel.
#include <winsock2.h>

#include <string>

namespace testsupport {

std::string UnixPath(const std::string& windowsPath);
std::string TempDir();                    // a fresh folder for one test, as a Windows path
std::string Quote(const std::string& s);  // for a /bin/sh command line

class TSimProcess {
public:
    // shellCommand runs under /bin/sh; it must start dactosim with --control 0 --ready READY, where READY is
    // replaced by the ready file's Unix path and SIM by the simulator's.
    explicit TSimProcess(const std::string& shellCommand);
    ~TSimProcess();
    TSimProcess(const TSimProcess&) = delete;
    TSimProcess& operator=(const TSimProcess&) = delete;

    bool Ready() const { return ready_; }
    int TcpPort() const { return tcp_; }
    std::string Control(const std::string& line);  // the reply line, or "" when the simulator is gone

    static std::string SimPath();

private:
    bool ready_ = false;
    int tcp_ = 0;
    int control_ = 0;
    SOCKET socket_ = INVALID_SOCKET;
};

}  // namespace testsupport
