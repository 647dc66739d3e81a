// Failed system calls must fail loudly: the error names what was attempted and carries the system's code.
#include <gtest/gtest.h>

#include "platform/win/win_error.h"
#include "tests/support/win_error_match.h"

using testsupport::FailsWith;

namespace platform {
namespace {

TEST(WinErrorTest, EachKindOfFailureCarriesWhatWasAttemptedAndItsCodeInHex) {
    EXPECT_TRUE(FailsWith([] { CheckBool(CloseHandle(nullptr), "CloseHandle"); }, "CloseHandle", ERROR_INVALID_HANDLE));
    EXPECT_TRUE(FailsWith([] { CheckNotNull(OpenEventA(SYNCHRONIZE, FALSE, "no such event of ours"), "OpenEvent"); },
                          "OpenEvent", ERROR_FILE_NOT_FOUND));
    EXPECT_TRUE(FailsWith(
        [] {
            CheckFileHandle(CreateFileA("Z:\\no\\such\\folder\\f", GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr),
                            "CreateFile");
        },
        "CreateFile", ERROR_PATH_NOT_FOUND));
    EXPECT_TRUE(FailsWith([] { CheckHr(E_NOINTERFACE, "QueryInterface"); }, "QueryInterface", 0x80004002u));
    EXPECT_EQ(HexCode(0x80004002u), "0x80004002");

    // successes go through untouched
    EXPECT_EQ(CheckHr(S_FALSE, "a call"), S_FALSE);
    const HANDLE process = GetCurrentProcess();  // a pseudo handle, never null
    EXPECT_EQ(CheckNotNull(process, "GetCurrentProcess"), process);
    EXPECT_EQ(std::string(EWinError("no code").what()), "no code");
}

}  // namespace
}  // namespace platform
