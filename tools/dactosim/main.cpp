// dactosim: a controller on a TCP port and/or a serial line, for tests and demonstrations.
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "platform/core/hex_text.h"
#include "tools/dactosim/sim_controller.h"

namespace dactosim {
namespace {

using platform::core::HexText;
using platform::core::ParseHexText;

const char kHelp[] =
    "usage: dactosim [options]\n"
    "Plays a controller of the families Virlo80 (commands 7, 9) and Dacto (commands 17, 19): acknowledges every\n"
    "request with 10 06 0D 0A, then answers it from a memory of values by address. Writes are stored and echoed.\n"
    "\n"
    "links (at least one):\n"
    "  --tcp PORT          listen on 127.0.0.1:PORT for the server (0: any free port); one client at a time,\n"
    "                      a new connection replaces the old one\n"
    "  --serial PATH       use an existing tty, e.g. one end of a socat pty pair, in raw mode (for Wine the\n"
    "                      other end must be some other session's controlling terminal: see README)\n"
    "  --pty LINK          make a pty pair of its own and link its other end at LINK (e.g.\n"
    "                      $WINEPREFIX/dosdevices/com7); the link is removed at exit. The pty becomes the\n"
    "                      controlling terminal of the simulator's own session\n"
    "control:\n"
    "  --control PORT      line commands on 127.0.0.1:PORT (0: any free port)\n"
    "  --stdin             line commands on standard input; end of input ends the simulator\n"
    "  --ready FILE        when listening, write \"tcp=P control=C pty=PATH\" to FILE (written whole, by rename)\n"
    "  --lifetime SECONDS  end after this time whatever happens (a safety net for tests; 0: never, default)\n"
    "  --verbose           every byte in and out on standard error, in hex\n"
    "controller:\n"
    "  --station N         answer only requests for station N (default: every station, answered as addressed)\n"
    "  --var ADDR=HEX      value bytes at an address, e.g. --var 100=1234 or --var 0x200=3F800000 (repeatable);\n"
    "                      commands 7/17 answer the first Size bytes, commands 9/19 the first 4 (00 padded)\n"
    "  --fault NAME[=ARG]  misbehave from the start (see fault below)\n"
    "\n"
    "line commands (answer: one line, \"ok ...\" or \"error ...\"):\n"
    "  set ADDR HEX        store value bytes          get ADDR    -> ok HEX\n"
    "  fault NAME [ARG]    misbehave on every request from now on (fault none: behave)\n"
    "  faultonce NAME [ARG]  misbehave on the next request only\n"
    "  stats               -> ok requests=N reads=N writes=N hostacks=N badframes=N ignored=N\n"
    "  reset               zero the counters          quit        end the simulator\n"
    "  frames              -> ok and what came from the host since the last frames, oldest first: Q<payload hex>\n"
    "                      for a request, A for the host's acknowledgement, X for a bad frame\n"
    "faults: %s\n"
    "  ARG is in ms for late, lateack (delay) and split (gap between bytes, default 2); for short it is the\n"
    "  number of answer bytes kept from the function byte on (default 1); for echo it is the value bytes in hex\n"
    "  that every answer to a write carries (e.g. fault echo 0101), whatever was written and stored.\n"
    "  deaf stops reading the links until another fault is set.\n";

using TClock = std::chrono::steady_clock;

long long NowMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(TClock::now().time_since_epoch()).count();
}

volatile sig_atomic_t gStop = 0;
void OnSignal(int) { gStop = 1; }

bool ParseNumber(const std::string& text, long lo, long hi, long& out) {
    if (text.empty()) return false;
    char* end = nullptr;
    out = std::strtol(text.c_str(), &end, 0);
    return *end == 0 && out >= lo && out <= hi;
}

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

bool MakeRaw(int fd) {
    termios t = {};
    if (tcgetattr(fd, &t) != 0) return false;
    cfmakeraw(&t);
    t.c_cflag |= CLOCAL | CREAD;
    t.c_cc[VMIN] = 1;
    t.c_cc[VTIME] = 0;
    return tcsetattr(fd, TCSANOW, &t) == 0;
}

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

struct TLineClient {
    int in = -1, out = -1;
    std::string buffer;
};

class TSimulator {
public:
    int Run(int argc, char** argv);

private:
    bool ParseArgs(int argc, char** argv);
    bool Open();
    void Loop();
    void ReadLink(TLink& link);
    void Schedule(TLink& link, const std::vector<TOutput>& outputs);
    void Flush(TLink& link, long long now);
    void DropLink(TLink& link);
    void ReadLines(TLineClient& client);
    std::string Command(const std::string& line);
    bool SetFault(const std::string& name, const std::string& argText, bool once);  // ARG: a number, HEX for echo
    void WriteReady();

