#pragma once
// The program's main thread: its message loop and its identity.
#include <windows.h>

namespace platform {

class TForm;

class TApplication {
public:
    TApplication() : main_thread_(GetCurrentThreadId()) {}
    TApplication(const TApplication&) = delete;
    TApplication& operator=(const TApplication&) = delete;

    // Shows the main form and runs the message loop until it ends (the main form destroyed, or Terminate);
    // returns the exit code of the loop.
    int Run(TForm& main_form);
    // Ends the message loop; from the main thread only.
    void Terminate(int exit_code = 0) const { PostQuitMessage(exit_code); }
    bool IsMainThread() const { return GetCurrentThreadId() == main_thread_; }

private:
    DWORD main_thread_;
};

}  // namespace platform
