/*
 * Declares a progress bar whose range and position can be set before or after its window is
 * created.
 */
#pragma once
#include "platform/forms/control.h"

namespace platform {

class TProgressBar : public TControl {
public:
    using TControl::TControl;
    void SetRange(int minimum, int maximum);
    void SetPosition(int position);
    int Position() const;
    int Minimum() const { return minimum_; }
    int Maximum() const { return maximum_; }

protected:
    HWND CreateWindowFor(HWND parent, int left, int top, int width, int height) override;
    void HandleCreated() override;

private:
    // HandleCreated sends these to the new window; afterwards Position asks the window instead.
    int minimum_ = 0, maximum_ = 100, position_ = 0;
};

}  // namespace platform
