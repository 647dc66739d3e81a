#pragma once
// The configurator's window in the test's own process, with the loop turns and the scripted dialogs that the window
// tests wait on.
#include <gtest/gtest.h>
#include <windows.h>

#include <string>
#include <utility>
#include <vector>

#include "configurator/main.h"
#include "tests/configurator/dialog_script.h"
#include "tests/support/temp_folder.h"

namespace configuratortest {

template <class TBase = ::testing::Test>
class TWindowFixture : public TBase {
protected:
    // Created and shown in front of every other window, so that the points a test clicks are the window's own.
    void ShowOnTop() {
        form_.Create();
        progress_.Create();
        form_.Show();
        SetWindowPos(form_.Handle(), HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
        SetForegroundWindow(form_.Handle());
        application_.ProcessMessages();
    }

    void Pump(DWORD ms = 100) {
        DWORD start = GetTickCount();
        do {
            application_.ProcessMessages();
            Sleep(10);
        } while (GetTickCount() - start < ms);
    }

    template <typename Done>
    bool PumpUntil(Done done, DWORD deadline_ms = 10000) {
        DWORD start = GetTickCount();
        while (!done()) {
            if (GetTickCount() - start > deadline_ms) return false;
            Pump(10);
        }
        return true;
    }

    // Runs the action with its dialogs answered; every answer must have been given.
    void Run(platform::TAction& action, std::vector<TAnswer> answers, std::vector<std::string>* texts = nullptr) {
        TDialogScript script(std::move(answers));
        action.Execute();
        for (int i = 0; i < 500 && !script.Done(); ++i) {
            application_.ProcessMessages();
            Sleep(20);
        }
        EXPECT_TRUE(script.Done()) << "a dialog was not shown";
        if (texts) *texts = script.Texts();
    }

    testsupport::TTempFolder folder_;
    platform::TApplication application_;
    configurator::Tprogress_form progress_{nullptr};
    configurator::TForm1 form_{application_, progress_, folder_.Path()};
};

}  // namespace configuratortest