    TController controller_;
    int tcpPort_ = -1, controlPort_ = -1;
    std::string serialPath_, ptyLink_, readyFile_, ptyName_;
    bool stdin_ = false, verbose_ = false;
    long lifetime_ = 0;
    int tcpListen_ = -1, controlListen_ = -1, ptySlave_ = -1;
    int tcpActual_ = 0, controlActual_ = 0;
    std::vector<std::unique_ptr<TLink>> links_;
    std::vector<std::unique_ptr<TLineClient>> clients_;
    bool quit_ = false;
    std::deque<std::string> heard_;  // for "frames"
};

bool TSimulator::ParseArgs(int argc, char** argv) {
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        auto value = [&](std::string& out) {
            if (i + 1 >= argc) return false;
            out = argv[++i];
            return true;
        };
        std::string v;
        long n = 0;
        if (a == "--help" || a == "-h") {
            std::printf(kHelp, FaultNames());
            std::exit(0);
        } else if (a == "--tcp" && value(v) && ParseNumber(v, 0, 65535, n)) {
            tcpPort_ = static_cast<int>(n);
        } else if (a == "--control" && value(v) && ParseNumber(v, 0, 65535, n)) {
            controlPort_ = static_cast<int>(n);
        } else if (a == "--serial" && value(serialPath_)) {
        } else if (a == "--pty" && value(ptyLink_)) {
        } else if (a == "--ready" && value(readyFile_)) {
        } else if (a == "--lifetime" && value(v) && ParseNumber(v, 0, 86400 * 365, n)) {
            lifetime_ = n;
        } else if (a == "--station" && value(v) && ParseNumber(v, 0, 255, n)) {
            controller_.SetStation(static_cast<int>(n));
        } else if (a == "--stdin") {
            stdin_ = true;
        } else if (a == "--verbose") {
            verbose_ = true;
        } else if (a == "--var" && value(v)) {
            const auto eq = v.find('=');
            TBytes bytes;
            if (eq == std::string::npos || !ParseNumber(v.substr(0, eq), 0, 65535, n) ||
                !ParseHexText(v.substr(eq + 1), bytes)) {
                std::fprintf(stderr, "dactosim: bad --var %s (want ADDR=HEX)\n", v.c_str());
                return false;
            }
            controller_.Set(static_cast<uint16_t>(n), bytes);
        } else if (a == "--fault" && value(v)) {
            const auto eq = v.find('=');
            if (!SetFault(v.substr(0, eq), eq == std::string::npos ? "" : v.substr(eq + 1), false)) {
                std::fprintf(stderr, "dactosim: bad --fault %s (faults: %s)\n", v.c_str(), FaultNames());
                return false;
            }
        } else {
            std::fprintf(stderr, "dactosim: bad option %s (see --help)\n", a.c_str());
            return false;
        }
    }
    if (tcpPort_ < 0 && serialPath_.empty() && ptyLink_.empty()) {
        std::fprintf(stderr, "dactosim: give --tcp, --serial or --pty (see --help)\n");
        return false;
    }
    return true;
}

