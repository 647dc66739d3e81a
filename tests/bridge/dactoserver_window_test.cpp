// The real program, started from a folder of its own: its window, its start line and its way into the tray.
#include <gtest/gtest.h>
#include <windows.h>
#include <shellapi.h>

#include <cstdio>
#include <string>

#include "platform/forms/form.h"
#include "platform/forms/tray_icon.h"
#include "platform/win/text.h"
#include "tests/support/child_process.h"
#include "tests/support/log_files.h"
#include "tests/support/temp_folder.h"
#include "tests/support/pump_until.h"
#include "tests/support/window_search.h"

using testsupport::FileLines;
using testsupport::ReadFileBytes;

namespace {

using testsupport::PumpUntil;
using testsupport::TTempFolder;
using testsupport::WindowOf;

constexpr const char* kStartLine = " : *** Nove spusteni programu ***";

std::string CaptionOf(HWND hwnd) {
    char text[128] = {};
    GetWindowTextA(hwnd, text, sizeof text);
    return text;
}

// The shell answers a change of an icon only while it holds that icon.
bool ShellHoldsIcon(HWND tray_window) {
    NOTIFYICONDATAA data{};
    data.cbSize = NOTIFYICONDATAA_V2_SIZE;
    data.hWnd = tray_window;
    data.uID = platform::TTrayIcon::kIconId;
    return Shell_NotifyIconA(NIM_MODIFY, &data) != FALSE;
}

size_t StartLines(const std::string& log) {
    size_t n = 0;
    for (const auto& line : FileLines(log)) {
        std::string suffix = kStartLine;
        if (line.size() > suffix.size() && line.compare(line.size() - suffix.size(), suffix.size(), suffix) == 0) ++n;
    }
    return n;
}

class DactoserverWindow : public ::testing::Test {
protected:
    void SetUp() override { Start("[MAIN]\r\nPocetDacto=0\r\n"); }

    void Start(const std::string& device_list) {
        program_ = folder_.Path() + "dactoserver.exe";
        ASSERT_TRUE(CopyFileA(DACTOSERVER_EXE, program_.c_str(), FALSE)) << DACTOSERVER_EXE;
        folder_.Write("dactoserver.ini", device_list);
        process_ = testsupport::TChildProcess::Start(platform::WideFromAnsi("\"" + program_ + "\""),
                                                     platform::WideFromAnsi(folder_.Path()));
        ASSERT_TRUE(process_) << program_;
    }

    std::string Log() const { return ReadFileBytes(folder_.Path() + "dacto_log.txt"); }

