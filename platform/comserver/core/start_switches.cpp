/*
 * Derives the start mode from the command-line arguments by comparing them with fixed switch
 * names.
 */
#include "platform/comserver/core/start_switches.h"

namespace platform::comserver {

namespace {
// Only a to z are folded, so the result does not depend on the locale.
char Upper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

bool SameText(const std::string& a, size_t from, const std::string& b) {
    // Needs from <= a.size(), or the unsigned subtraction wraps; HasSwitch ensures it by rejecting
    // empty arguments. For "-regserver", 10 - 1 = 9 matches the length of "REGSERVER".
    if (a.size() - from != b.size()) return false;
    for (size_t i = 0; i < b.size(); ++i) {
        if (Upper(a[from + i]) != Upper(b[i])) return false;
    }
    return true;
}
}  // namespace

bool HasSwitch(const std::vector<std::string>& args, const std::string& name) {
    for (const std::string& arg : args) {
        if (!arg.empty() && (arg[0] == '-' || arg[0] == '/') && SameText(arg, 1, name)) return true;
    }
    return false;
}

TStartMode StartModeFromArgs(const std::vector<std::string>& args) {
    if (HasSwitch(args, "AUTOMATION") || HasSwitch(args, "EMBEDDING")) return TStartMode::Automation;
    if (HasSwitch(args, "REGSERVER")) return TStartMode::RegServer;
    if (HasSwitch(args, "UNREGSERVER")) return TStartMode::UnregServer;
    return TStartMode::Standalone;
}

}  // namespace platform::comserver
