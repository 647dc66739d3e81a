#pragma once
// The simulator's links to the host: TCP connections, a serial line or a pty of its own, each with the answers it
// has still to send at their times.
#include <chrono>
#include <deque>
#include <memory>
#include <string>

#include "tools/dactosim/sim_controller.h"

namespace dactosim {

using TClock = std::chrono::steady_clock;

inline long long NowMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(TClock::now().time_since_epoch()).count();
}

// What came from the host since the last "frames": Q<payload hex> for a request, A for its acknowledgement, X for
// a bad frame.
using THeardFrames = std::deque<std::string>;

// One link to the host, with the answers it has still to send, each at its time.
struct TLink {
    int fd = -1;
    bool tcp = false;
    TFrameReader reader;
    struct TPending {
        long long due;
        TBytes bytes;
        bool drop;
    };
    std::deque<TPending> pending;
};

// A socket listening on 127.0.0.1:port (0: any free port), its port in actual; -1 when it cannot.
int Listen(int port, int& actual);
// The next connection of a listening socket, or null.
std::unique_ptr<TLink> AcceptTcp(int listenFd);
// An existing tty in raw mode; null after saying why on standard error.
std::unique_ptr<TLink> OpenSerial(const std::string& path);
// A pty pair of our own, its other end (kept open in slave) linked at linkPath; null after saying why.
std::unique_ptr<TLink> OpenPty(const std::string& linkPath, std::string& ptyName, int& slave);

// Writes what is due by now.
void Flush(TLink& link, long long now, bool verbose);
void DropLink(TLink& link);
// Takes what the host sent: every request is heard and its answer scheduled.
void ReadLink(TLink& link, TController& controller, THeardFrames& heard, bool verbose);

}  // namespace dactosim