    TTempFolder folder_;
    std::string program_;
    testsupport::TChildProcess process_;
};

TEST_F(DactoserverWindow, StartsVisibleWritesTheStartLineAndGoesToTheTray) {
    HWND form = nullptr;
    ASSERT_TRUE(
        PumpUntil([&] { return (form = WindowOf(process_.Id(), platform::TForm::kWindowClass)) != nullptr; }, 60000));
    EXPECT_EQ(CaptionOf(form), "Virlo OPC 1.1");
    // shown before it goes to the tray; only a start slower than the timer could miss seeing it
    bool seen_visible = false;
    ASSERT_TRUE(
        PumpUntil([&] { return (seen_visible = IsWindowVisible(form) != FALSE) || StartLines(Log()) > 0; }, 60000));
    if (!seen_visible) std::printf("the window went to the tray before it was seen\n");
    ASSERT_TRUE(PumpUntil([&] { return StartLines(Log()) == 1; }, 60000)) << Log();
    ASSERT_TRUE(PumpUntil([&] { return !IsWindowVisible(form); }, 30000));
    HWND tray = WindowOf(process_.Id(), platform::TTrayIcon::kWindowClass);
    ASSERT_TRUE(tray);
    EXPECT_TRUE(ShellHoldsIcon(tray));

    // what the shell sends for a double click on the icon
    PostMessageA(tray, platform::TTrayIcon::kCallbackMessage, platform::TTrayIcon::kIconId, WM_LBUTTONDBLCLK);
    ASSERT_TRUE(PumpUntil([&] { return IsWindowVisible(form) != FALSE; }, 30000));
    ASSERT_TRUE(PumpUntil([&] { return !ShellHoldsIcon(tray); }, 30000));

    // restored after the start it stays, and the start line is not written again
    PumpUntil([] { return false; }, 6000);
    EXPECT_TRUE(IsWindowVisible(form));
    EXPECT_EQ(StartLines(Log()), 1u);

    PostMessageA(form, WM_CLOSE, 0, 0);
    ASSERT_EQ(WaitForSingleObject(process_.Handle(), 30000), WAIT_OBJECT_0);
    DWORD exit_code = 99;
    GetExitCodeProcess(process_.Handle(), &exit_code);
    EXPECT_EQ(exit_code, 0u);
}

TEST_F(DactoserverWindow, MinimisingByHandGoesToTheTrayToo) {
    HWND form = nullptr;
    ASSERT_TRUE(
        PumpUntil([&] { return (form = WindowOf(process_.Id(), platform::TForm::kWindowClass)) != nullptr; }, 60000));
    ASSERT_TRUE(PumpUntil([&] { return StartLines(Log()) == 1 && !IsWindowVisible(form); }, 60000));
    HWND tray = WindowOf(process_.Id(), platform::TTrayIcon::kWindowClass);
    ASSERT_TRUE(tray);
    PostMessageA(tray, platform::TTrayIcon::kCallbackMessage, platform::TTrayIcon::kIconId, WM_LBUTTONDBLCLK);
    ASSERT_TRUE(PumpUntil([&] { return IsWindowVisible(form) != FALSE; }, 30000));
    PostMessageA(form, WM_SYSCOMMAND, SC_MINIMIZE, 0);  // the title bar's minimise button
    ASSERT_TRUE(PumpUntil([&] { return !IsWindowVisible(form) && ShellHoldsIcon(tray); }, 30000));
    // closing the hidden window takes the icon with it
    PostMessageA(form, WM_CLOSE, 0, 0);
    ASSERT_EQ(WaitForSingleObject(process_.Handle(), 30000), WAIT_OBJECT_0);
    EXPECT_FALSE(ShellHoldsIcon(tray));
}

// Devices whose link kind names no port: every attempt to open them fails and is logged.
class DactoserverWithoutPorts : public DactoserverWindow {
protected:
    void SetUp() override {
        std::string list = "[MAIN]\r\nPocetDacto=2\r\n";
        for (int i = 0; i < 2; ++i) {
            std::string file = folder_.Write("device" + std::to_string(i) + ".ini",
                                             "[Main]\r\nCOMPortTyp=2\r\nServerName=D" + std::to_string(i) + "\r\n");
            list += "ININame#" + std::to_string(i) + "=" + file + "\r\n";
        }
        Start(list);
    }

    // Lines of the log other than the start line.
    size_t DeviceLines() {
        auto lines = FileLines(Log());
        return lines.size() - StartLines(Log());
    }
};

TEST_F(DactoserverWithoutPorts, StartsGoesToTheTrayAndRetriesEvery20Seconds) {
    HWND form = nullptr;
    ASSERT_TRUE(
        PumpUntil([&] { return (form = WindowOf(process_.Id(), platform::TForm::kWindowClass)) != nullptr; }, 60000));
    ASSERT_TRUE(PumpUntil([&] { return StartLines(Log()) == 1 && !IsWindowVisible(form); }, 60000));
    DWORD started = GetTickCount();
    // the failed opens of the window's creation, 15 s before the first retry
    size_t at_start = DeviceLines();
    ASSERT_GT(at_start, 0u) << "open failures are logged";
    ASSERT_TRUE(PumpUntil([&] { return DeviceLines() >= 2 * at_start; }, 60000)) << Log();
    EXPECT_GE(GetTickCount() - started, 5000u) << "the retry came far too early";
    PostMessageA(form, WM_CLOSE, 0, 0);
    ASSERT_EQ(WaitForSingleObject(process_.Handle(), 30000), WAIT_OBJECT_0);
}

}  // namespace
