#pragma once
// The program's main thread: its message loop and its identity.
#include <windows.h>

#include <memory>
#include <string>

#include "platform/forms/message_window.h"

namespace platform {

class TForm;

class TApplication {
public:
    TApplication() : main_thread_(GetCurrentThreadId()) {}
    TApplication(const TApplication&) = delete;
    TApplication& operator=(const TApplication&) = delete;

    // The program's name on the task bar, apart from its main window's caption: a window of the application holds
    // the task bar's button and owns the forms made after it (TForm::SetOwner with Handle()).
    void SetTitle(const std::string& title);
    HWND Handle() const { return window_ ? window_->Handle() : nullptr; }

    // Shows the main form and runs the message loop until it ends (the main form destroyed, or Terminate);
    // returns the exit code of the loop.
    int Run(TForm& main_form);
    // Handles what is queued now, the way the loop does, and returns; a quit message is put back for the loop.
    void ProcessMessages();
    // The same, but the user's keys and clicks stay queued for later: a long operation keeps the window answering
    // and drawn without the user acting on what it is changing.
    void ProcessMessagesButInput();
    // Ends the message loop; from the main thread only.
    void Terminate(int exit_code = 0) const { PostQuitMessage(exit_code); }
    bool IsMainThread() const { return GetCurrentThreadId() == main_thread_; }

    // What the loop does with one message before it is dispatched: the shortcuts of the forms' actions and Tab
    // between controls; true when it was used up.
    static bool PreTranslate(MSG& msg);

private:
    static void Dispatch(MSG& msg);

    DWORD main_thread_;
    TForm* main_form_ = nullptr;
    std::unique_ptr<TMessageWindow> window_;
};

}  // namespace platform
