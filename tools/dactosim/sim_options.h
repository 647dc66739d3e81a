#pragma once
// The simulator's command line, and the texts of numbers and faults that its line commands take too.
#include <string>

#include "tools/dactosim/sim_controller.h"

namespace dactosim {

struct TOptions {
    int TcpPort = -1, ControlPort = -1;  // -1: none; 0: any free port
    std::string SerialPath, PtyLink, ReadyFile;
    bool Stdin = false, Verbose = false;
    long Lifetime = 0;  // seconds; 0: never
};

// The links and control into options, the station, memory and faults into the controller; false after saying on
// standard error what is wrong. --help prints the usage and ends the program.
bool ParseOptions(int argc, char** argv, TOptions& options, TController& controller);

// A whole number in decimal, hex (0x) or octal, within lo and hi.
bool ParseNumber(const std::string& text, long lo, long hi, long& out);
// A fault by its name, with its argument: a number, or for echo the value bytes in hex.
bool SetFault(TController& controller, const std::string& name, const std::string& argText, bool once);

}  // namespace dactosim
