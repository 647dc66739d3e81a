#include "tools/dactosim/sim_links.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "tools/dactosim/hex_text.h"

namespace dactosim {
namespace {

bool MakeRaw(int fd) {
    termios t = {};
    if (tcgetattr(fd, &t) != 0) return false;
    cfmakeraw(&t);
    t.c_cflag |= CLOCAL | CREAD;
    t.c_cc[VMIN] = 1;
    t.c_cc[VTIME] = 0;
    return tcsetattr(fd, TCSANOW, &t) == 0;
}

void Schedule(TLink& link, const std::vector<TOutput>& outputs) {
    // each delay counts from its own request, so that one late answer does not make every later one late too;
    // the link still writes in order, so nothing goes out before what an earlier request has still to send
    long long at = NowMs();
    for (const TOutput& o : outputs) {
        at += o.DelayMs;
        const long long due = link.pending.empty() ? at : std::max(at, link.pending.back().due);
        link.pending.push_back({due, o.Bytes, o.DropLink});
    }
}

}  // namespace

int Listen(int port, int& actual) {
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    if (fd < 0) return -1;
    int one = 1;
    setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_in a = {};
    a.sin_family = AF_INET;
    a.sin_port = htons(static_cast<uint16_t>(port));
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || listen(fd, 4) != 0) {
        close(fd);
        return -1;
    }
    socklen_t len = sizeof a;
    getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
    actual = ntohs(a.sin_port);
    return fd;
}

std::unique_ptr<TLink> AcceptTcp(int listenFd) {
    const int fd = accept(listenFd, nullptr, nullptr);
    if (fd < 0) return nullptr;
    int one = 1;
    setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
    auto link = std::make_unique<TLink>();
    link->fd = fd;
    link->tcp = true;
    return link;
}

std::unique_ptr<TLink> OpenSerial(const std::string& path) {
    const int fd = open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
    if (fd < 0 || !MakeRaw(fd)) {
        std::fprintf(stderr, "dactosim: cannot open %s: %s\n", path.c_str(), std::strerror(errno));
        return nullptr;
    }
    auto link = std::make_unique<TLink>();
    link->fd = fd;
    return link;
}

std::unique_ptr<TLink> OpenPty(const std::string& linkPath, std::string& ptyName, int& slave) {
    const int master = posix_openpt(O_RDWR | O_NOCTTY);
    if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0) {
        std::fprintf(stderr, "dactosim: no pty: %s\n", std::strerror(errno));
        return nullptr;
    }
    ptyName = ptsname(master);
    // Holding the other end open keeps the pty alive between the server's opens and closes. Taking it as the
    // controlling terminal of a session of our own keeps Wine's server, a session leader without one, from
    // taking it when it opens the port, and from the hang-up signal when we end.
    setsid();
    slave = open(ptyName.c_str(), O_RDWR);
    if (slave < 0 || !MakeRaw(slave)) {
        std::fprintf(stderr, "dactosim: cannot set up %s: %s\n", ptyName.c_str(), std::strerror(errno));
        return nullptr;
    }
    fcntl(master, F_SETFL, fcntl(master, F_GETFL) | O_NONBLOCK);
    unlink(linkPath.c_str());
    if (symlink(ptyName.c_str(), linkPath.c_str()) != 0) {
        std::fprintf(stderr, "dactosim: cannot link %s: %s\n", linkPath.c_str(), std::strerror(errno));
        return nullptr;
    }
    auto link = std::make_unique<TLink>();
    link->fd = master;
    return link;
}

void Flush(TLink& link, long long now, bool verbose) {
    while (link.fd >= 0 && !link.pending.empty() && link.pending.front().due <= now) {
        TLink::TPending p = std::move(link.pending.front());
        link.pending.pop_front();
        if (verbose) std::fprintf(stderr, "out: %s\n", HexText(p.bytes).c_str());
        size_t done = 0;
        while (done < p.bytes.size()) {
            const ssize_t n = write(link.fd, p.bytes.data() + done, p.bytes.size() - done);
            if (n > 0) {
                done += static_cast<size_t>(n);
            } else if (n < 0 && (errno == EAGAIN || errno == EINTR)) {
                pollfd w = {link.fd, POLLOUT, 0};
                poll(&w, 1, 100);
            } else {
                break;
            }
        }
        if (p.drop) DropLink(link);
    }
}

void DropLink(TLink& link) {
    link.pending.clear();
    link.reader = TFrameReader();
    if (!link.tcp) return;  // a serial line cannot be dropped; it just goes quiet
    close(link.fd);
    link.fd = -1;
}

void ReadLink(TLink& link, TController& controller, THeardFrames& heard, bool verbose) {
    uint8_t buf[512];
    const ssize_t n = read(link.fd, buf, sizeof buf);
    if (n <= 0) {
        if (n < 0 && (errno == EAGAIN || errno == EINTR)) return;
        if (link.tcp) {
            DropLink(link);
        } else {
            usleep(20000);  // the other end of the pty is closed: wait for it without spinning
        }
        return;
    }
    if (verbose) std::fprintf(stderr, "in:  %s\n", HexText(TBytes(buf, buf + n)).c_str());
    constexpr size_t kHeardLimit = 100000;  // a long run without "frames" keeps only the newest
    for (ssize_t i = 0; i < n; ++i) {
        const TFrameReader::TEvent event = link.reader.Put(buf[i]);
        if (event != TFrameReader::TEvent::None && heard.size() >= kHeardLimit) heard.pop_front();
        switch (event) {
        case TFrameReader::TEvent::Frame: {
            std::string hex = HexText(link.reader.Payload());
            hex.erase(std::remove(hex.begin(), hex.end(), ' '), hex.end());
            heard.push_back("Q" + hex);
            Schedule(link, controller.Handle(link.reader.Payload()));
            break;
        }
        case TFrameReader::TEvent::BadFrame:
            heard.push_back("X");
            controller.CountBadFrame();
            break;
        case TFrameReader::TEvent::HostAck:
            heard.push_back("A");
            controller.CountHostAck();
            break;
        case TFrameReader::TEvent::None: break;
        }
    }
}

}  // namespace dactosim
