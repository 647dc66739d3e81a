#pragma once
// The window's dialogs answered in order from another thread, while an action of the window runs their modal loops.
#include <windows.h>

#include <atomic>
#include <functional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "tests/support/desktop_input.h"

namespace configuratortest {

// One answer to a dialog of this process: its caption, the file name to type (none for a message box) and the
// button to press.
struct TAnswer {
    TAnswer(std::string caption, std::string fileName, int button = IDOK, std::function<bool()> before = nullptr)
        : Caption(std::move(caption)), FileName(std::move(fileName)), Button(button), Before(std::move(before)) {}
    std::string Caption;
    std::string FileName;
    int Button;
    // When set, waited for (up to 10 s, asked every 20 ms from the script's thread) before the answer is given.
    std::function<bool()> Before;
};

// Records the text of each message box.
class TDialogScript {
public:
    explicit TDialogScript(std::vector<TAnswer> answers) : answers_(std::move(answers)), thread_([this] { Run(); }) {}
    ~TDialogScript() { thread_.join(); }
    bool Done() const { return done_ == answers_.size(); }
    const std::vector<std::string>& Texts() const { return texts_; }

private:
    void Run() {
        for (const TAnswer& answer : answers_) {
            HWND dialog = testsupport::WaitForDialog(GetCurrentProcessId(), answer.Caption);
            if (!dialog) return;
            for (int i = 0; answer.Before && i < 500 && !answer.Before(); ++i) Sleep(20);
            if (answer.FileName.empty()) {
                texts_.push_back(testsupport::MessageBoxText(dialog));
            } else {
                TypeFileName(dialog, answer.FileName);
            }
            if (!testsupport::ClickDialogButton(dialog, answer.Button)) return;
            for (int i = 0; i < 500 && IsWindow(dialog) && IsWindowVisible(dialog); ++i) Sleep(20);
            ++done_;
        }
    }

    static BOOL CALLBACK FindEdit(HWND hwnd, LPARAM found) {
        char name[16] = {};
        GetClassNameA(hwnd, name, sizeof name);
        if (lstrcmpiA(name, "Edit") != 0) return TRUE;
        *reinterpret_cast<HWND*>(found) = hwnd;
        return FALSE;
    }

    static void TypeFileName(HWND dialog, const std::string& path) {
        HWND box = GetDlgItem(dialog, 0x47C);  // the file name box
        HWND edit = nullptr;
        if (box) EnumChildWindows(box, FindEdit, reinterpret_cast<LPARAM>(&edit));
        if (!edit) edit = GetDlgItem(dialog, 0x480);
        SendMessageA(edit, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(path.c_str()));
    }

    std::vector<TAnswer> answers_;
    std::vector<std::string> texts_;
    std::atomic<size_t> done_{0};
    std::thread thread_;
};

}  // namespace configuratortest
