// The child-process owner against real processes of the system's command interpreter.
#include <gtest/gtest.h>
#include <windows.h>

#include "platform/win/handle.h"
#include "tests/support/child_process.h"

namespace testsupport {
namespace {

// A second handle of the same process, which outlives the owner's.
platform::THandle SecondHandle(const TChildProcess& child) {
    HANDLE copy = nullptr;
    // SYNCHRONIZE is all that a wait needs. The copy keeps the process object alive after the
    // owner closes its own handle, so the tests can still ask whether it ended.
    DuplicateHandle(GetCurrentProcess(), child.Handle(), GetCurrentProcess(), &copy, SYNCHRONIZE, FALSE, 0);
    return platform::THandle(copy);
}

TEST(ChildProcess, GivesTheExitCodeOfAProgramThatEnded) {
    TChildProcess child = TChildProcess::Start(L"cmd.exe /c exit 7");
    ASSERT_TRUE(child);
    EXPECT_NE(child.Id(), 0u);
    ASSERT_TRUE(child.Wait(60000));
    EXPECT_EQ(child.ExitCode(), 7u);
}

TEST(ChildProcess, EndsAProgramThatStillRunsWhenItsOwnerGoes) {
    platform::THandle process;
    {
        // Counting from 0 to 1 in steps of 0 never arrives, so this program runs until it is
        // killed.
        TChildProcess child = TChildProcess::Start(L"cmd.exe /c for /l %i in (0,0,1) do rem");
        ASSERT_TRUE(child);
        process = SecondHandle(child);
        ASSERT_TRUE(process);
        EXPECT_FALSE(child.Wait(0));
        EXPECT_EQ(child.ExitCode(), static_cast<DWORD>(STILL_ACTIVE));
    }
    // A wait of zero passes only because End has already waited for the killed process.
    EXPECT_EQ(WaitForSingleObject(process.get(), 0), WAIT_OBJECT_0);
}

TEST(ChildProcess, AMovedOwnerEndsTheProgramItHeldBeforeTakingTheNext) {
    TChildProcess child = TChildProcess::Start(L"cmd.exe /c for /l %i in (0,0,1) do rem");
    ASSERT_TRUE(child);
    platform::THandle first = SecondHandle(child);
    // The right side runs first, so both programs exist briefly; the assignment then ends the
    // first one and takes over the second's handle and id.
    child = TChildProcess::Start(L"cmd.exe /c exit 3");
    EXPECT_EQ(WaitForSingleObject(first.get(), 0), WAIT_OBJECT_0);
    ASSERT_TRUE(child.Wait(60000));
    EXPECT_EQ(child.ExitCode(), 3u);
}

TEST(ChildProcess, NoProcessWhenTheProgramCannotStart) {
    TChildProcess child = TChildProcess::Start(L"no_such_program_anywhere.exe");
    // A failed start gives an empty owner with id 0, and its destructor has nothing to end.
    EXPECT_FALSE(child);
    EXPECT_EQ(child.Id(), 0u);
}

}  // namespace
}  // namespace testsupport