bool TSimulator::Open() {
    if (tcpPort_ >= 0 && (tcpListen_ = Listen(tcpPort_, tcpActual_)) < 0) {
        std::fprintf(stderr, "dactosim: cannot listen on 127.0.0.1:%d: %s\n", tcpPort_, std::strerror(errno));
        return false;
    }
    if (controlPort_ >= 0 && (controlListen_ = Listen(controlPort_, controlActual_)) < 0) {
        std::fprintf(stderr, "dactosim: cannot listen on 127.0.0.1:%d: %s\n", controlPort_, std::strerror(errno));
        return false;
    }
    if (!serialPath_.empty()) {
        const int fd = open(serialPath_.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
        if (fd < 0 || !MakeRaw(fd)) {
            std::fprintf(stderr, "dactosim: cannot open %s: %s\n", serialPath_.c_str(), std::strerror(errno));
            return false;
        }
        auto link = std::make_unique<TLink>();
        link->fd = fd;
        links_.push_back(std::move(link));
    }
    if (!ptyLink_.empty()) {
        const int master = posix_openpt(O_RDWR | O_NOCTTY);
        if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0) {
            std::fprintf(stderr, "dactosim: no pty: %s\n", std::strerror(errno));
            return false;
        }
        ptyName_ = ptsname(master);
        // Holding the other end open keeps the pty alive between the server's opens and closes. Taking it as the
        // controlling terminal of a session of our own keeps Wine's server, a session leader without one, from
        // taking it when it opens the port, and from the hang-up signal when we end.
        setsid();
        ptySlave_ = open(ptyName_.c_str(), O_RDWR);
        if (ptySlave_ < 0 || !MakeRaw(ptySlave_)) {
            std::fprintf(stderr, "dactosim: cannot set up %s: %s\n", ptyName_.c_str(), std::strerror(errno));
            return false;
        }
        fcntl(master, F_SETFL, fcntl(master, F_GETFL) | O_NONBLOCK);
        unlink(ptyLink_.c_str());
        if (symlink(ptyName_.c_str(), ptyLink_.c_str()) != 0) {
            std::fprintf(stderr, "dactosim: cannot link %s: %s\n", ptyLink_.c_str(), std::strerror(errno));
            return false;
        }
        auto link = std::make_unique<TLink>();
        link->fd = master;
        links_.push_back(std::move(link));
    }
    if (stdin_) {
        auto c = std::make_unique<TLineClient>();
        c->in = 0;
        c->out = 1;
        clients_.push_back(std::move(c));
    }
    return true;
}

void TSimulator::WriteReady() {
    if (readyFile_.empty()) return;
    const std::string tmp = readyFile_ + ".tmp";
    FILE* f = std::fopen(tmp.c_str(), "w");
    if (!f) return;
    std::fprintf(f, "tcp=%d control=%d pty=%s\n", tcpActual_, controlActual_, ptyName_.c_str());
    std::fclose(f);
    std::rename(tmp.c_str(), readyFile_.c_str());
}

void TSimulator::Schedule(TLink& link, const std::vector<TOutput>& outputs) {
    // each delay counts from its own request, so that one late answer does not make every later one late too;
    // the link still writes in order, so nothing goes out before what an earlier request has still to send
    long long at = NowMs();
    for (const TOutput& o : outputs) {
        at += o.DelayMs;
        const long long due = link.pending.empty() ? at : std::max(at, link.pending.back().due);
        link.pending.push_back({due, o.Bytes, o.DropLink});
    }
}

