#include "tools/dactosim/sim_options.h"

#include <cstdio>
#include <cstdlib>

#include "tools/dactosim/hex_text.h"

namespace dactosim {
namespace {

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

}  // namespace

bool ParseNumber(const std::string& text, long lo, long hi, long& out) {
    if (text.empty()) return false;
    char* end = nullptr;
    out = std::strtol(text.c_str(), &end, 0);
    return *end == 0 && out >= lo && out <= hi;
}

bool SetFault(TController& controller, const std::string& name, const std::string& argText, bool once) {
    const auto fault = FaultByName(name);
    if (!fault) return false;
    long arg = 0;
    if (*fault == TFault::Echo) {
        TBytes bytes;
        if (argText.empty() || !ParseHexText(argText, bytes)) return false;
        controller.SetEcho(bytes);
    } else if (!argText.empty() && !ParseNumber(argText, 0, 600000, arg)) {
        return false;
    }
    controller.SetFault(*fault, static_cast<int>(arg), once);
    return true;
}

bool ParseOptions(int argc, char** argv, TOptions& options, TController& controller) {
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
            options.TcpPort = static_cast<int>(n);
        } else if (a == "--control" && value(v) && ParseNumber(v, 0, 65535, n)) {
            options.ControlPort = static_cast<int>(n);
        } else if (a == "--serial" && value(options.SerialPath)) {
        } else if (a == "--pty" && value(options.PtyLink)) {
        } else if (a == "--ready" && value(options.ReadyFile)) {
        } else if (a == "--lifetime" && value(v) && ParseNumber(v, 0, 86400 * 365, n)) {
            options.Lifetime = n;
        } else if (a == "--station" && value(v) && ParseNumber(v, 0, 255, n)) {
            controller.SetStation(static_cast<int>(n));
        } else if (a == "--stdin") {
            options.Stdin = true;
        } else if (a == "--verbose") {
            options.Verbose = true;
        } else if (a == "--var" && value(v)) {
            const auto eq = v.find('=');
            TBytes bytes;
            if (eq == std::string::npos || !ParseNumber(v.substr(0, eq), 0, 65535, n) ||
                !ParseHexText(v.substr(eq + 1), bytes)) {
                std::fprintf(stderr, "dactosim: bad --var %s (want ADDR=HEX)\n", v.c_str());
                return false;
            }
            controller.Set(static_cast<uint16_t>(n), bytes);
        } else if (a == "--fault" && value(v)) {
            const auto eq = v.find('=');
            if (!SetFault(controller, v.substr(0, eq), eq == std::string::npos ? "" : v.substr(eq + 1), false)) {
                std::fprintf(stderr, "dactosim: bad --fault %s (faults: %s)\n", v.c_str(), FaultNames());
                return false;
            }
        } else {
            std::fprintf(stderr, "dactosim: bad option %s (see --help)\n", a.c_str());
            return false;
        }
    }
    if (options.TcpPort < 0 && options.SerialPath.empty() && options.PtyLink.empty()) {
        std::fprintf(stderr, "dactosim: give --tcp, --serial or --pty (see --help)\n");
        return false;
    }
    return true;
}

}  // namespace dactosim
