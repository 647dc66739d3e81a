// opcwatch as a user runs it: against the test host's two devices, its output in a file.
#include <windows.h>

#include <gtest/gtest.h>

#include <string>

#include "tests/support/child_process.h"
#include "tests/support/com_test_fixture.h"
#include "tests/support/log_files.h"
#include "tests/support/opc_client.h"
#include "tests/support/output_file_process.h"
#include "tests/support/temp_folder.h"

namespace {

// Starts the real opcwatch program for each case and judges it by its exit code and printed text
// alone. The OpcWatch fixture registers the test host first and afterwards waits for the server
// process to end; RunWatch starts the program, waits for it and reads back its output file.
struct TRun {
    // Stays -1 when the program does not start or has to be killed, a code no test here expects.
    int ExitCode = -1;
    std::string Output;
};

// Runs opcwatch with its standard output in a file of the folder.
TRun RunWatch(const testsupport::TTempFolder& folder, const std::wstring& arguments) {
    std::string file = folder.Path() + "out.txt";
    TRun run;
    {
        testsupport::TChildProcess process =
            testsupport::StartWithOutputFile(L"\"" OPCWATCH_EXE L"\" " + arguments, file);
        if (!process.Wait(60000)) return run;
        run.ExitCode = static_cast<int>(process.ExitCode());
    }
    run.Output = testsupport::ReadFileBytes(file);
    return run;
}

class OpcWatch : public opcclient::TComTest {
protected:
    void SetUp() override { ASSERT_EQ(opcclient::RunProgram(TEST_HOST_EXE, L"/RegServer"), 0); }
    // The next test must not meet a server left over from this one.
    void TearDown() override { EXPECT_TRUE(opcclient::WaitUntilNoProcess(L"dactoserver.exe")); }
    testsupport::TTempFolder folder;
};

}  // namespace

TEST_F(OpcWatch, PrintsEveryVariableWithItsQualityAndTime) {
    TRun run = RunWatch(folder, L"--rate 100 --seconds 2");
    EXPECT_EQ(run.ExitCode, 0) << run.Output;
    EXPECT_NE(run.Output.find("opcwatch: 5 items at 100 ms"), std::string::npos) << run.Output;
    // Each text starts at " UTC" because the time before it differs from run to run.
    for (const char* line :
         {" UTC  D1.A.x = 7  good (0xC0)", " UTC  D1.A.y = 2.5  bad, not connected (0x08)",
          " UTC  D1.B = True  good (0xC0)", " UTC  D2.Teplota = 21.5  good (0xC0)", " UTC  D2.Stav = 3  good (0xC0)"})
        EXPECT_NE(run.Output.find(line), std::string::npos) << line << "\n" << run.Output;
    EXPECT_NE(run.Output.find("20"), 0u);  // each change line starts with its date
}

TEST_F(OpcWatch, NamedIdsOnlyAndAnUnknownOneIsSaidSo) {
    // The unknown id is reported, yet the run goes on with the other one and still exits with 0.
    TRun run = RunWatch(folder, L"--seconds 1 D2.Stav D9.Nic");
    EXPECT_EQ(run.ExitCode, 0) << run.Output;
    EXPECT_NE(run.Output.find("opcwatch: D9.Nic not subscribed: 0xC0040008"), std::string::npos) << run.Output;
    EXPECT_NE(run.Output.find("D2.Stav = 3"), std::string::npos) << run.Output;
    EXPECT_EQ(run.Output.find("D1.A.x"), std::string::npos) << run.Output;
}

// Exit code 2 stands for bad arguments, 1 for a server that cannot be reached.
TEST_F(OpcWatch, BadArgumentsAndAnUnknownServer) {
    EXPECT_EQ(RunWatch(folder, L"--nonsense").ExitCode, 2);
    EXPECT_EQ(RunWatch(folder, L"--write novalue").ExitCode, 2);
    TRun run = RunWatch(folder, L"--progid Nobody.Here.1 --seconds 1");
    EXPECT_EQ(run.ExitCode, 1);
    EXPECT_NE(run.Output.find("opcwatch: cannot reach Nobody.Here.1"), std::string::npos) << run.Output;
}