void TSimulator::Flush(TLink& link, long long now) {
    while (link.fd >= 0 && !link.pending.empty() && link.pending.front().due <= now) {
        TLink::TPending p = std::move(link.pending.front());
        link.pending.pop_front();
        if (verbose_) std::fprintf(stderr, "out: %s\n", HexText(p.bytes).c_str());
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

void TSimulator::DropLink(TLink& link) {
    link.pending.clear();
    link.reader = TFrameReader();
    if (!link.tcp) return;  // a serial line cannot be dropped; it just goes quiet
    close(link.fd);
    link.fd = -1;
}

void TSimulator::ReadLink(TLink& link) {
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
    if (verbose_) std::fprintf(stderr, "in:  %s\n", HexText(TBytes(buf, buf + n)).c_str());
    constexpr size_t kHeardLimit = 100000;  // a long run without "frames" keeps only the newest
    for (ssize_t i = 0; i < n; ++i) {
        const TFrameReader::TEvent event = link.reader.Put(buf[i]);
        if (event != TFrameReader::TEvent::None && heard_.size() >= kHeardLimit) heard_.pop_front();
        switch (event) {
        case TFrameReader::TEvent::Frame: {
            std::string hex = HexText(link.reader.Payload());
            hex.erase(std::remove(hex.begin(), hex.end(), ' '), hex.end());
            heard_.push_back("Q" + hex);
            Schedule(link, controller_.Handle(link.reader.Payload()));
            break;
        }
        case TFrameReader::TEvent::BadFrame:
            heard_.push_back("X");
            controller_.CountBadFrame();
            break;
        case TFrameReader::TEvent::HostAck:
            heard_.push_back("A");
            controller_.CountHostAck();
            break;
        case TFrameReader::TEvent::None: break;
        }
    }
}

bool TSimulator::SetFault(const std::string& name, const std::string& argText, bool once) {
    const auto fault = FaultByName(name);
    if (!fault) return false;
    long arg = 0;
    if (*fault == TFault::Echo) {
        TBytes bytes;
        if (argText.empty() || !ParseHexText(argText, bytes)) return false;
        controller_.SetEcho(bytes);
    } else if (!argText.empty() && !ParseNumber(argText, 0, 600000, arg)) {
        return false;
    }
    controller_.SetFault(*fault, static_cast<int>(arg), once);
    return true;
}

std::string TSimulator::Command(const std::string& line) {
    std::istringstream in(line);
    std::string cmd, a, b;
    in >> cmd >> a;
    std::getline(in, b);
    long n = 0;
    if (cmd == "set") {
        TBytes bytes;
        if (!ParseNumber(a, 0, 65535, n) || !ParseHexText(b, bytes)) return "error usage: set ADDR HEX";
        controller_.Set(static_cast<uint16_t>(n), bytes);
        return "ok";
    }
    if (cmd == "get") {
        if (!ParseNumber(a, 0, 65535, n)) return "error usage: get ADDR";
        return "ok " + HexText(controller_.Get(static_cast<uint16_t>(n)));
    }
    if (cmd == "fault" || cmd == "faultonce") {
        std::istringstream rest(b);
        std::string argText;
        rest >> argText;
        if (!SetFault(a, argText, cmd == "faultonce")) return std::string("error faults: ") + FaultNames();
        return "ok";
    }
    if (cmd == "stats") {
        const TStats& s = controller_.Stats();
        char buf[160];
        std::snprintf(buf, sizeof buf, "ok requests=%u reads=%u writes=%u hostacks=%u badframes=%u ignored=%u",
                      s.Requests, s.Reads, s.Writes, s.HostAcks, s.BadFrames, s.Ignored);
        return buf;
    }
    if (cmd == "frames") {
        std::string reply = "ok";
        for (const std::string& h : heard_) reply += " " + h;
        heard_.clear();
        return reply;
    }
    if (cmd == "reset") {
        controller_.ResetStats();
        return "ok";
    }
    if (cmd == "quit") {
        quit_ = true;
        return "ok";
    }
    return "error unknown command (set get fault faultonce stats frames reset quit)";
}

void TSimulator::ReadLines(TLineClient& c) {
    char buf[512];
    const ssize_t n = read(c.in, buf, sizeof buf);
    if (n <= 0) {
        if (n < 0 && (errno == EAGAIN || errno == EINTR)) return;
        if (c.in == 0)
            quit_ = true;  // end of standard input ends a simulator driven by it
        else
            close(c.in);
        c.in = -1;
        return;
    }
    c.buffer.append(buf, static_cast<size_t>(n));
    size_t eol;
    while ((eol = c.buffer.find('\n')) != std::string::npos) {
        std::string line = c.buffer.substr(0, eol);
        c.buffer.erase(0, eol + 1);
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.empty()) continue;
        const std::string reply = Command(line) + "\n";
        if (write(c.out, reply.data(), reply.size()) < 0) break;
    }
}

void TSimulator::Loop() {
    const long long end = lifetime_ > 0 ? NowMs() + lifetime_ * 1000 : 0;
    while (!quit_ && !gStop) {
        long long now = NowMs();
        if (end && now >= end) break;
        for (auto& l : links_) Flush(*l, now);
        links_.erase(std::remove_if(links_.begin(), links_.end(), [](auto& l) { return l->fd < 0; }), links_.end());
        clients_.erase(std::remove_if(clients_.begin(), clients_.end(), [](auto& c) { return c->in < 0; }),
                       clients_.end());

        std::vector<pollfd> fds;
        if (tcpListen_ >= 0) fds.push_back({tcpListen_, POLLIN, 0});
        if (controlListen_ >= 0) fds.push_back({controlListen_, POLLIN, 0});
        const size_t linkAt = fds.size();
        // a deaf controller leaves its links unread, so the host's bytes fill the buffers and its sends block
        const bool deaf = controller_.Deaf();
        for (auto& l : links_) fds.push_back({deaf ? -1 : l->fd, POLLIN, 0});
        const size_t clientAt = fds.size();
        for (auto& c : clients_) fds.push_back({c->in, POLLIN, 0});

        long long wait = 200;
        for (auto& l : links_)
            if (!l->pending.empty()) wait = std::min(wait, std::max(0LL, l->pending.front().due - now));
        if (end) wait = std::min(wait, std::max(0LL, end - now));
        if (poll(fds.data(), fds.size(), static_cast<int>(wait)) <= 0) continue;

        size_t i = 0;
        if (tcpListen_ >= 0 && (fds[i++].revents & POLLIN)) {
            const int fd = accept(tcpListen_, nullptr, nullptr);
            if (fd >= 0) {
                int one = 1;
                setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
                fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
                for (auto& l : links_)
                    if (l->tcp) DropLink(*l);  // the newest connection wins
                auto link = std::make_unique<TLink>();
                link->fd = fd;
                link->tcp = true;
                links_.push_back(std::move(link));
                if (verbose_) std::fprintf(stderr, "connected\n");
            }
        }
        if (controlListen_ >= 0 && (fds[i++].revents & POLLIN)) {
            const int fd = accept(controlListen_, nullptr, nullptr);
            if (fd >= 0) {
                auto c = std::make_unique<TLineClient>();
                c->in = c->out = fd;
                clients_.push_back(std::move(c));
            }
        }
        // links and clients accepted just now are not in fds: indexes stay those of the snapshot
        const size_t links = clientAt - linkAt;
        for (size_t k = 0; k < links; ++k)
            if (fds[linkAt + k].revents & (POLLIN | POLLHUP | POLLERR) && links_[k]->fd >= 0) ReadLink(*links_[k]);
        for (size_t k = 0; k < fds.size() - clientAt; ++k)
            if (fds[clientAt + k].revents & (POLLIN | POLLHUP | POLLERR) && clients_[k]->in >= 0)
                ReadLines(*clients_[k]);
    }
}

int TSimulator::Run(int argc, char** argv) {
    signal(SIGPIPE, SIG_IGN);
    signal(SIGHUP, SIG_IGN);  // closing our own pty hangs up its session, which is ours
    signal(SIGTERM, OnSignal);
    signal(SIGINT, OnSignal);
    if (!ParseArgs(argc, argv) || !Open()) return 2;
    WriteReady();
    Loop();
    if (!ptyLink_.empty()) unlink(ptyLink_.c_str());
    for (auto& l : links_)
        if (l->fd >= 0) close(l->fd);
    return 0;
}

}  // namespace
}  // namespace dactosim

int main(int argc, char** argv) {
    dactosim::TSimulator sim;
    return sim.Run(argc, argv);
}
