/*
 * Checks which start mode StartModeFromArgs picks, with one table that pairs argument lists with
 * expected modes. A switch counts when a single slash or dash stands before the whole word, in any
 * letter case; no arguments, or only unknown ones, mean Standalone.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/comserver/core/start_switches.h"

using platform::comserver::StartModeFromArgs;
using platform::comserver::TStartMode;

namespace {

struct Case {
    std::vector<std::string> args;
    TStartMode mode;
};

TEST(StartSwitches, ModeFromTheArguments) {
    // Where two switches meet, the expected mode belongs to the second, so the first one found
    // does not simply win.
    const Case cases[] = {
        {{}, TStartMode::Standalone},
        {{"/RegServer"}, TStartMode::RegServer},
        {{"-regserver"}, TStartMode::RegServer},
        {{"/REGSERVER"}, TStartMode::RegServer},
        {{"/UnregServer"}, TStartMode::UnregServer},
        {{"-UNREGSERVER"}, TStartMode::UnregServer},
        {{"-Embedding"}, TStartMode::Automation},
        {{"/embedding"}, TStartMode::Automation},
        {{"/Automation"}, TStartMode::Automation},
        {{"-AUTOMATION"}, TStartMode::Automation},
        // COM's own switch wins: a server that COM started must serve its client
        {{"/RegServer", "-Embedding"}, TStartMode::Automation},
        {{"/UnregServer", "/RegServer"}, TStartMode::RegServer},
        // anything else is no switch
        {{"RegServer"}, TStartMode::Standalone},
        {{"\\RegServer"}, TStartMode::Standalone},
        {{"/RegServer2"}, TStartMode::Standalone},
        {{"/Reg"}, TStartMode::Standalone},
        {{"--RegServer"}, TStartMode::Standalone},
        {{"/"}, TStartMode::Standalone},
        {{""}, TStartMode::Standalone},
        {{"config.ini", "-x"}, TStartMode::Standalone},
    };
    for (const Case& c : cases) {
        std::string shown;
        // Brackets keep an empty argument visible in a failure: one empty argument prints [], no
        // arguments print nothing.
        for (const std::string& a : c.args) shown += "[" + a + "]";
        EXPECT_EQ(c.mode, StartModeFromArgs(c.args)) << shown;
    }
}

}  // namespace
