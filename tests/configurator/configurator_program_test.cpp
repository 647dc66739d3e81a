// The real configurator.exe, started from a folder of its own and driven from outside with real clicks: its window,
// a file dialog chosen through to its end, the device list it saves, and the PLN conversion's batch file.
#include <gtest/gtest.h>
#include <windows.h>
#include <commctrl.h>

#include <string>

#include "platform/forms/form.h"
#include "platform/win/text.h"
#include "tests/support/child_process.h"
#include "tests/support/desktop_input.h"
#include "tests/support/log_files.h"
#include "tests/support/temp_folder.h"
#include "tests/support/window_search.h"

namespace {

using testsupport::Centre;
using testsupport::Click;
using testsupport::TTempFolder;

// Writes its first argument, stripped of surrounding quotes by %~1, to argument.txt beside the
// batch file itself, whatever the current folder is. No space stands before the >, because echo
// would write it after the path and the exact comparison would fail.
constexpr const char* kRecordingBatch = "@echo off\r\necho %~1>\"%~dp0argument.txt\"\r\n";

// Carries the criteria into the EnumChildWindows callback and the result out through its one
// LPARAM. An empty text matches a window with any caption.
struct TChildSearch {
    const char* class_name;
    std::string text;
    HWND found;
};

// Returning FALSE ends the enumeration, so the first visible match wins. Class names are compared
// without regard to case, as Windows itself treats them.
BOOL CALLBACK MatchChild(HWND hwnd, LPARAM context) {
    auto* s = reinterpret_cast<TChildSearch*>(context);
    char name[64] = {};
    GetClassNameA(hwnd, name, sizeof name);
    if (lstrcmpiA(name, s->class_name) != 0 || !IsWindowVisible(hwnd)) return TRUE;
    if (!s->text.empty() && testsupport::WindowText(hwnd) != s->text) return TRUE;
    s->found = hwnd;
    return FALSE;
}

// EnumChildWindows also visits the children of children, so a control inside a panel is found too.
// The result is null when nothing visible matches.
HWND ChildOf(HWND parent, const char* class_name, const std::string& text = {}) {
    TChildSearch search{class_name, text, nullptr};
    EnumChildWindows(parent, MatchChild, reinterpret_cast<LPARAM>(&search));
    return search.found;
}

// Tests the condition before the clock, so it runs at least once. The unsigned subtraction stays
// right when GetTickCount wraps to 0 during the wait.
bool WaitFor(const std::function<bool()>& done, DWORD deadline_ms = 30000) {
    DWORD start = GetTickCount();
    while (!done()) {
        if (GetTickCount() - start > deadline_ms) return false;
        Sleep(20);
    }
    return true;
}

class ConfiguratorProgram : public ::testing::Test {
protected:
    // An ASSERT that fails here keeps the test body from running, so the tests may rely on a
    // copied program, a running process and a form_ that is not null.
    void SetUp() override {
        program_ = folder_.Path() + "configurator.exe";
        ASSERT_TRUE(CopyFileA(CONFIGURATOR_EXE, program_.c_str(), FALSE)) << CONFIGURATOR_EXE;
        // The quotes keep a folder path with spaces from being split in the command line.
        process_ = testsupport::TChildProcess::Start(platform::WideFromAnsi("\"" + program_ + "\""),
                                                     platform::WideFromAnsi(folder_.Path()));
        ASSERT_TRUE(process_) << program_;
        ASSERT_TRUE(WaitFor(
            [&] {
                form_ =
                    testsupport::ShownWindowOf(process_.Id(), platform::TForm::kWindowClass, "Dacto OPC Configurator");
                return form_ != nullptr;
            },
            60000));
        // other windows of the test run must not lie over the points clicked
        SetWindowPos(form_, HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
        SetForegroundWindow(form_);
        Sleep(300);
    }

    // A failed ASSERT leaves this helper but not the test that called it; the test goes on and is
    // reported as failed. The same holds for the other helpers below.
    void ClickButton(const std::string& caption) {
        HWND button = ChildOf(form_, "Button", caption);
        ASSERT_TRUE(button) << caption;
        RECT rect{};
        GetWindowRect(button, &rect);
        POINT at = Centre(rect);
        // A real click goes to whatever window lies on top at that point, so a covered button is
        // reported here instead of a click landing elsewhere.
        ASSERT_EQ(WindowFromPoint(at), button) << caption << " is covered";
        Click(at);
    }

    // A button of the tool bar, whose place only the program can tell.
    void ClickToolButton(int index) {
        HWND bar = ChildOf(form_, TOOLBARCLASSNAMEA);
        ASSERT_TRUE(bar);
        HANDLE process = OpenProcess(PROCESS_VM_OPERATION | PROCESS_VM_READ | PROCESS_VM_WRITE, FALSE, process_.Id());
        ASSERT_TRUE(process);
        // Windows does not carry the RECT of a TB_GETITEMRECT across processes: the tool bar would
        // write to the address in its own memory. The buffer is therefore allocated in the
        // program's process and copied back with ReadProcessMemory.
        void* remote = VirtualAllocEx(process, nullptr, sizeof(RECT), MEM_COMMIT, PAGE_READWRITE);
        ASSERT_TRUE(remote);
        SendMessageA(bar, TB_GETITEMRECT, index, reinterpret_cast<LPARAM>(remote));
        RECT rect{};
        SIZE_T got = 0;
        ReadProcessMemory(process, remote, &rect, sizeof rect, &got);
        VirtualFreeEx(process, remote, 0, MEM_RELEASE);
        CloseHandle(process);
        ASSERT_EQ(got, sizeof rect);
        // A count of 2 treats the RECT as its two corner points, turning tool bar coordinates into
        // the screen coordinates that Click needs.
        MapWindowPoints(bar, nullptr, reinterpret_cast<POINT*>(&rect), 2);
        Click(Centre(rect));
    }

    // Types the name into the program's open dialog and clicks its OK button.
    void ChooseInOpenDialog(const std::string& path) {
        HWND dialog = testsupport::WaitForDialog(process_.Id(), "Open");
        ASSERT_TRUE(dialog) << "no open dialog";
        HWND name = GetDlgItem(dialog, 0x47C);  // the file name box
        // Control 0x47C counts only if it contains an Edit; otherwise control 0x480 is taken as
        // the edit box itself. Both layouts of the dialog are served this way.
        if (name && !ChildOf(name, "Edit")) name = nullptr;
        HWND edit = name ? ChildOf(name, "Edit") : GetDlgItem(dialog, 0x480);
        ASSERT_TRUE(edit);
        // Unlike the tool bar message, WM_SETTEXT is marshalled by Windows between processes, so a
        // pointer into this process will do.
        SendMessageA(edit, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(path.c_str()));
        EXPECT_TRUE(testsupport::ClickDialogButton(dialog, IDOK));
        // The next step may click the form, so the helper returns only after the dialog is gone or
        // hidden.
        ASSERT_TRUE(WaitFor([&] { return !IsWindow(dialog) || !IsWindowVisible(dialog); })) << "the dialog stayed";
    }

    // An empty result also stands for a list box that was not found, and for LB_ERR, since a count
    // of -1 never enters the loop.
    std::vector<std::string> ListEntries() {
        HWND list = ChildOf(form_, "ListBox");
        std::vector<std::string> entries;
        if (!list) return entries;
        LRESULT n = SendMessageA(list, LB_GETCOUNT, 0, 0);
        for (LRESULT i = 0; i < n; ++i) {
            // the forms layer's windows are subclassed in UTF-16, and across processes Wine hands the text so
            wchar_t text[1024] = {};
            SendMessageW(list, LB_GETTEXT, i, reinterpret_cast<LPARAM>(text));
            char ansi[2048] = {};
            WideCharToMultiByte(CP_ACP, 0, text, -1, ansi, sizeof ansi, nullptr, nullptr);
            entries.push_back(ansi);
        }
        return entries;
    }

    // WM_CLOSE is posted, not sent: a sent message could hold this thread until the confirmation
    // is answered, and this thread is the one that answers it.
    void CloseWithOk() {
        PostMessageA(form_, WM_CLOSE, 0, 0);
        HWND confirm = testsupport::WaitForDialog(process_.Id(), "Confirm");
        ASSERT_TRUE(confirm);
        EXPECT_TRUE(testsupport::ClickDialogButton(confirm, IDOK));
        ASSERT_EQ(WaitForSingleObject(process_.Handle(), 30000), WAIT_OBJECT_0);
        // Starting from 99 keeps a failed GetExitCodeProcess from looking like a clean exit with
        // 0.
        DWORD code = 99;
        GetExitCodeProcess(process_.Handle(), &code);
        EXPECT_EQ(code, 0u);
    }

    // Members are destroyed in reverse order, so process_ goes before the folder that its
    // executable was started from.
    TTempFolder folder_;
    std::string program_;
    testsupport::TChildProcess process_;
    HWND form_ = nullptr;
};

TEST_F(ConfiguratorProgram, StartsWithItsWindowAndTaskBarTitle) {
    EXPECT_EQ(testsupport::WindowText(form_), "Dacto OPC Configurator");
    HWND application = testsupport::WindowOf(process_.Id(), "PlatformApplication");
    ASSERT_TRUE(application);
    EXPECT_EQ(testsupport::WindowText(application), "Virlo OPC Configurator");
    // For a top-level window GWLP_HWNDPARENT yields the owner, not a parent.
    EXPECT_EQ(reinterpret_cast<HWND>(GetWindowLongPtrA(form_, GWLP_HWNDPARENT)), application);
    EXPECT_TRUE(ListEntries().empty());  // nothing is loaded at start
    CloseWithOk();
}

TEST_F(ConfiguratorProgram, AddsADeviceFileThroughItsDialogAndSavesTheList) {
    std::string device = folder_.Write("device one.ini", "[Main]\r\n");
    ClickButton("Add device to config");
    ChooseInOpenDialog(device);
    ASSERT_TRUE(WaitFor([&] { return ListEntries().size() == 1; }));
    EXPECT_EQ(ListEntries().front(), device);
    ClickButton("Save config");
    std::string list = folder_.Path() + "dactoserver.ini";
    ASSERT_TRUE(WaitFor([&] { return testsupport::FileExists(list); }));
    char value[512] = {};
    GetPrivateProfileStringA("MAIN", "ININame#0", "", value, sizeof value, list.c_str());
    EXPECT_EQ(value, device);
    // The default of -1 comes back as 4294967295 from this unsigned function, so a missing key
    // cannot pass for 1.
    EXPECT_EQ(GetPrivateProfileIntA("MAIN", "PocetDacto", -1, list.c_str()), 1u);

    // Load config empties the list first
    ClickButton("Load config");
    // The device is already listed, so two loads that merely appended would leave three entries
    // instead of one.
    ClickButton("Load config");
    ASSERT_TRUE(WaitFor([&] { return ListEntries().size() == 1; }));
    CloseWithOk();
}

// The spaces in the name matter: passed without quotes, the path would be split and %~1 would end
// at "plan". The .pln file itself is never created; its name alone is handed on.
TEST_F(ConfiguratorProgram, MakeAdrFromPlnStartsTheBatchFileWithThePath) {
    folder_.Write("makeaddr.bat", kRecordingBatch);
    std::string pln = folder_.Path() + "plan of station.pln";
    ClickToolButton(6);  // "&Make ADR from PLN"
    ChooseInOpenDialog(pln);
    std::string recorded;
    // the batch file may still be writing its line
    ASSERT_TRUE(WaitFor([&] {
        recorded = testsupport::ReadFileBytes(folder_.Path() + "argument.txt");
        return !recorded.empty() && recorded.back() == '\n';
    }));
    EXPECT_EQ(recorded, pln + "\r\n");
    CloseWithOk();
}

TEST_F(ConfiguratorProgram, AMissingBatchFileIsShown) {
    ClickToolButton(6);
    ChooseInOpenDialog(folder_.Path() + "a.pln");
    HWND error = testsupport::WaitForDialog(process_.Id(), "configurator");
    ASSERT_TRUE(error) << "no error box";
    // rfind with position 0 is a test for a prefix, so the text after the colon is left open.
    EXPECT_EQ(testsupport::MessageBoxText(error).rfind("Cannot start " + folder_.Path() + "makeaddr.bat: ", 0), 0u)
        << testsupport::MessageBoxText(error);
    EXPECT_TRUE(testsupport::ClickDialogButton(error, IDOK));
    ASSERT_TRUE(WaitFor([&] { return !IsWindow(error); }));
    CloseWithOk();
}

}  // namespace
