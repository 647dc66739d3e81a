/*
 * Drives a bridge::Tmain_form as a real window and reads the outcome back through Win32 calls, the
 * memo's lines and the log files. The tests cover the designed look, the bounded log view, logging
 * from other threads, and what creating, closing and destroying the form set off. One fixture
 * creates the window in SetUp; the other leaves Create to the test, because callbacks have to be
 * set before it runs. The test thread owns the window, so messages posted to it wait until that
 * thread pumps them.
 */
#include "bridge/main_form.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <thread>

#include "tests/support/log_files.h"
#include "tests/support/temp_folder.h"
#include "tests/support/pump_until.h"

using testsupport::FileExists;
using testsupport::FileLines;
using testsupport::ReadFileBytes;

namespace {

using testsupport::PumpUntil;
using testsupport::TTempFolder;

// Cuts at the first separator, so a message that contains " : " itself comes back whole. A line
// without one, such as the initial "LOG", gives a marker that shows up readably in a failed
// comparison.
std::string MessageOf(const std::string& line) {
    size_t at = line.find(" : ");
    return at == std::string::npos ? std::string("<no stamp>") : line.substr(at + 3);
}

// Declaration order matters: log_ needs the folder's path and form_ needs application_ and log_.
// Destruction runs in reverse, so the form goes first and the folder last.
class MainForm : public ::testing::Test {
protected:
    void SetUp() override { form_.Create(); }

