/*
 * Runs a callback at intervals by way of WM_TIMER messages to a message-only window. Every real
 * change of state or interval goes through Update, which stops the timer and starts it again if
 * needed.
 */
#include "platform/forms/timer.h"

#include "platform/win/win_error.h"

namespace platform {

namespace {
constexpr UINT_PTR kTimerId = 1;
}

TTimer::~TTimer() {
    if (window_) KillTimer(window_->Handle(), kTimerId);
}

void TTimer::SetEnabled(bool enabled) {
    if (enabled == enabled_) return;
    enabled_ = enabled;
    Update();
}

void TTimer::SetInterval(UINT ms) {
    if (ms == interval_) return;
    interval_ = ms;
    Update();
}

void TTimer::Update() {
    if (window_) KillTimer(window_->Handle(), kTimerId);
    // An interval of 0 stops the timer but leaves enabled_ as it is, so a later nonzero interval
    // starts it again.
    if (!enabled_ || interval_ == 0) return;
    if (!window_) {
        window_ = std::make_unique<TMessageWindow>("PlatformTimerWindow", TMessageWindow::TKind::MessageOnly,
                                                   [this](UINT message, WPARAM wparam, LPARAM, LRESULT& result) {
                                                       if (message != WM_TIMER || wparam != kTimerId) return false;
                                                       // KillTimer does not remove a WM_TIMER already in
                                                       // the queue, so a late one is dropped here.
                                                       if (enabled_ && OnTimer) OnTimer();
                                                       result = 0;
                                                       return true;
                                                   });
    }
    if (!SetTimer(window_->Handle(), kTimerId, interval_, nullptr)) ThrowLastError("SetTimer");
}

}  // namespace platform
