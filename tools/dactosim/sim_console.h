#pragma once
// The simulator's line commands, from standard input or the control port: each line gets a one-line answer.
#include <string>

#include "tools/dactosim/sim_controller.h"
#include "tools/dactosim/sim_links.h"

namespace dactosim {

// Standard input and output, or one connection of the control port.
struct TLineClient {
    int in = -1, out = -1;
    std::string buffer;
};

class TConsole {
public:
    TConsole(TController& controller, THeardFrames& heard) : controller_(controller), heard_(heard) {}

    // Reads what the client sent and answers each whole line; end of standard input asks to quit.
    void Read(TLineClient& client);
    std::string Command(const std::string& line);
    bool QuitAsked() const { return quit_; }

private:
    TController& controller_;
    THeardFrames& heard_;
    bool quit_ = false;
};

}  // namespace dactosim
