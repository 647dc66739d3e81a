// dactosim: a controller on a TCP port and/or a serial line, for tests and demonstrations. The loop: it waits on
// every link and line client at once, sends each answer at its time, and ends on quit, a signal or its lifetime.
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "tools/dactosim/sim_console.h"
#include "tools/dactosim/sim_controller.h"
#include "tools/dactosim/sim_links.h"
#include "tools/dactosim/sim_options.h"

namespace dactosim {
namespace {

// The handler does no more than set this flag, of the one type the standard lets a handler write;
// Loop tests it on each pass.
volatile sig_atomic_t gStop = 0;
void OnSignal(int) { gStop = 1; }

class TSimulator {
public:
    int Run(int argc, char** argv);

private:
    bool Open();
    void Loop();
    void WriteReady();

    TController controller_;
    TOptions options_;
    std::string ptyName_;
    int tcpListen_ = -1, controlListen_ = -1, ptySlave_ = -1;
    int tcpActual_ = 0, controlActual_ = 0;
    std::vector<std::unique_ptr<TLink>> links_;
    std::vector<std::unique_ptr<TLineClient>> clients_;
    THeardFrames heard_;  // for "frames"
    TConsole console_{controller_, heard_};
};

bool TSimulator::Open() {
    if (options_.TcpPort >= 0 && (tcpListen_ = Listen(options_.TcpPort, tcpActual_)) < 0) {
        std::fprintf(stderr, "dactosim: cannot listen on 127.0.0.1:%d: %s\n", options_.TcpPort, std::strerror(errno));
        return false;
    }
    if (options_.ControlPort >= 0 && (controlListen_ = Listen(options_.ControlPort, controlActual_)) < 0) {
        std::fprintf(stderr, "dactosim: cannot listen on 127.0.0.1:%d: %s\n", options_.ControlPort,
                     std::strerror(errno));
        return false;
    }
    if (!options_.SerialPath.empty()) {
        auto link = OpenSerial(options_.SerialPath);
        if (!link) return false;
        links_.push_back(std::move(link));
    }
    if (!options_.PtyLink.empty()) {
        auto link = OpenPty(options_.PtyLink, ptyName_, ptySlave_);
        if (!link) return false;
        links_.push_back(std::move(link));
    }
    if (options_.Stdin) {
        auto c = std::make_unique<TLineClient>();
        c->in = 0;
        c->out = 1;
        clients_.push_back(std::move(c));
    }
    return true;
}

void TSimulator::WriteReady() {
    if (options_.ReadyFile.empty()) return;
    const std::string tmp = options_.ReadyFile + ".tmp";
    FILE* f = std::fopen(tmp.c_str(), "w");
    if (!f) return;
    std::fprintf(f, "tcp=%d control=%d pty=%s\n", tcpActual_, controlActual_, ptyName_.c_str());
    std::fclose(f);
    std::rename(tmp.c_str(), options_.ReadyFile.c_str());
}

void TSimulator::Loop() {
    const long long end = options_.Lifetime > 0 ? NowMs() + options_.Lifetime * 1000 : 0;
    while (!console_.QuitAsked() && !gStop) {
        long long now = NowMs();
        if (end && now >= end) break;
        for (auto& l : links_) Flush(*l, now, options_.Verbose);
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
            if (auto link = AcceptTcp(tcpListen_)) {
                for (auto& l : links_)
                    if (l->tcp) DropLink(*l);  // the newest connection wins
                links_.push_back(std::move(link));
                if (options_.Verbose) std::fprintf(stderr, "connected\n");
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
            if (fds[linkAt + k].revents & (POLLIN | POLLHUP | POLLERR) && links_[k]->fd >= 0)
                ReadLink(*links_[k], controller_, heard_, options_.Verbose);
        for (size_t k = 0; k < fds.size() - clientAt; ++k)
            if (fds[clientAt + k].revents & (POLLIN | POLLHUP | POLLERR) && clients_[k]->in >= 0)
                console_.Read(*clients_[k]);
    }
}

int TSimulator::Run(int argc, char** argv) {
    signal(SIGPIPE, SIG_IGN);
    signal(SIGHUP, SIG_IGN);  // closing our own pty hangs up its session, which is ours
    signal(SIGTERM, OnSignal);
    signal(SIGINT, OnSignal);
    if (!ParseOptions(argc, argv, options_, controller_) || !Open()) return 2;
    WriteReady();
    Loop();
    if (!options_.PtyLink.empty()) unlink(options_.PtyLink.c_str());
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