    TTempFolder folder_;
    platform::TApplication application_;
    bridge::TServerLog log_{folder_.Path()};
    bridge::Tmain_form form_{application_, log_};
};

TEST_F(MainForm, WindowAsDesigned) {
    HWND hwnd = form_.Handle();
    ASSERT_TRUE(hwnd);
    char caption[64] = {};
    GetWindowTextA(hwnd, caption, sizeof caption);
    EXPECT_STREQ(caption, "Virlo OPC 1.1");
    LONG style = GetWindowLongA(hwnd, GWL_STYLE);
    EXPECT_TRUE((style & WS_SYSMENU) && (style & WS_MINIMIZEBOX));
    EXPECT_FALSE(style & (WS_MAXIMIZEBOX | WS_THICKFRAME));
    // A client rectangle starts at 0,0, so its right and bottom are the width and height. The
    // window rectangle is in screen coordinates, so its left and top give the position.
    RECT client{}, frame{};
    GetClientRect(hwnd, &client);
    GetWindowRect(hwnd, &frame);
    EXPECT_EQ(client.right, 468);
    EXPECT_EQ(client.bottom, 127);
    EXPECT_EQ(frame.left, 333);
    EXPECT_EQ(frame.top, 275);

    RECT memo{};
    GetWindowRect(form_.log_memo.Handle(), &memo);
    EXPECT_EQ(memo.right - memo.left, 468);
    EXPECT_EQ(memo.bottom - memo.top, 127);
    LOGFONTA font{};
    GetObjectA(reinterpret_cast<HFONT>(SendMessageA(form_.log_memo.Handle(), WM_GETFONT, 0, 0)), sizeof font, &font);
    EXPECT_STREQ(font.lfFaceName, "MS Sans Serif");
    EXPECT_EQ(font.lfHeight, -11);

    auto icon = reinterpret_cast<HICON>(SendMessageA(hwnd, WM_GETICON, ICON_SMALL, 0));
    ASSERT_TRUE(icon);
    // GetIconInfo hands out new copies of both bitmaps, which the caller has to delete; the icon
    // itself stays with the window.
    ICONINFO info{};
    ASSERT_TRUE(GetIconInfo(icon, &info));
    BITMAP bitmap{};
    GetObjectA(info.hbmColor, sizeof bitmap, &bitmap);
    EXPECT_EQ(bitmap.bmWidth, 16);
    EXPECT_EQ(bitmap.bmHeight, 16);
    DeleteObject(info.hbmColor);
    DeleteObject(info.hbmMask);

    ASSERT_TRUE(form_.Server);
    EXPECT_TRUE(form_.startup_timer.Enabled());
    EXPECT_EQ(form_.startup_timer.Interval(), 5000u);
    EXPECT_TRUE(form_.Timer1.Enabled());
    EXPECT_EQ(form_.Timer1.Interval(), 20000u);
}

TEST_F(MainForm, ViewKeepsTheNewest200Lines) {
    EXPECT_EQ(form_.log_memo.Lines(), std::vector<std::string>{"LOG"});
    // The initial "LOG" line counts too: 1 + 199 fills the view to exactly 200 without dropping
    // anything.
    for (int i = 1; i <= 199; ++i) form_.loguj_main("line " + std::to_string(i));
    auto lines = form_.log_memo.Lines();
    ASSERT_EQ(lines.size(), 200u);
    EXPECT_EQ(lines.front(), "LOG");
    form_.loguj_main("line 200");  // the 200th entry pushes out the initial line
    lines = form_.log_memo.Lines();
    ASSERT_EQ(lines.size(), 200u);
    EXPECT_EQ(MessageOf(lines.front()), "line 1");
    // After 260 entries the newest 200 are left, 61 to 260.
    for (int i = 201; i <= 260; ++i) form_.loguj_main("line " + std::to_string(i));
    lines = form_.log_memo.Lines();
    ASSERT_EQ(lines.size(), 200u);
    EXPECT_EQ(MessageOf(lines.front()), "line 61");
    EXPECT_EQ(MessageOf(lines.back()), "line 260");
    // The file is not cut as the view is, and it never gets the initial "LOG" line: 260 entries
    // give 260 lines.
    EXPECT_EQ(FileLines(ReadFileBytes(folder_.Path() + "dacto_log.txt")).size(), 260u);
}

TEST_F(MainForm, PacketLogNeverReachesTheView) {
    form_.loguj_paket("frame 10 02");
    EXPECT_EQ(form_.log_memo.Lines(), std::vector<std::string>{"LOG"});
    EXPECT_TRUE(FileExists(folder_.Path() + "paket_log.txt"));
    // Creating the form writes nothing to the main log either, or this file would exist by now.
    EXPECT_FALSE(FileExists(folder_.Path() + "dacto_log.txt"));
}

TEST_F(MainForm, LinesOfOtherThreadsReachTheViewInFileOrder) {
    constexpr int kThreads = 4;
    constexpr int kLines = 150;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([this, t] {
            for (int i = 0; i < kLines; ++i) form_.loguj_main("T" + std::to_string(t) + " L" + std::to_string(i));
        });
    // the main thread goes on with its messages meanwhile, as the program's loop does
    for (int i = 0; i < 20; ++i) {
        form_.loguj_main("M" + std::to_string(i));
        // The condition never holds, so the call serves only to pump messages between two entries.
        PumpUntil([] { return false; }, 5);
    }
    // join blocks this thread without pumping, so a worker's loguj_main must not wait for the
    // window's thread; if it did, the test would hang here.
    for (auto& t : threads) t.join();
    auto file = FileLines(ReadFileBytes(folder_.Path() + "dacto_log.txt"));
    ASSERT_EQ(file.size(), static_cast<size_t>(kThreads * kLines + 20));
    // The view may lag behind the file, whose 4 * 150 + 20 = 620 lines are complete by now.
    // Pumping goes on until the last line matches.
    ASSERT_TRUE(PumpUntil([&] {
        auto view = form_.log_memo.Lines();
        return !view.empty() && view.back() == file.back();
    }));
    std::vector<std::string> newest(file.end() - 200, file.end());
    EXPECT_EQ(form_.log_memo.Lines(), newest);
}

TEST_F(MainForm, LinesLoggedWhileTheWindowIsDestroyedStillReachTheFile) {
    form_.Destroy();
    std::thread late([this] { form_.loguj_main("late"); });
    late.join();
    form_.loguj_main("later");
    auto file = FileLines(ReadFileBytes(folder_.Path() + "dacto_log.txt"));
    ASSERT_EQ(file.size(), 2u);
    EXPECT_EQ(MessageOf(file[0]), "late");
    // Destroy has released the device list along with the window, yet logging went on working.
    EXPECT_FALSE(form_.Server);
}

// What the program's start joins to the window: who hears of the device list, and who decides a close.
class MainFormJoints : public ::testing::Test {
protected:
    TTempFolder folder_;
    platform::TApplication application_;
    bridge::TServerLog log_{folder_.Path()};
    bridge::Tmain_form form_{application_, log_};
};

TEST_F(MainFormJoints, TheDeviceListIsAnnouncedAfterLoadingAndWithdrawnBeforeItIsFreed) {
    std::vector<bridge::TServer*> told;
    form_.OnServerChanged = [&](bridge::TServer* devices) {
        told.push_back(devices);
        EXPECT_TRUE(form_.Server);  // still there when withdrawn
    };
    form_.Create();
    ASSERT_EQ(told.size(), 1u);
    EXPECT_EQ(told[0], form_.Server.get());
    form_.Destroy();
    ASSERT_EQ(told.size(), 2u);
    EXPECT_EQ(told[1], nullptr);
}

TEST_F(MainFormJoints, ACloseIsAskedAndEndsTheLoopLeavingTheWindowToTheStart) {
    bool answer = false;
    int asked = 0;
    form_.CloseQuestion = [&](HWND owner) {
        ++asked;
        EXPECT_EQ(owner, form_.Handle());
        return answer;
    };
    form_.Create();
    MSG msg;
    // Sending to a window of the same thread calls its window procedure directly, so the question
    // has been answered when this returns.
    SendMessageA(form_.Handle(), WM_CLOSE, 0, 0);
    EXPECT_EQ(asked, 1);
    EXPECT_TRUE(IsWindow(form_.Handle()));
    EXPECT_FALSE(PeekMessageA(&msg, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE));

    answer = true;
    SendMessageA(form_.Handle(), WM_CLOSE, 0, 0);
    EXPECT_EQ(asked, 2);
    EXPECT_TRUE(IsWindow(form_.Handle()));
    EXPECT_TRUE(form_.Server);
    // Taking the quit message out also keeps it from ending a message loop of a later test in this
    // process.
    ASSERT_TRUE(PeekMessageA(&msg, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE));
    EXPECT_EQ(msg.wParam, 0u);
}

}  // namespace
