#pragma once
// A window timer: OnTimer runs on the thread that owns the timer, every Interval ms while Enabled.
#include <windows.h>

#include <functional>
#include <memory>

#include "platform/forms/message_window.h"

namespace platform {

class TTimer {
public:
    TTimer() = default;
    TTimer(const TTimer&) = delete;
    TTimer& operator=(const TTimer&) = delete;
    ~TTimer();

    bool Enabled() const { return enabled_; }
    UINT Interval() const { return interval_; }
    // Switching on a running timer changes nothing; switching it off and on starts the interval anew.
    void SetEnabled(bool enabled);
    void SetInterval(UINT ms);

    std::function<void()> OnTimer;

private:
    void Update();

    bool enabled_ = false;
    UINT interval_ = 1000;
    std::unique_ptr<TMessageWindow> window_;  // made at the first start, on the owning thread
};

}  // namespace platform
