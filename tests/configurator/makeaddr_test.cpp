// The PLN conversion's start: the command line, and a real batch file in a folder of its own.
#include "configurator/makeaddr.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <stdexcept>
#include <string>

#include "tests/support/log_files.h"
#include "tests/support/temp_folder.h"

namespace {

using testsupport::TTempFolder;

// Records its one argument, unquoted, next to itself.
constexpr const char* kRecordingBatch = "@echo off\r\necho %~1>\"%~dp0argument.txt\"\r\n";

TEST(MakeAddr, BothPathsQuotedAndAPercentRefused) {
    EXPECT_EQ(configurator::MakeAddrCommandLine("C:\\Program Files\\cfg\\makeaddr.bat", "D:\\my plans\\a b.pln"),
              "\"C:\\Program Files\\cfg\\makeaddr.bat\" \"D:\\my plans\\a b.pln\"");
    // cmd.exe expands percent signs even between quotes, so quoting cannot protect such a path.
    // The rows put the sign alone in the plan path, as a pair around a variable name, and in the
    // batch file's own path.
    const char* refused[][2] = {
        {"C:\\cfg\\makeaddr.bat", "D:\\100%\\a.pln"},
        {"C:\\cfg\\makeaddr.bat", "D:\\%PATH%.pln"},
        {"C:\\50%\\makeaddr.bat", "D:\\a.pln"},
    };
    for (auto& paths : refused) {
        try {
            configurator::MakeAddrCommandLine(paths[0], paths[1]);
            ADD_FAILURE() << paths[1] << " passed";
        } catch (const std::runtime_error& e) {
            EXPECT_NE(std::string(e.what()).find("Cannot pass a path with \"%\" to makeaddr.bat: "), std::string::npos)
                << e.what();
        }
    }
}

TEST(MakeAddr, TheBatchFileGetsThePathAsOneArgumentWithoutBeingWaitedFor) {
    TTempFolder folder;
    folder.Write("makeaddr.bat", kRecordingBatch);
    // The blanks matter: if the path were split at them, the batch file's first argument would end
    // at "plan" or earlier and the recorded line would be too short.
    std::string pln = folder.Path() + "plan with blanks.pln";
    configurator::StartMakeAddr(folder.Path(), pln);
    std::string recorded;
    // the batch file may still be writing its line
    for (int i = 0; i < 600 && (recorded.empty() || recorded.back() != '\n'); ++i) {
        // Up to 600 turns of 50 ms, about 30 seconds; the wait ends early at the line feed, which
        // echo writes last.
        Sleep(50);
        recorded = testsupport::ReadFileBytes(folder.Path() + "argument.txt");
    }
    EXPECT_EQ(recorded, pln + "\r\n");
}

TEST(MakeAddr, AMissingBatchFileIsReported) {
    TTempFolder folder;
    try {
        configurator::StartMakeAddr(folder.Path(), folder.Path() + "a.pln");
        ADD_FAILURE() << "started a missing batch file";
    } catch (const std::runtime_error& e) {
        // rfind from position 0 can match only at the start, so this compares the prefix and
        // leaves the reason after the colon open.
        EXPECT_EQ(std::string(e.what()).rfind("Cannot start " + folder.Path() + "makeaddr.bat: ", 0), 0u) << e.what();
    }
}

}  // namespace
