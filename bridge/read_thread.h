#pragma once
// The reader of a connected device: polls its variables in a cycle of four passes by priority.
#include <atomic>
#include <memory>

#include "platform/win/handle.h"

namespace bridge {

class TDacto;
struct TVariable;

class TReadThread {
public:
    // Runs below normal priority until asked to stop. Throws EWinError when the thread cannot be made or started.
    explicit TReadThread(TDacto& device);
    ~TReadThread();  // asks the thread to stop and waits for it, when that has not been done
    TReadThread(const TReadThread&) = delete;
    TReadThread& operator=(const TReadThread&) = delete;

    // Any thread; the reader sees it between variables and after it has taken the device's Lock.
    void Terminate();
    bool Terminated() const { return terminated_.load(); }
    HANDLE Handle() const { return thread_.get(); }  // signalled when the thread has ended

    TDacto& Device;

private:
    void PollVariables();
    void RunPass(int pass);
    bool PollVariable(TVariable& variable);  // true after a good read within the limits
    void Rest(DWORD ms);                     // ends early when the reader is asked to stop

    std::atomic<bool> terminated_{false};
    platform::THandle stop_;  // set by Terminate, for the rests
    platform::THandle thread_;
};

// A new reader of the device, already running.
std::unique_ptr<TReadThread> StartReader(TDacto& device);

}  // namespace bridge
