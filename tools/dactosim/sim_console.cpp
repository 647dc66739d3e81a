#include "tools/dactosim/sim_console.h"

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <sstream>

#include "tools/dactosim/hex_text.h"
#include "tools/dactosim/sim_options.h"

namespace dactosim {

std::string TConsole::Command(const std::string& line) {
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
        if (!SetFault(controller_, a, argText, cmd == "faultonce")) return std::string("error faults: ") + FaultNames();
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

void TConsole::Read(TLineClient& c) {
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

}  // namespace dactosim
