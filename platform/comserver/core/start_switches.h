#pragma once
#include <string>
#include <vector>

namespace platform::comserver {

enum class TStartMode {
    Standalone,   // started by a user: serves clients, ends when the user closes it
    Automation,   // started by COM ("AUTOMATION" or "EMBEDDING"): ends at the last release
    RegServer,    // "REGSERVER": write the registry entries and end
    UnregServer,  // "UNREGSERVER": remove them and end
};

// True when one argument is the switch: "-" or "/" and the name, in any letter case.
bool HasSwitch(const std::vector<std::string>& args, const std::string& name);

// The start mode from the program's arguments (without the program name). COM's own switches win, so that
// a server that COM starts never ends before it served the client.
TStartMode StartModeFromArgs(const std::vector<std::string>& args);

}  // namespace platform::comserver
